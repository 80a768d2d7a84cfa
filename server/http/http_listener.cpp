#include "http/http_listener.h"

#include "http/json_request.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <atomic>
#include <iostream>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

namespace tavro::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

std::string decodePercentEscapes(std::string_view text)
{
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace {

using Clock = std::chrono::steady_clock;
using Reply = http::response<http::string_body>;

/// After an error reply that ends a connection, the client may still be sending; reading (and
/// dropping) for a moment before closing keeps the kernel from resetting the connection, which
/// could discard the reply before the client reads it. Many clients write their whole body before
/// they read: the bound in bytes lets a refused upload of the largest size arrive, the time bound
/// keeps a slow one from holding the connection.
constexpr std::chrono::milliseconds lingerTime{2'000};
constexpr std::size_t lingerBytes = 128 * 1024 * 1024;
constexpr std::size_t drainChunkBytes = 64 * 1024;

struct Shared {
    const ConnectionLimits &limits;
    const HttpApplication &application;
    asio::thread_pool &handlers;
};

Reply toReply(Response &response, unsigned version)
{
    Reply reply{static_cast<http::status>(response.status), version};
    for (const auto &[name, value] : response.headers)
        reply.insert(name, value);
    if (!response.contentType.empty())
        reply.set(http::field::content_type, response.contentType);
    reply.body() = std::move(response.body);
    return reply;
}

std::string_view view(beast::string_view text)
{
    return {text.data(), text.size()};
}

/// A request that cannot be parsed; not the client closing between or during requests.
bool isParseError(const beast::error_code &ec)
{
    return &ec.category() == &http::make_error_code(http::error::bad_method).category()
        && ec != http::error::end_of_stream && ec != http::error::partial_message;
}

/// One connection: read a request, hand it to the handler pool, write its reply, repeat. Every
/// step runs on the connection's strand; the handler runs on the pool meanwhile.
template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
public:
    static constexpr bool tls = !std::is_same_v<Stream, beast::tcp_stream>;

    template <class... Args>
    explicit Session(const Shared &shared, Args &&...args)
        : m_shared(shared), m_stream(std::forward<Args>(args)...)
    {
    }

    /// Called before any operation of the connection is under way, so nothing else runs on it
    /// yet: the first read starts here rather than after a turn through the strand's queue.
    void start() { begin(); }

private:
    beast::tcp_stream &lowest() { return beast::get_lowest_layer(m_stream); }
    const ConnectionLimits &limits() const { return m_shared.limits; }

    template <class Member>
    auto next(Member member)
    {
        return beast::bind_front_handler(member, this->shared_from_this());
    }

    void begin()
    {
        if constexpr (tls) {
            lowest().expires_after(limits().headerDeadline);
            m_stream.async_handshake(asio::ssl::stream_base::server, next(&Session::onHandshake));
        } else {
            readHeader();
        }
    }

    void onHandshake(beast::error_code ec)
    {
        if (!ec)
            readHeader();
    }

    void readHeader()
    {
        m_parser.emplace();
        m_parser->header_limit(static_cast<std::uint32_t>(limits().maxHeaderBytes));
        // The route's limit is known once the path is read; until then a length is not judged.
        // (Not boost::none: this Beast compares an announced length against it as if it were 0.)
        m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        m_method.clear();
        m_path.clear();
        // One deadline for the whole header, set once: bytes trickling in do not extend it.
        lowest().expires_after(limits().headerDeadline);
        http::async_read_header(m_stream, m_buffer, *m_parser, next(&Session::onHeader));
    }

    void onHeader(beast::error_code ec, std::size_t)
    {
        if (ec == http::error::header_limit) {
            // The parser records the target once the request line is complete.
            if (m_parser->get().target().empty())
                return refuse(414, "The request address is too long.");
            return refuse(431, "The request headers are larger than the server accepts.");
        }
        // A passed deadline has closed the socket already: there is no one left to answer.
        if (isParseError(ec))
            return refuse(400, "Malformed request.");
        if (ec)
            return close();

        const auto &header = m_parser->get();
        m_method = std::string(header.method_string());
        const std::string_view target = view(header.target());
        m_path = decodePercentEscapes(target.substr(0, target.find('?')));
        if (static_cast<std::size_t>(std::distance(header.begin(), header.end())) > limits().maxHeaderCount)
            return refuse(431, "The request has more headers than the server accepts.");
        // Which site a request is for decides whether it is answered at all: it must be said once.
        const auto hosts = header.count(http::field::host);
        if (hosts > 1 || (hosts == 0 && header.version() >= 11))
            return refuse(400, "The request must name its host in exactly one Host header.");

        m_request = requestHead();
        const RequestPolicy policy = m_shared.application.policy(m_method, m_path);
        m_runsLong = policy.runsLong;
        // Judged before the body is read or asked for, so a refused client cannot make the
        // server take in a body it will not use.
        if (m_shared.application.screen) {
            if (auto refusal = m_shared.application.screen(*m_request, policy))
                return refuse(std::move(*refusal));
        }
        if (const auto length = m_parser->content_length(); length && *length > policy.maxBodyBytes)
            return refuse(413, "The request is larger than the server accepts.");
        m_parser->body_limit(policy.maxBodyBytes);
        if (m_parser->is_done())
            return dispatch();
        if (beast::iequals(header[http::field::expect], "100-continue")) {
            m_interim.emplace(http::status::continue_, header.version());
            lowest().expires_after(limits().writeDeadline);
            return http::async_write(m_stream, *m_interim, next(&Session::onContinueSent));
        }
        readBody();
    }

    /// The request as far as its head tells.
    std::unique_ptr<Request> requestHead() const
    {
        auto request = std::make_unique<Request>();
        const auto &header = m_parser->get();
        request->method = m_method;
        request->path = m_path;
        request->target = std::string(header.target());
        for (const auto &field : header)
            request->headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        return request;
    }

    void onContinueSent(beast::error_code ec, std::size_t)
    {
        if (ec)
            return close();
        readBody();
    }

    void readBody()
    {
        lowest().expires_after(limits().bodyDeadline);
        http::async_read(m_stream, m_buffer, *m_parser, next(&Session::onBody));
    }

    void onBody(beast::error_code ec, std::size_t)
    {
        if (ec == http::error::body_limit)
            return refuse(413, "The request is larger than the server accepts.");
        if (isParseError(ec))
            return refuse(400, "Malformed request.");
        if (ec)
            return close();
        dispatch();
    }

    void dispatch()
    {
        std::unique_ptr<Request> request = std::move(m_request);
        auto &message = m_parser->get();
        request->body = std::move(message.body());
        const bool keepAlive = message.keep_alive();
        const unsigned version = message.version();
        m_parser.reset();

        if (!m_runsLong) {
            // Quick work runs here: a hop to another thread and back costs more than it does.
            write(answer(m_shared.application, std::move(request), keepAlive, version));
            return;
        }
        asio::post(m_shared.handlers, [self = this->shared_from_this(), request = std::move(request), keepAlive,
                                       version]() mutable {
            Reply reply = answer(self->m_shared.application, std::move(request), keepAlive, version);
            asio::post(self->m_stream.get_executor(), [self, reply = std::move(reply)]() mutable {
                self->write(std::move(reply));
            });
        });
    }

    static Reply answer(const HttpApplication &application, std::unique_ptr<Request> request,
                        bool keepAlive, unsigned version)
    {
        Response response;
        const auto start = Clock::now();
        try {
            application.handle(*request, response);
        } catch (...) {
            response = {};
            sendError(response, 500, "Internal server error.");
        }
        const double elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (application.log)
            application.log({request->method, request->path, response.status, elapsedMs});
        Reply reply = toReply(response, version);
        reply.keep_alive(keepAlive);
        return reply;
    }

    /// Answers an unreadable or unacceptable request without asking the application, then ends
    /// the connection: what follows on it cannot be trusted to start a request.
    void refuse(int status, const std::string &message)
    {
        Response response;
        sendError(response, status, message);
        refuse(std::move(response));
    }

    void refuse(Response response)
    {
        const unsigned version = m_parser && m_parser->is_header_done() ? m_parser->get().version() : 11;
        m_parser.reset();
        m_request.reset();
        if (const auto &log = m_shared.application.log)
            log({m_method.empty() ? "-" : m_method, m_path.empty() ? "-" : m_path, response.status, -1});
        Reply reply = toReply(response, version);
        reply.keep_alive(false);
        m_refused = true;
        write(std::move(reply));
    }

    void write(Reply reply)
    {
        m_reply.emplace(std::move(reply));
        m_reply->prepare_payload();
        lowest().expires_after(limits().writeDeadline);
        // Header and body leave in one gathered write, so no reply waits for a delayed ACK.
        http::async_write(m_stream, *m_reply, next(&Session::onWritten));
    }

    void onWritten(beast::error_code ec, std::size_t)
    {
        const bool keepAlive = m_reply->keep_alive();
        m_reply.reset();
        if (ec)
            return close();
        if (keepAlive)
            return readHeader();
        closeAfterReply();
    }

    void closeAfterReply()
    {
        if constexpr (tls) {
            lowest().expires_after(lingerTime);
            m_stream.async_shutdown([self = this->shared_from_this()](beast::error_code) { self->close(); });
        } else {
            beast::error_code ignored;
            lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
            // A request read to its end, with nothing after it, leaves nothing that closing could
            // turn into a reset: close at once rather than wait for the client's end, which
            // costs every one-request connection another wake-up.
            if (!m_refused && m_buffer.size() == 0 && lowest().socket().available(ignored) == 0 && !ignored)
                return close();
            m_buffer.clear();
            m_discard.resize(drainChunkBytes); // only a draining connection holds this much
            lowest().expires_after(lingerTime);
            drain(0);
        }
    }

    void drain(std::size_t drained)
    {
        if (drained > lingerBytes)
            return close();
        lowest().async_read_some(asio::buffer(m_discard),
                                 [self = this->shared_from_this(), drained](beast::error_code ec, std::size_t n) {
                                     if (ec)
                                         return self->close();
                                     self->drain(drained + n);
                                 });
    }

    void close()
    {
        beast::error_code ignored;
        lowest().socket().close(ignored);
    }

    Shared m_shared;
    Stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::unique_ptr<Request> m_request; ///< the head of the request being read
    std::optional<http::response<http::empty_body>> m_interim;
    std::optional<Reply> m_reply;
    std::string m_method;
    std::string m_path;
    bool m_runsLong = false;
    bool m_refused = false; ///< the request was answered unread: what the client still sends is drained
    std::vector<char> m_discard;
};

} // namespace

class HttpListener::Impl {
public:
    Impl(ListenerConfig config, HttpApplication application)
        : m_config(std::move(config)), m_application(std::move(application)),
          m_handlers(static_cast<std::size_t>(std::max(1, m_config.handlerThreads)))
    {
        if (m_config.certFile.empty())
            return;
        m_tls.emplace(asio::ssl::context::tls_server);
        beast::error_code ec;
        m_tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2
                               | asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1
                               | asio::ssl::context::no_tlsv1_1,
                           ec);
        m_tls->use_certificate_chain_file(m_config.certFile, ec);
        if (!ec)
            m_tls->use_private_key_file(m_config.keyFile, asio::ssl::context::pem, ec);
        if (ec || SSL_CTX_check_private_key(m_tls->native_handle()) != 1)
            throw std::runtime_error("cannot use the certificate " + m_config.certFile + " with the key " + m_config.keyFile);
    }

    ~Impl()
    {
        m_io.stop();
        // The pool goes first (it is declared after the I/O context): its queued work holds
        // connections whose sockets belong to the context.
    }

    bool bind(std::string &error)
    {
        const std::string where = m_config.host + ":" + std::to_string(m_config.port);
        beast::error_code ec;
        tcp::resolver resolver(m_io);
        const auto endpoints = resolver.resolve(m_config.host, std::to_string(m_config.port),
                                                tcp::resolver::passive | tcp::resolver::numeric_service, ec);
        if (ec || endpoints.empty()) {
            error = "cannot listen on " + where + ": " + (ec ? ec.message() : "no such address");
            return false;
        }
        const tcp::endpoint endpoint = endpoints.begin()->endpoint();
        m_acceptor.open(endpoint.protocol(), ec);
        // Not SO_REUSEPORT: a second server must not share the port but fail clearly.
        if (!ec)
            m_acceptor.set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec)
            m_acceptor.bind(endpoint, ec);
        if (!ec)
            m_acceptor.listen(asio::socket_base::max_listen_connections, ec);
        // Taking the waiting connections in a loop needs an accept that returns when none waits.
        if (!ec)
            m_acceptor.non_blocking(true, ec);
        if (ec) {
            beast::error_code ignored;
            m_acceptor.close(ignored);
            if (ec == asio::error::address_in_use)
                error = "the address " + where + " is already in use (is another tavro-server running?)";
            else
                error = "cannot listen on " + where + ": " + ec.message();
            return false;
        }
        m_port = m_acceptor.local_endpoint().port();
        return true;
    }

    int port() const { return m_port; }

    bool run()
    {
        if (!m_acceptor.is_open())
            return false;
        accept();
        std::vector<std::thread> threads;
        for (int i = 1; i < m_config.ioThreads; ++i)
            threads.emplace_back([this] { runIo(); });
        m_running = true;
        runIo();
        m_running = false;
        for (std::thread &thread : threads)
            thread.join();
        return true;
    }

    void stop()
    {
        asio::post(m_io, [this] {
            beast::error_code ignored;
            m_acceptor.close(ignored);
        });
        m_io.stop();
    }

    bool isRunning() const { return m_running; }

private:
    void runIo()
    {
        // A failure inside one connection (out of memory, say) must not end the service.
        for (;;) {
            try {
                m_io.run();
                return;
            } catch (const std::exception &e) {
                std::cerr << "tavro-server: connection failure: " << e.what() << '\n';
            }
        }
    }

    void accept()
    {
        m_acceptor.async_accept(asio::make_strand(m_io), [this](beast::error_code ec, tcp::socket socket) {
            if (!m_acceptor.is_open())
                return;
            if (ec) {
                // Out of descriptors or memory: let connections end before accepting again.
                m_retry.expires_after(std::chrono::milliseconds(50));
                m_retry.async_wait([this](beast::error_code) { accept(); });
                return;
            }
            serve(std::move(socket));
            // The connections already waiting are taken now, not one per turn of the event loop
            // behind the work of the connections being served; a bounded number, so that a flood
            // of connections does not keep this thread from that work either.
            for (int taken = 0; taken < 64; ++taken) {
                tcp::socket next(asio::make_strand(m_io));
                m_acceptor.accept(next, ec);
                if (ec)
                    break;
                serve(std::move(next));
            }
            accept();
        });
    }

    void serve(tcp::socket socket)
    {
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        const Shared shared{m_config.limits, m_application, m_handlers};
        if (m_tls)
            std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(shared, std::move(socket), *m_tls)->start();
        else
            std::make_shared<Session<beast::tcp_stream>>(shared, std::move(socket))->start();
    }

    ListenerConfig m_config;
    HttpApplication m_application;
    asio::io_context m_io;
    std::optional<asio::ssl::context> m_tls;
    tcp::acceptor m_acceptor{m_io};
    asio::steady_timer m_retry{m_io};
    asio::thread_pool m_handlers;
    int m_port = 0;
    std::atomic<bool> m_running{false};
};

HttpListener::HttpListener(ListenerConfig config, HttpApplication application)
    : m_impl(std::make_unique<Impl>(std::move(config), std::move(application)))
{
}

HttpListener::~HttpListener() = default;

bool HttpListener::bind(std::string &error) { return m_impl->bind(error); }
int HttpListener::port() const { return m_impl->port(); }
bool HttpListener::run() { return m_impl->run(); }
void HttpListener::stop() { m_impl->stop(); }
bool HttpListener::isRunning() const { return m_impl->isRunning(); }

} // namespace tavro::server

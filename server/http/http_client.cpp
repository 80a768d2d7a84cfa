/*
 * Sends one JSON POST and returns either the body of a 200 answer or a failure text. postJson
 * parses the address and resolves the host, then either connects plainly or goes through
 * postOverTls, which adds certificate checks, SNI and the handshake. Both paths end in exchange,
 * which writes the request and reads the answer. Every step runs through complete(), which drives
 * the call's own io_context on the calling thread, with the stream's expiry as its timeout.
 */
#include "http/http_client.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <optional>
#include <string_view>

namespace tavro::server {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

/// A chat answer is a few lines of text; an answer far beyond that is not one.
constexpr std::uint64_t maxAnswerBytes = 8 * 1024 * 1024;

struct Address {
    bool tls = false;
    std::string authority; ///< host[:port] as written, for the Host field
    std::string host;      ///< without the brackets of an IPv6 literal
    std::string port;
    std::string target;    ///< the path and query, "/" when the address has none
};

std::optional<Address> parseAddress(std::string_view url)
{
    Address address;
    if (url.starts_with("http://")) {
        url.remove_prefix(7);
    } else if (url.starts_with("https://")) {
        address.tls = true;
        url.remove_prefix(8);
    } else {
        return std::nullopt;
    }
    const auto slash = url.find('/');
    const std::string_view authority = url.substr(0, slash);
    address.target = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
    address.authority = std::string(authority);

    std::string_view host = authority, port;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        // Only a colon may follow the bracket; for "[::1]" alone, close + 2 passes the end and
        // std::min clamps it, giving an empty port.
        if (close == std::string_view::npos || (close + 1 < authority.size() && authority[close + 1] != ':'))
            return std::nullopt;
        host = authority.substr(1, close - 1);
        port = authority.substr(std::min(close + 2, authority.size()));
    } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    // An empty port passes here and becomes the scheme's default below; '@' refuses any userinfo
    // form.
    if (host.empty() || host.find('@') != std::string_view::npos
        || port.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    address.host = std::string(host);
    address.port = port.empty() ? (address.tls ? "443" : "80") : std::string(port);
    return address;
}

/// Runs the one operation that `start` begins until it completes or its stream's deadline ends it.
template <class Start>
beast::error_code complete(asio::io_context &io, Start start)
{
    beast::error_code result;
    // Only the error code is kept; byte counts and other completion arguments are dropped.
    start([&result](beast::error_code ec, auto &&...) { result = ec; });
    // A run() that ran out of work leaves the context stopped, and without restart the next run()
    // would return at once.
    io.restart();
    io.run();
    return result;
}

ChatFailure failure(const std::string &what, const beast::error_code &ec)
{
    return {what + ": " + ec.message()};
}

http::request<http::string_body> requestOf(const ChatPost &post, const Address &address)
{
    http::request<http::string_body> request{http::verb::post, address.target, 11};
    request.set(http::field::host, address.authority);
    request.set(http::field::user_agent, "tavro-server");
    request.set(http::field::content_type, "application/json");
    // insert adds fields rather than replacing them, so a caller's Content-Type would appear
    // twice.
    for (const auto &[name, value] : post.headers)
        request.insert(name, value);
    request.body() = post.body;
    // The connection serves one exchange; prepare_payload then sets Content-Length from the body.
    request.keep_alive(false);
    request.prepare_payload();
    return request;
}

template <class Stream>
ChatOutcome exchange(asio::io_context &io, Stream &stream, const http::request<http::string_body> &request,
                     std::chrono::seconds timeout)
{
    beast::get_lowest_layer(stream).expires_after(timeout);
    if (const auto ec = complete(io, [&](auto done) { http::async_write(stream, request, std::move(done)); }))
        return failure("cannot send the request", ec);

    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // An answer over 8 MiB fails the read and is reported as "no answer".
    parser.body_limit(maxAnswerBytes);
    beast::get_lowest_layer(stream).expires_after(timeout);
    if (const auto ec = complete(io, [&](auto done) { http::async_read(stream, buffer, parser, std::move(done)); }))
        return failure("no answer", ec);
    // Other 2xx statuses fail too, reporting only the number.
    if (parser.get().result() != http::status::ok)
        return ChatFailure{"answered status " + std::to_string(parser.get().result_int())};
    return ChatAnswer{std::move(parser.get().body())};
}

template <class Stream>
beast::error_code connect(asio::io_context &io, Stream &stream, const tcp::resolver::results_type &endpoints,
                          std::chrono::seconds timeout)
{
    beast::get_lowest_layer(stream).expires_after(timeout);
    return complete(io, [&](auto done) { beast::get_lowest_layer(stream).async_connect(endpoints, std::move(done)); });
}

ChatOutcome postOverTls(asio::io_context &io, const Address &address, const tcp::resolver::results_type &endpoints,
                        const ChatPost &post)
{
    asio::ssl::context tls(asio::ssl::context::tls_client);
    beast::error_code ec;
    tls.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2
                    | asio::ssl::context::no_sslv3);
    tls.set_default_verify_paths(ec);
    if (ec)
        return failure("cannot load the trusted certificates", ec);
    tls.set_verify_mode(asio::ssl::verify_peer);

    beast::ssl_stream<beast::tcp_stream> stream(io, tls);
    stream.set_verify_callback(asio::ssl::host_name_verification(address.host));
    // The server picks its certificate by the name it is asked for; an address has no name.
    asio::ip::make_address(address.host, ec);
    // make_address fails exactly when the host is not an IP literal, so only a name is sent as
    // SNI.
    if (ec && !SSL_set_tlsext_host_name(stream.native_handle(), address.host.c_str()))
        return ChatFailure{"cannot ask for the host name " + address.host};

    if (const auto error = connect(io, stream, endpoints, post.connectTimeout))
        return failure("cannot connect to " + address.authority, error);
    // The handshake gets its own full timeout; exchange resets the deadline before writing.
    beast::get_lowest_layer(stream).expires_after(post.timeout);
    if (const auto error = complete(io, [&](auto done) { stream.async_handshake(asio::ssl::stream_base::client, std::move(done)); }))
        return failure("TLS handshake with " + address.authority + " failed", error);
    // The answer ends by its own framing; a close_notify would only cost a round trip more.
    return exchange(io, stream, requestOf(post, address), post.timeout);
}

} // namespace

ChatOutcome postJson(const ChatPost &post)
{
    const std::optional<Address> address = parseAddress(post.url);
    if (!address)
        return ChatFailure{"the address is not an http:// or https:// address"};
    asio::io_context io;
    tcp::resolver resolver(io);
    beast::error_code ec;
    // Resolution blocks with no deadline of its own; connectTimeout covers only the connect.
    const auto endpoints = resolver.resolve(address->host, address->port, ec);
    if (ec)
        return failure("cannot find " + address->host, ec);
    if (address->tls)
        return postOverTls(io, *address, endpoints, post);
    beast::tcp_stream stream(io);
    if (const auto error = connect(io, stream, endpoints, post.connectTimeout))
        return failure("cannot connect to " + address->authority, error);
    return exchange(io, stream, requestOf(post, *address), post.timeout);
}

} // namespace tavro::server

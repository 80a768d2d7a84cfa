#include "services/backend/backend_client.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <memory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcHttp, "tavro.http")

namespace tavro {

namespace {

QString durationText(std::chrono::milliseconds limit)
{
    const auto ms = limit.count();
    if (ms % 1000 != 0)
        return u"%1 milliseconds"_s.arg(ms);
    return ms == 1000 ? u"1 second"_s : u"%1 seconds"_s.arg(ms / 1000);
}

// Qt reports error statuses as errors too (400 as ProtocolInvalidOperationError, 500 as
// InternalServerError, ...); those are ordinary replies here, judged by each call. Only failures of
// the connection itself, or a reply that broke off, mean that no usable reply arrived.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    return (error > QNetworkReply::NoError && error <= QNetworkReply::UnknownNetworkError)
        || error == QNetworkReply::ProtocolFailure;
}

// In the learner's words: what happened and what to do. The service on this machine is the
// companion server, which Tavro starts again by itself when it has ended.
QString describeTransportFailure(QNetworkReply::NetworkError error, const QUrl &base)
{
    const QString server = base.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery);
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        if (isLoopbackAddress(base))
            return u"Tavro's dictionary service is not running. It is being restarted — try again in a moment."_s;
        return u"Tavro's dictionary service at %1 is not answering. Check your internet connection, then try "
               u"again."_s.arg(server);
    case QNetworkReply::HostNotFoundError:
        return u"Tavro cannot find its dictionary service at %1. Check your internet connection, then try "
               u"again."_s.arg(base.host());
    case QNetworkReply::RemoteHostClosedError:
        return u"Tavro's dictionary service stopped before it answered. Try again in a moment."_s;
    case QNetworkReply::TimeoutError:
        return u"Tavro's dictionary service is taking too long to answer. Try again in a moment."_s;
    case QNetworkReply::SslHandshakeFailedError:
        return u"Tavro could not open a secure connection to its dictionary service at %1, so nothing was sent. "
               u"Try again later."_s.arg(server);
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return u"This computer is not connected to a network. Connect, then try again."_s;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return u"Tavro's dictionary service sent the request elsewhere, so it was not sent. Try again later."_s;
    default:
        return u"Tavro could not reach its dictionary service. Try again in a moment."_s;
    }
}

QNetworkRequest requestFor(const QUrl &url, const QByteArray &token)
{
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json");
    // One request per connection: HTTP/1.1 with "Connection: close" says so plainly, where HTTP/2
    // would only add a multiplexing layer that is never used.
    request.setRawHeader("Connection", "close");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token);
    // Following a redirect to another host would hand it the token.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

QNetworkReply *startRequest(QNetworkAccessManager &manager, const QNetworkRequest &request, const QByteArray &method,
                            const QByteArray &body)
{
    if (method == "GET")
        return manager.get(request);
    if (method == "POST")
        return manager.post(request, body);
    if (method == "DELETE")
        return manager.deleteResource(request);
    return manager.sendCustomRequest(request, method, body);
}

// Aborts the reply once the limit has passed, and remembers that it did; a zero limit never passes.
class ReplyDeadline {
public:
    ReplyDeadline(QNetworkReply *reply, std::chrono::milliseconds limit)
    {
        m_timer.setSingleShot(true);
        if (limit.count() <= 0)
            return;
        QObject::connect(&m_timer, &QTimer::timeout, reply, [this, reply] {
            m_expired = true;
            reply->abort();
        });
        m_timer.start(limit);
    }
    void stop() { m_timer.stop(); }
    bool expired() const { return m_expired; }

private:
    QTimer m_timer;
    bool m_expired = false;
};

void logReply(const QByteArray &method, const QUrl &url, const QNetworkReply &reply, const QElapsedTimer &elapsed)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    qCDebug(lcHttp).noquote() << method << url.path(QUrl::FullyEncoded) << "->"
                              << (status.isValid() ? QString::number(status.toInt()) : reply.errorString())
                              << elapsed.elapsed() << "ms";
}

Result<BackendReply> replyResult(QNetworkReply &reply, const QUrl &base)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || isTransportFailure(reply.error()))
        return Error{describeTransportFailure(reply.error(), base)};
    BackendReply result;
    result.status = status.toInt();
    result.body = decodeReplyBody(reply.readAll(), reply.rawHeader("Content-Type"));
    return result;
}

} // namespace

QString unreadableReply()
{
    return u"Tavro's dictionary service gave an answer Tavro cannot read. Try again; if it happens again, restart "
           u"Tavro."_s;
}

bool isLoopbackAddress(const QUrl &url)
{
    if (url.host() == u"localhost"_s)
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

BackendClient BackendClient::fromEnvironment()
{
    QString address = qEnvironmentVariable("TAVRO_BACKEND_URL").trimmed();
    if (address.isEmpty())
        address = QStringLiteral(TAVRO_DEFAULT_BACKEND_URL);
    return BackendClient(QUrl(address, QUrl::StrictMode), qgetenv("TAVRO_BACKEND_TOKEN").trimmed());
}

BackendClient::BackendClient(QUrl baseUrl, QByteArray token, BackendTimeLimits limits)
    : m_baseUrl(std::move(baseUrl)), m_token(std::move(token)), m_limits(limits)
{
    // A bearer token sent in clear to another machine can be read on the way: only HTTPS and
    // the local machine get it.
    if (!m_token.isEmpty() && m_baseUrl.scheme() != u"https"_s && !isLoopbackAddress(m_baseUrl)) {
        qCWarning(lcHttp) << "Not sending the access token over plain HTTP to" << m_baseUrl.host();
        m_token.clear();
    }
}

QUrl BackendClient::urlFor(const QByteArray &encodedPath) const
{
    QByteArray address = m_baseUrl.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (address.endsWith('/'))
        address.chop(1);
    return QUrl::fromEncoded(address + encodedPath, QUrl::StrictMode);
}

QCoro::Task<Result<BackendReply>> BackendClient::send(QByteArray method, QByteArray encodedPath, QByteArray body,
                                                      std::chrono::milliseconds limit) const
{
    // Nothing of `this` is touched after the first suspension: a call may outlive its client.
    const QUrl base = m_baseUrl;
    const QUrl url = urlFor(encodedPath);
    if (!url.isValid() || (url.scheme() != u"http"_s && url.scheme() != u"https"_s))
        co_return Error{u"The address of Tavro's dictionary service, \u201C%1\u201D, is not a web address. Correct it, "
                        u"then start Tavro again."_s.arg(base.toString(QUrl::RemoveUserInfo))};
    const QNetworkRequest request = requestFor(url, m_token);

    // A manager of its own per call: its connection goes away with it, and a failed TLS handshake
    // of one call cannot poison the next.
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(startRequest(manager, request, method, body));
    ReplyDeadline deadline(reply.get(), limit);
    QElapsedTimer elapsed;
    elapsed.start();
    co_await reply.get();
    deadline.stop();

    logReply(method, url, *reply, elapsed);
    if (deadline.expired())
        co_return Error{u"Tavro's dictionary service did not answer within %1. Try again in a moment."_s.arg(
            durationText(limit))};
    co_return replyResult(*reply, base);
}

QCoro::Task<Result<Json>> BackendClient::callForObject(QByteArray method, QByteArray encodedPath, QByteArray body,
                                                       std::chrono::milliseconds limit, QString fixedMessage) const
{
    auto reply = co_await send(std::move(method), std::move(encodedPath), std::move(body), limit);
    if (!reply)
        co_return reply.error();

    // The body must be an object even when the status says failure: a proxy's HTML error page
    // is reported as what it is, not as the call's fixed message.
    auto object = parseJsonObject(reply->body);
    if (!object)
        co_return object.error();
    if (reply->status < 400)
        co_return std::move(object.value());

    const Json &json = object.value();
    const auto error = json.find("error");
    if (error == json.end() || error->is_null())
        co_return Error{fixedMessage};
    if (error->is_string())
        co_return Error{QString::fromStdString(error->get<std::string>())};
    co_return Error{QString::fromStdString(error->dump(-1, ' ', false, Json::error_handler_t::replace))};
}

QString decodeReplyBody(const QByteArray &body, const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray mediaType = parts.value(0).trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray charset = parameter.mid(equals + 1).trimmed();
        if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
            charset = charset.mid(1, charset.size() - 2);
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
        return QString::fromLatin1(body);
    }
    if (mediaType == "application/json" || mediaType.endsWith("+json"))
        return QString::fromUtf8(body);
    return QString::fromLatin1(body);
}

Result<Json> parseJsonObject(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    Json json = Json::parse(utf8.begin(), utf8.end(), nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded())
        return Error{unreadableReply()};
    if (!json.is_object())
        return Error{unreadableReply()};
    return json;
}

QByteArray toJsonBytes(const Json &json)
{
    return QByteArray::fromStdString(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace tavro

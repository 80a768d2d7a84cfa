#pragma once

#include "core/result.h"
#include "models/json_value.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>

Q_DECLARE_LOGGING_CATEGORY(lcHttp)

namespace tavro {

/// Whether the address names this machine: "localhost" or a loopback IP address.
bool isLoopbackAddress(const QUrl &url);

/// How long each kind of backend call may take; zero means no limit.
struct BackendTimeLimits {
    std::chrono::milliseconds upload{0};
    std::chrono::milliseconds translate{15'000};
    std::chrono::milliseconds vocabPull{10'000};
    std::chrono::milliseconds vocabPush{8'000};
    std::chrono::milliseconds progress{8'000};
};

/// What the server answered: its status and the body decoded by the declared character set.
struct BackendReply {
    int status = 0;
    QString body;
};

/// The one way to the backend web service. Holds its address, the access token and the time
/// limits; cheap to copy, so every service keeps its own copy.
///
/// Each call uses its own connection, closed once the reply is read: a stale or half-broken
/// connection of an earlier call can never affect a later one. A call may outlive the client (and
/// the service) that started it.
class BackendClient {
public:
    /// The build's default address, overridden by TAVRO_BACKEND_URL; the token from
    /// TAVRO_BACKEND_TOKEN; the production time limits.
    static BackendClient fromEnvironment();

    BackendClient() = default;
    BackendClient(QUrl baseUrl, QByteArray token = {}, BackendTimeLimits limits = {});

    const QUrl &baseUrl() const { return m_baseUrl; }
    const BackendTimeLimits &limits() const { return m_limits; }

    /// The address of a path below the base address. `encodedPath` is already percent-encoded.
    QUrl urlFor(const QByteArray &encodedPath) const;

    /// One request. Fails only when no HTTP reply arrived (transport failure, time limit): any
    /// status is a reply. `body` is sent as is, with "Content-Type: application/json".
    QCoro::Task<Result<BackendReply>> send(QByteArray method, QByteArray encodedPath, QByteArray body,
                                           std::chrono::milliseconds limit) const;

    /// A call whose reply must be a JSON object, whatever the status: the body is parsed first,
    /// then a status of 400 or above fails with the reply's "error" or with `fixedMessage`.
    QCoro::Task<Result<Json>> callForObject(QByteArray method, QByteArray encodedPath, QByteArray body,
                                            std::chrono::milliseconds limit, QString fixedMessage) const;

private:
    QUrl m_baseUrl;
    QByteArray m_token;
    BackendTimeLimits m_limits;
};

/// The text of a failure as screens show it. Every message is written for the learner where the
/// failure is found (what happened, what to do), so it is shown as it is.
inline QString failureText(const Error &error)
{
    return error.message;
}

/// The failure of a reply that is not the JSON object it should be (a proxy's page, a cut body).
QString unreadableReply();

/// Decodes a reply body: the declared character set when it is a known one, UTF-8 for JSON that
/// declares none, Latin-1 otherwise.
QString decodeReplyBody(const QByteArray &body, const QByteArray &contentType);

/// Parses text as one JSON object; fails with a readable message for anything else.
Result<Json> parseJsonObject(const QString &text);

/// Compact JSON text in UTF-8, members in insertion order, reals always with a fraction part.
QByteArray toJsonBytes(const Json &json);

} // namespace tavro

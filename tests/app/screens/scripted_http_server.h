#pragma once

#include "tests/support/test_http_server.h"

#include <QByteArray>
#include <QString>

/// TestHttpServer as the interface tests script it: every request gets one status and body, set
/// through plain fields (also between requests), and the last request stays for inspection.
class ScriptedHttpServer : public tavro::test::TestHttpServer {
public:
    int status = 200;
    QByteArray body = "{}";
    QByteArray lastRequestBody;
    QByteArray lastRequestLine; ///< "POST /path HTTP/1.1"

    QString baseUrl() const { return url().toString(); }

protected:
    tavro::test::TestResponse respond(const tavro::test::RecordedRequest &request) override
    {
        lastRequestLine = request.method + ' ' + request.path + " HTTP/1.1";
        lastRequestBody = request.body;
        return tavro::test::jsonResponse(status, body);
    }
};

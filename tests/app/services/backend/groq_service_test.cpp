/*
 * Runs GroqService against a local TestHttpServer and checks two things: the requests it sends,
 * and how it turns replies into meanings, conjugations or user-facing failure messages. init()
 * gives each test, and each data row, a fresh server. A test either queues replies with enqueue or
 * sets one default reply, then drives the service's coroutine to completion with QCoro::waitFor.
 * The service() helper builds a new GroqService on the server's URL for each call. So nothing
 * carries over between calls except what the server records.
 */
#include "services/backend/groq_service.h"
#include "tests/support/test_http_server.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace tavro;
using namespace tavro::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Lets VerbConjugation be a QTest data column. Without it, addColumn<VerbConjugation> in
// conjugationReading_data and the matching QFETCH could not be used.
Q_DECLARE_METATYPE(tavro::VerbConjugation)

class GroqServiceTest : public QObject {
    Q_OBJECT
private slots:
    void init();

    void requestsCarryTheirMembersInOrder();
    void meaningReplies_data();
    void meaningReplies();
    void slowMeaningFailsWithATimeLimit();
    void conjugationErrorStatusUsesItsOwnFixedMessage();
    void aRequestOutlivesItsService();
    void conjugationReading_data();
    void conjugationReading();

private:
    // Passes an empty second BackendClient argument and the default limits unless a test supplies
    // its own, as slowMeaningFailsWithATimeLimit does.
    GroqService service(BackendTimeLimits limits = {}) const { return GroqService(BackendClient(m_server->url(), {}, limits)); }
    std::unique_ptr<TestHttpServer> m_server;
};

void GroqServiceTest::init()
{
    // A new server for each run keeps recorded requests and queued replies from leaking between
    // tests and rows.
    m_server = std::make_unique<TestHttpServer>();
    QVERIFY(m_server->start());
}

void GroqServiceTest::requestsCarryTheirMembersInOrder()
{
    // Two replies are queued for the two calls below. The meaning call gets the first and the
    // conjugation call the second, so the requests can be checked by index afterwards.
    m_server->enqueue(jsonResponse(200, R"({"meaning":"house"})"));
    m_server->enqueue(jsonResponse(200, R"({"isVerb":false})"));
    QVERIFY(QCoro::waitFor(service().getWordMeaning(u"Tür"_s, u"Die Tür \"klemmt\"."_s, u"de-DE"_s, u"English"_s)).ok());
    QVERIFY(QCoro::waitFor(service().getConjugation(u"gehen"_s, u"de-DE"_s)).ok());

    QCOMPARE(m_server->requests().size(), 2);
    const RecordedRequest &word = m_server->requests()[0];
    QCOMPARE(word.method, QByteArray("POST"));
    QCOMPARE(word.path, QByteArray("/api/translate/word"));
    QCOMPARE(word.header("Content-Type"), QByteArray("application/json"));
    // The body is compared byte for byte. It pins the member order word, context, sourceLanguage,
    // targetLanguage. It also pins that ü goes out as raw UTF-8, not escaped, and that the quotes
    // inside the context are escaped.
    QCOMPARE(word.body, QByteArray("{\"word\":\"Tür\",\"context\":\"Die Tür \\\"klemmt\\\".\","
                                        "\"sourceLanguage\":\"de-DE\",\"targetLanguage\":\"English\"}"));
    const RecordedRequest &conjugate = m_server->requests()[1];
    QCOMPARE(conjugate.path, QByteArray("/api/translate/conjugate"));
    // The conjugation body carries only word and sourceLanguage, with no context or target
    // language.
    QCOMPARE(conjugate.body, QByteArray(R"({"word":"gehen","sourceLanguage":"de-DE"})"));
}

void GroqServiceTest::meaningReplies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("meaning");
    QTest::addColumn<QString>("failure");
    // A 201 reply is read like a 200. A reply whose meaning is missing, not text, or not JSON at
    // all gives the same unreadable-answer message. An error status uses the reply's error text
    // when there is one, else a fixed meaning message.
    QTest::addRow("meaning") << 200 << QByteArray(R"({"meaning":"door of a room"})") << u"door of a room"_s << QString();
    QTest::addRow("meaning not text") << 200 << QByteArray(R"({"meaning":3})") << QString()
                                      << u"Tavro's dictionary service gave an answer Tavro cannot read. Try again; if it happens again, restart Tavro."_s;
    QTest::addRow("meaning absent") << 201 << QByteArray("{}") << QString() << u"Tavro's dictionary service gave an answer Tavro cannot read. Try again; if it happens again, restart Tavro."_s;
    QTest::addRow("error text") << 429 << QByteArray(R"({"error":"Too many requests"})") << QString()
                                << u"Too many requests"_s;
    QTest::addRow("error absent") << 500 << QByteArray(R"({"detail":"x"})") << QString() << u"Tavro could not get a meaning for this word. Try again in a moment."_s;
    QTest::addRow("not JSON") << 200 << QByteArray("house") << QString() << u"Tavro's dictionary service gave an answer Tavro cannot read. Try again; if it happens again, restart Tavro."_s;
}

void GroqServiceTest::meaningReplies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, meaning);
    QFETCH(QString, failure);
    m_server->setDefaultResponse(jsonResponse(status, body));
    const auto reply = QCoro::waitFor(service().getWordMeaning(u"Tür"_s, u"Die Tür."_s, u"de-DE"_s, u"English"_s));
    // An empty string stands for success, so one comparison covers both outcomes. The meaning
    // itself is checked only when the reply succeeded.
    QCOMPARE(reply.ok() ? QString() : reply.error().message, failure);
    if (reply.ok())
        QCOMPARE(reply.value(), meaning);
}

void GroqServiceTest::slowMeaningFailsWithATimeLimit()
{
    // Pins the default translate limit at 15 s, so the 150 ms override below is a real change. The
    // server's 1000 ms delay is well past that override.
    QCOMPARE(BackendTimeLimits{}.translate, 15s);
    TestResponse slow = jsonResponse(200, R"({"meaning":"late"})");
    slow.delayMs = 1000;
    m_server->setDefaultResponse(slow);
    BackendTimeLimits limits;
    limits.translate = 150ms;
    const auto reply = QCoro::waitFor(service(limits).getWordMeaning(u"a"_s, u"a"_s, u"de-DE"_s, u"English"_s));
    QVERIFY(!reply.ok());
    // The expected text names the configured limit in milliseconds, 150, read through failureText
    // rather than the message field.
    QCOMPARE(failureText(reply.error()), u"Tavro's dictionary service did not answer within 150 milliseconds. Try again in a moment."_s);
}

void GroqServiceTest::conjugationErrorStatusUsesItsOwnFixedMessage()
{
    m_server->setDefaultResponse(jsonResponse(500, "{}"));
    const auto reply = QCoro::waitFor(service().getConjugation(u"gehen"_s, u"de-DE"_s));
    QVERIFY(!reply.ok());
    // An error status on the conjugation call gives this fixed message, not the meaning call's
    // text.
    QCOMPARE(reply.error().message, u"Failed to get conjugation"_s);
}

void GroqServiceTest::aRequestOutlivesItsService()
{
    // The reader screen that owns the service can close while the request is under way.
    TestResponse dropped;
    // The server drops the connection only after 100 ms. That leaves time for the service to be
    // destroyed while the request is still open.
    dropped.drop = true;
    dropped.delayMs = 100;
    m_server->setDefaultResponse(dropped);
    auto groq = std::make_unique<GroqService>(BackendClient(m_server->url()));
    auto task = groq->getWordMeaning(u"a"_s, u"a"_s, u"de-DE"_s, u"English"_s);
    // The service is gone before any reply. The task must still complete and report the
    // stopped-before-answer message.
    groq.reset();
    const auto reply = QCoro::waitFor(std::move(task));
    QVERIFY(!reply.ok());
    QCOMPARE(reply.error().message, u"Tavro's dictionary service stopped before it answered. Try again in a moment."_s);
}

void GroqServiceTest::conjugationReading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<VerbConjugation>("expected");
    QTest::addColumn<bool>("fails");

    // Only a JSON true counts as a verb. The text "true" and the number 1 read as not a verb. When
    // it is not a verb, the other members are not read at all, so even wrong kinds there give the
    // default value without failing.
    const VerbConjugation none;
    QTest::addRow("isVerb absent") << QByteArray(R"({"infinitive":"gehen"})") << none << false;
    QTest::addRow("isVerb false") << QByteArray(R"({"isVerb":false,"infinitive":"gehen"})") << none << false;
    QTest::addRow("isVerb as text true") << QByteArray(R"({"isVerb":"true","infinitive":"gehen"})") << none << false;
    QTest::addRow("isVerb as 1") << QByteArray(R"({"isVerb":1,"infinitive":"gehen"})") << none << false;
    QTest::addRow("not a verb: other members not read") << QByteArray(R"({"isVerb":false,"infinitive":5,"tenses":7})")
                                                        << none << false;

    // A verb whose infinitive and tenses are absent or null reads as empty members, not as a
    // failure.
    const VerbConjugation bare{true, {}, {}};
    QTest::addRow("verb without members") << QByteArray(R"({"isVerb":true})") << bare << false;
    QTest::addRow("verb with null members") << QByteArray(R"({"isVerb":true,"infinitive":null,"tenses":null})") << bare
                                            << false;

    // Tenses keep the reply's order. Forms of any scalar kind become text, so 1, 2.5, true and
    // null give "1", "2.5", "true" and "null". A tense with a null name and no forms reads as an
    // empty tense.
    const VerbConjugation full{true, u"gehen"_s,
                               {VerbTense{u"Präsens"_s, {u"ich gehe"_s, u"du gehst"_s}},
                                VerbTense{u"Zahlen"_s, {u"1"_s, u"2.5"_s, u"true"_s, u"null"_s}},
                                VerbTense{{}, {}}}};
    QTest::addRow("tenses in reply order, forms in text form")
        << QByteArray(R"({"isVerb":true,"infinitive":"gehen","tenses":[)"
                      R"({"name":"Präsens","forms":["ich gehe","du gehst"]},)"
                      R"({"name":"Zahlen","forms":[1,2.5,true,null]},{"name":null}]})")
        << full << false;

    // From here on, a member of the wrong kind makes the whole reply fail. expected is not used
    // for these rows, because the value is compared only on success.
    QTest::addRow("infinitive a number") << QByteArray(R"({"isVerb":true,"infinitive":5})") << none << true;
    QTest::addRow("tenses an object") << QByteArray(R"({"isVerb":true,"tenses":{}})") << none << true;
    QTest::addRow("tense not an object") << QByteArray(R"({"isVerb":true,"tenses":[{"name":"a"},"b"]})") << none << true;
    QTest::addRow("tense name a number") << QByteArray(R"({"isVerb":true,"tenses":[{"name":1}]})") << none << true;
    QTest::addRow("forms a text") << QByteArray(R"({"isVerb":true,"tenses":[{"forms":"gehe"}]})") << none << true;
}

void GroqServiceTest::conjugationReading()
{
    QFETCH(QByteArray, json);
    QFETCH(VerbConjugation, expected);
    QFETCH(bool, fails);
    // Through the real request, so the reply is read as the client reads it.
    m_server->setDefaultResponse(jsonResponse(200, json));
    const auto reply = QCoro::waitFor(service().getConjugation(u"gehen"_s, u"de-DE"_s));
    QCOMPARE(!reply.ok(), fails);
    if (reply.ok())
        QCOMPARE(reply.value(), expected);
}

QTEST_GUILESS_MAIN(GroqServiceTest)
#include "groq_service_test.moc"

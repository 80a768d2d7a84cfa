// The language-model provider against a scripted chat-completions endpoint on 127.0.0.1: replies
// pass through when well-formed, and every failure falls back to the dictionaries.

#include "tests/server/server_fixture.h"

#include <QTest>

#include <mutex>

using namespace tavro::server;
using namespace tavro::server::test;

// Registering std::string as a metatype lets the QTest data columns and QFETCH below carry
// std::string values.
Q_DECLARE_METATYPE(std::string)

class LanguageModelTranslatorTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void answersOrFallsBack_data();
    void answersOrFallsBack();

private:
    // Stands in for the chat-completions endpoint. Its handler runs on m_fakeThread, so the
    // scripted reply and the captured request fields below are shared with the test thread under
    // m_mutex.
    httplib::Server m_fake;
    std::thread m_fakeThread;
    std::mutex m_mutex;
    int m_status = 200;
    std::string m_content;
    std::string m_lastAuthorization;
    Json m_lastRequest;
    std::unique_ptr<ServerFixture> m_fixture;
};

void LanguageModelTranslatorTest::initTestCase()
{
    m_fake.Post("/v1/chat/completions", [this](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(m_mutex);
        m_lastAuthorization = req.get_header_value("Authorization");
        // Parsing without exceptions turns a malformed body into a discarded value instead of
        // throwing on the server thread.
        m_lastRequest = Json::parse(req.body, nullptr, false);
        Json reply;
        // The reply keeps the choices[0].message.content shape even when the status is 500. The
        // failure rows therefore test the status and the content, not a broken envelope.
        reply["choices"] = Json::array({Json{{"message", Json{{"role", "assistant"}, {"content", m_content}}}}});
        res.status = m_status;
        res.set_content(reply.dump(), "application/json");
    });
    // The OS picks the port, so the provider's URL can only be built after binding.
    const int port = m_fake.bind_to_any_port("127.0.0.1");
    m_fakeThread = std::thread([this] { m_fake.listen_after_bind(); });
    // Waits until the server listens, so the fixture's first request cannot reach a closed port.
    while (!m_fake.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    ServerConfig config;
    // The model name and the key are checked against each captured request in answersOrFallsBack.
    config.llm = LanguageModelConfig{"http://127.0.0.1:" + std::to_string(port) + "/v1/chat/completions", "test-model", "k3y",
                           std::chrono::seconds(5)};
    m_fixture = std::make_unique<ServerFixture>(config);
}

void LanguageModelTranslatorTest::cleanupTestCase()
{
    // The fixture goes first, while the fake still answers. stop() then unblocks listen_after_bind
    // so that join returns.
    m_fixture.reset();
    m_fake.stop();
    m_fakeThread.join();
}

void LanguageModelTranslatorTest::answersOrFallsBack_data()
{
    QTest::addColumn<std::string>("path");
    QTest::addColumn<int>("fakeStatus");
    QTest::addColumn<std::string>("fakeContent");
    QTest::addColumn<std::string>("expected"); // the reply body, or a part of "meaning"

    const std::string conjugation = R"({"isVerb":true,"infinitive":"gehen","tenses":[{"name":"Präsens","forms":["ich gehe","du gehst"]}]})";
    QTest::addRow("meaning from the model") << std::string("/api/translate/word") << 200 << std::string("house, building\n") << std::string("house, building");
    QTest::addRow("model fails: dictionary meaning") << std::string("/api/translate/word") << 500 << std::string("x") << std::string("house");
    QTest::addRow("empty model text: dictionary meaning") << std::string("/api/translate/word") << 200 << std::string() << std::string("house");
    // The fence must be stripped. Both sides are re-dumped from parsed JSON, so key order and
    // spacing do not matter.
    QTest::addRow("conjugation in a Markdown fence") << std::string("/api/translate/conjugate") << 200 << "```json\n" + conjugation + "\n```" << conjugation;
    // A non-string form, an isVerb given as text and a non-JSON reply all collapse to
    // {"isVerb":false}.
    QTest::addRow("conjugation with a number form") << std::string("/api/translate/conjugate") << 200
        << std::string(R"({"isVerb":true,"infinitive":"gehen","tenses":[{"name":"P","forms":[1]}]})") << std::string(R"({"isVerb":false})");
    QTest::addRow("conjugation isVerb as text") << std::string("/api/translate/conjugate") << 200 << std::string(R"({"isVerb":"true"})") << std::string(R"({"isVerb":false})");
    QTest::addRow("conjugation not JSON") << std::string("/api/translate/conjugate") << 200 << std::string("gehen is a verb") << std::string(R"({"isVerb":false})");
}

void LanguageModelTranslatorTest::answersOrFallsBack()
{
    QFETCH(std::string, path);
    QFETCH(int, fakeStatus);
    QFETCH(std::string, fakeContent);
    QFETCH(std::string, expected);
    {
        // The reply is scripted under the lock before the post, so the handler reads this row's
        // values.
        std::lock_guard lock(m_mutex);
        m_status = fakeStatus;
        m_content = fakeContent;
    }
    const Json request{{"word", "Haus"}, {"context", "Das Haus ist alt."}, {"sourceLanguage", "de-DE"}, {"targetLanguage", "English"}};
    const Reply reply = m_fixture->post(path, request);
    // The route answers 200 even when the fake returns 500, because the dictionary answers
    // instead.
    QCOMPARE(reply.status, 200);
    if (path == "/api/translate/word")
        QVERIFY2(reply.body["meaning"].get<std::string>().find(expected) != std::string::npos, reply.raw.c_str());
    else
        QCOMPARE(QString::fromStdString(reply.body.dump()), QString::fromStdString(Json::parse(expected).dump()));

    // These checks hold for every row, so the model is called even when its answer is then
    // discarded.
    std::lock_guard lock(m_mutex);
    QCOMPARE(m_lastAuthorization, std::string("Bearer k3y"));
    QCOMPARE(m_lastRequest["model"].get<std::string>(), std::string("test-model"));
}

QTEST_APPLESS_MAIN(LanguageModelTranslatorTest)
#include "language_model_translator_test.moc"

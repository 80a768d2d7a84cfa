/*
 * Checks ProgressService against a sandboxed local store named progress and a local
 * TestHttpServer. getLocal reads a reading position back from that store. save writes the position
 * locally and posts it to /api/progress. init opens a fresh sandbox and server before each run,
 * and cleanup drops the sandbox so the next test starts with an empty store. The failure cases
 * show that a save whose backend call fails still leaves the local record in place.
 */
#include "services/backend/progress_service.h"
#include "store/store.h"
#include "tests/support/store_sandbox.h"
#include "tests/support/test_http_server.h"

#include <QCoro/QCoroTask>
#include <QTest>

using namespace tavro;
using namespace tavro::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class ProgressServiceTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void getLocalReadsWhatIsStored_data();
    void getLocalReadsWhatIsStored();
    void saveStoresTheRecordThenReportsIt();
    void backendFailuresLeaveTheSavedRecord_data();
    void backendFailuresLeaveTheSavedRecord();

private:
    std::unique_ptr<StoreSandbox> m_stores;
    std::unique_ptr<TestHttpServer> m_server;
};

void ProgressServiceTest::init()
{
    m_stores = std::make_unique<StoreSandbox>();
    QVERIFY(m_stores->open(u"progress"_s));
    m_server = std::make_unique<TestHttpServer>();
    QVERIFY(m_server->start());
}

void ProgressServiceTest::cleanup()
{
    // Only the sandbox is reset here; the server is replaced by the next init.
    m_stores.reset();
}

void ProgressServiceTest::getLocalReadsWhatIsStored_data()
{
    QTest::addColumn<Value>("stored");
    QTest::addColumn<ProgressRecord>("expected");
    // ProgressRecord compares as {pageIdx, percentage, sentenceIdx}. For example, the full record
    // gives {2, 0.25, 12}. totalPages is stored but not read back, and absent fields or a stored
    // value that is not a map read as zeros.
    QTest::addRow("never opened") << Value() << ProgressRecord{0, 0.0, 0};
    QTest::addRow("full record") << Value(ValueMap{{u"sentenceIdx"_s, 12}, {u"pageIdx"_s, 2}, {u"totalPages"_s, 9},
                                                   {u"percentage"_s, 0.25}})
                                 << ProgressRecord{2, 0.25, 12};
    // A stored integer 0 for percentage reads back as the real 0.0.
    QTest::addRow("integer percentage reads as real") << Value(ValueMap{{u"percentage"_s, 0}, {u"pageIdx"_s, 1}})
                                                      << ProgressRecord{1, 0.0, 0};
    QTest::addRow("absent fields") << Value(ValueMap{{u"totalPages"_s, 4}}) << ProgressRecord{0, 0.0, 0};
    QTest::addRow("not a map") << Value(u"page 3"_s) << ProgressRecord{0, 0.0, 0};
}

void ProgressServiceTest::getLocalReadsWhatIsStored()
{
    QFETCH(Value, stored);
    QFETCH(ProgressRecord, expected);
    // A null row stores nothing, the case of a book never opened.
    if (!stored.isNull())
        QVERIFY(m_stores->put(u"progress"_s, u"book"_s, stored));
    QCOMPARE(ProgressService(BackendClient(m_server->url())).getLocal(u"book"_s), expected);
}

void ProgressServiceTest::saveStoresTheRecordThenReportsIt()
{
    const ProgressService service(BackendClient(m_server->url()));
    // Arguments go book id, pageIdx 3, sentenceIdx 40, totalPages 10, percentage 0.0, as the
    // stored map and the posted body both show.
    QCoro::waitFor(service.save(u"sample_romeo_juliet"_s, 3, 40, 10, 0.0));

    const Value stored = Stores::lookup(u"progress"_s).get(u"sample_romeo_juliet"_s);
    QVERIFY(stored.asMap());
    const ValueMap expected{{u"sentenceIdx"_s, 40}, {u"pageIdx"_s, 3}, {u"totalPages"_s, 10}, {u"percentage"_s, 0.0}};
    QCOMPARE(*stored.asMap(), expected);
    // A whole-number percentage must stay a Real in the store, not become an integer, just as the
    // posted body sends 0.0.
    QCOMPARE(stored.asMap()->value(u"percentage"_s).kind(), Value::Kind::Real);

    QCOMPARE(m_server->requests().size(), 1);
    const RecordedRequest &request = m_server->requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/api/progress"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    // The body is compared byte for byte, so member order docId, sentenceIdx, pageIdx, totalPages,
    // percentage is part of the check.
    QCOMPARE(request.body,
             QByteArray(R"({"docId":"sample_romeo_juliet","sentenceIdx":40,"pageIdx":3,"totalPages":10,"percentage":0.0})"));
}

void ProgressServiceTest::backendFailuresLeaveTheSavedRecord_data()
{
    QTest::addColumn<bool>("refused");
    QTest::addColumn<TestResponse>("response");
    TestResponse slow;
    slow.delayMs = 2000;
    TestResponse dropped;
    dropped.drop = true;
    // The refused row points the client at a URL where nothing listens. The slow row's 2000 ms
    // delay outlasts the 100 ms progress limit set below.
    QTest::addRow("no connection") << true << TestResponse{};
    QTest::addRow("time limit passed") << false << slow;
    QTest::addRow("connection dropped") << false << dropped;
    QTest::addRow("error status") << false << jsonResponse(500, R"({"error":"down"})");
    QTest::addRow("unreadable reply") << false << jsonResponse(200, "<html>");
}

void ProgressServiceTest::backendFailuresLeaveTheSavedRecord()
{
    QFETCH(bool, refused);
    QFETCH(TestResponse, response);
    m_server->setDefaultResponse(response);
    BackendTimeLimits limits;
    limits.progress = 100ms;
    const ProgressService service(BackendClient(refused ? TestHttpServer::refusingUrl() : m_server->url(), {}, limits));
    QCoro::waitFor(service.save(u"b"_s, 1, 5, 3, 0.5));
    // The second save for the same book replaces the first locally even though both backend calls
    // fail, giving {2, 0.7, 7}.
    QCoro::waitFor(service.save(u"b"_s, 2, 7, 3, 0.7));
    QCOMPARE(service.getLocal(u"b"_s), (ProgressRecord{2, 0.7, 7}));
}

QTEST_GUILESS_MAIN(ProgressServiceTest)
#include "progress_service_test.moc"

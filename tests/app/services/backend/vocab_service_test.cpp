/*
 * Checks VocabService, which keeps saved words in a local store named vocab and mirrors them to a
 * backend under /api/vocab. add posts the word, then stores it. remove deletes locally and sends a
 * DELETE; when the backend does not confirm, the store still holds a key for the id while getAll
 * no longer lists the word. syncFromServer first sends pending removals and merges of words stored
 * twice, then pulls the backend's list and adds only ids not already stored. Each test gets a
 * fresh sandboxed store and TestHttpServer. The last test runs a real server program named by
 * TAVRO_SERVER_PROGRAM.
 */
#include "services/backend/vocab_service.h"
#include "store/store.h"
#include "tests/support/store_sandbox.h"
#include "tests/support/test_http_server.h"
#include "tests/support/value_printers.h"

#include <QCoro/QCoroTask>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace tavro;
using namespace tavro::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class VocabServiceTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void entryReading_data();
    void entryReading();
    void getAllListsReadableWordsNewestFirst();
    void containsComparesExactly_data();
    void containsComparesExactly();

    void addSendsTheWordThenStoresIt();
    void addStoresAfterTheBackendCallEnds();
    void addSwallowsBackendFailures_data();
    void addSwallowsBackendFailures();
    void longWordsAreCutFromTheIdentifierOnly_data();
    void longWordsAreCutFromTheIdentifierOnly();
    void aWholePassageCanBeSaved();

    void removeDeletesLocallyThenSendsOneEncodedSegment_data();
    void removeDeletesLocallyThenSendsOneEncodedSegment();
    void removeSwallowsBackendFailures();
    void unconfirmedRemovalIsSentAtTheNextStart_data();
    void unconfirmedRemovalIsSentAtTheNextStart();

    void syncMergesByIdentifier_data();
    void syncMergesByIdentifier();
    void pulledItemIsStoredWholeWithItsKinds();
    void wordsStoredTwiceAreMergedIntoTheEarliest_data();
    void wordsStoredTwiceAreMergedIntoTheEarliest();
    void restorePutsTheWordBackOnBothSides();
    void mergeWhileTheBackendIsAwayReachesItLater();

private:
    // The vocab store opened by the sandbox in init. Tests read it directly to see what the
    // service wrote, including keys that getAll hides.
    Store &box() { return Stores::lookup(u"vocab"_s); }
    // Push and pull limits share one value. The 2 s default covers the short delays used here, and
    // tests pass 100 ms where the limit must run out.
    VocabService service(const QUrl &url, std::chrono::milliseconds limit = 2s) const
    {
        BackendTimeLimits limits;
        limits.vocabPush = limit;
        limits.vocabPull = limit;
        return VocabService(BackendClient(url, {}, limits));
    }
    void putRecords(const QByteArray &json);
    ValueMap storeContents();

    std::unique_ptr<StoreSandbox> m_stores;
    std::unique_ptr<TestHttpServer> m_server;
};

void VocabServiceTest::init()
{
    m_stores = std::make_unique<StoreSandbox>();
    QVERIFY(m_stores->open(u"vocab"_s));
    m_server = std::make_unique<TestHttpServer>();
    QVERIFY(m_server->start());
}

void VocabServiceTest::cleanup()
{
    m_stores.reset();
}

// Stores each member of a JSON object under its name.
void VocabServiceTest::putRecords(const QByteArray &json)
{
    // Keys come from the object's member names and values go through valueFromJson. A test can
    // therefore store records that are not maps, such as a plain string.
    const Json records = Json::parse(json.toStdString());
    for (auto it = records.begin(); it != records.end(); ++it)
        QVERIFY(m_stores->put(u"vocab"_s, QString::fromStdString(it.key()), valueFromJson(it.value())));
}

ValueMap VocabServiceTest::storeContents()
{
    // Gathers the whole store into one map keyed by key text, so it can be compared with an
    // expected JSON object in a single QCOMPARE.
    ValueMap contents;
    for (const StoreKey &key : box().keys())
        contents.insert(key.text(), box().get(key));
    return contents;
}

void VocabServiceTest::entryReading_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QStringList>("fields"); // id, word, meaning, createdAt
    // fromMap needs an id that is text. Other members read as empty when absent or null, numbers
    // become text (7, 2.5), and unknown members such as extra are dropped.
    QTest::addRow("all members") << QByteArray(R"({"id":"a","word":"Haus","meaning":"house","createdAt":"2024"})")
                                 << true << QStringList{u"a"_s, u"Haus"_s, u"house"_s, u"2024"_s};
    QTest::addRow("absent and null members are empty") << QByteArray(R"({"id":"a","word":null})") << true
                                                       << QStringList{u"a"_s, {}, {}, {}};
    QTest::addRow("unknown members ignored, numbers as text")
        << QByteArray(R"({"extra":[1],"id":"a","word":7,"meaning":2.5})") << true
        << QStringList{u"a"_s, u"7"_s, u"2.5"_s, {}};
    QTest::addRow("no id") << QByteArray(R"({"word":"Haus"})") << false << QStringList{};
    QTest::addRow("id not text") << QByteArray(R"({"id":3,"word":"Haus"})") << false << QStringList{};
}

void VocabServiceTest::entryReading()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, readable);
    QFETCH(QStringList, fields);
    const Value value = valueFromJson(Json::parse(record.toStdString()));
    // Dereferencing asMap() relies on every row's record being a JSON object.
    const auto entry = VocabEntry::fromMap(*value.asMap());
    QCOMPARE(entry.ok(), readable);
    if (readable)
        QCOMPARE((QStringList{entry->id, entry->word, entry->meaning, entry->createdAt}), fields);
}

void VocabServiceTest::getAllListsReadableWordsNewestFirst()
{
    // An empty store gives an empty list.
    QVERIFY(service(m_server->url()).getAll().isEmpty());
    // The expected order c, a, f, b shows three things. Entries are sorted by createdAt newest
    // first, even across a one-millisecond gap between c and a. The empty createdAt comes last. d,
    // which is not a map, and e, which has no id, are left out.
    putRecords(R"({
        "a": {"id":"a","createdAt":"2024-05-06T14:03:27.512"},
        "b": {"id":"b","createdAt":""},
        "c": {"id":"c","createdAt":"2024-05-06T14:03:27.513"},
        "d": "not a record",
        "e": {"word":"no id"},
        "f": {"id":"f","createdAt":"2023-12-31T23:59:59.999"}})");
    QStringList ids;
    for (const VocabEntry &entry : service(m_server->url()).getAll())
        ids.append(entry.id);
    QCOMPARE(ids, (QStringList{u"c"_s, u"a"_s, u"f"_s, u"b"_s}));
}

void VocabServiceTest::containsComparesExactly_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("bookLanguage");
    QTest::addColumn<bool>("contained");
    QTest::addRow("same word and locale") << u"Tür"_s << u"de-DE"_s << true;
    QTest::addRow("other letter case") << u"tür"_s << u"de-DE"_s << false;
    QTest::addRow("other locale") << u"Tür"_s << u"de-AT"_s << false;
    QTest::addRow("surrounding space") << u"Tür "_s << u"de-DE"_s << false;
    QTest::addRow("without accent") << u"Tur"_s << u"de-DE"_s << false;
}

void VocabServiceTest::containsComparesExactly()
{
    QFETCH(QString, word);
    QFETCH(QString, bookLanguage);
    QFETCH(bool, contained);
    // The store starts empty here, so nothing is contained before the records go in.
    QVERIFY(!service(m_server->url()).contains(word, bookLanguage));
    // x holds the word as a bare string, beside the real record y. The rows show a match needs
    // exactly the same word and bookLanguage, with no case folding, trimming or accent folding.
    putRecords(R"({"x":"Tür","y":{"id":"y","word":"Tür","bookLanguage":"de-DE","context":"Die Tür."}})");
    QCOMPARE(service(m_server->url()).contains(word, bookLanguage), contained);
}

void VocabServiceTest::addSendsTheWordThenStoresIt()
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // add takes word, context, meaning, book language, native language and source title in that
    // order, as the posted body below shows.
    const auto entry = QCoro::waitFor(service(m_server->url()).add(u"Tür"_s, u"Die Tür \"klemmt\"."_s, u"door"_s,
                                                                   u"de-DE"_s, u"English"_s, u"Märchen"_s));
    QVERIFY(entry.ok());

    QCOMPARE(m_server->requests().size(), 1);
    const RecordedRequest &request = m_server->requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/api/vocab"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    // The backend keeps the word under the same id and time, so a removal reaches its copy.
    QCOMPARE(request.body, QByteArray("{\"id\":\"") + entry->id.toUtf8()
                               + QByteArray("\",\"word\":\"Tür\",\"context\":\"Die Tür \\\"klemmt\\\".\",\"meaning\":\"door\","
                                            R"("bookLanguage":"de-DE","nativeLanguage":"English","sourceTitle":"Märchen","createdAt":")")
                               + entry->createdAt.toUtf8() + QByteArray("\"}"));

    // The id is the word, the book language and a number no smaller than the clock reading taken
    // before the call. createdAt has millisecond precision and no zone suffix.
    const auto id = QRegularExpression(u"^Tür_de-DE_(\\d+)$"_s).match(entry->id);
    QVERIFY2(id.hasMatch(), qPrintable(entry->id));
    QVERIFY(id.captured(1).toLongLong() >= before);
    QVERIFY2(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"_s).match(entry->createdAt).hasMatch(),
             qPrintable(entry->createdAt));
    const Value stored = box().get(entry->id);
    QVERIFY(stored.asMap());
    QCOMPARE(*stored.asMap(), entry->toMap());
    // The stored map equals toMap() and has the same eight members as the posted body.
    QCOMPARE(stored.asMap()->size(), 8);
}

void VocabServiceTest::addStoresAfterTheBackendCallEnds()
{
    // The 300 ms delay leaves time to look at the store while the POST is still open. The word is
    // absent until the task completes, and present afterwards.
    TestResponse slow = jsonResponse(201, "{}");
    slow.delayMs = 300;
    m_server->setDefaultResponse(slow);
    const VocabService vocab = service(m_server->url());
    auto task = vocab.add(u"Haus"_s, u"Das Haus."_s, u"house"_s, u"de-DE"_s, u"English"_s, u"Buch"_s);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 1, 2000);
    QVERIFY(!vocab.contains(u"Haus"_s, u"de-DE"_s));
    QVERIFY(QCoro::waitFor(std::move(task)).ok());
    QVERIFY(vocab.contains(u"Haus"_s, u"de-DE"_s));
}

void VocabServiceTest::addSwallowsBackendFailures_data()
{
    QTest::addColumn<bool>("refused");
    QTest::addColumn<TestResponse>("response");
    TestResponse slow;
    slow.delayMs = 2000;
    TestResponse dropped;
    dropped.drop = true;
    // Each row makes the POST fail a different way: nothing listening, a 2000 ms delay past the
    // 100 ms limit, a dropped connection, or a 500.
    QTest::addRow("no connection") << true << TestResponse{};
    QTest::addRow("time limit passed") << false << slow;
    QTest::addRow("connection dropped") << false << dropped;
    QTest::addRow("error status") << false << jsonResponse(500, R"({"error":"down"})");
}

void VocabServiceTest::addSwallowsBackendFailures()
{
    QFETCH(bool, refused);
    QFETCH(TestResponse, response);
    m_server->setDefaultResponse(response);
    const VocabService vocab = service(refused ? TestHttpServer::refusingUrl() : m_server->url(), 100ms);
    const auto entry = QCoro::waitFor(vocab.add(u"Haus"_s, u"c"_s, u"m"_s, u"de-DE"_s, u"English"_s, u"t"_s));
    // add still reports success, and the word is in the store under its new id.
    QVERIFY(entry.ok());
    QVERIFY(box().containsKey(entry->id));
}

void VocabServiceTest::longWordsAreCutFromTheIdentifierOnly_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("idWord"); // the word part of the identifier
    const QString suffix = u"_de-DE_1715000000000"_s; // 20 bytes: 235 remain for the word
    QTest::addRow("short word kept") << u"Haus"_s << u"Haus"_s;
    // 235 ASCII letters are 235 bytes and fit exactly, while 300 are cut to 235.
    QTest::addRow("exactly fitting") << QString(235, u'a') << QString(235, u'a');
    QTest::addRow("ASCII cut") << QString(300, u'a') << QString(235, u'a');
    // ä takes two UTF-8 bytes. 235 bytes hold 117 of them (234 bytes), and a 118th would need 236.
    QTest::addRow("two-byte letters cut whole") << QString(200, u'ä') << QString(117, u'ä');
    // The emoji is four UTF-8 bytes and a surrogate pair in the QString. "a" plus 58 of them is
    // 233 bytes, a 59th would make 237, and the cut never splits a pair.
    QTest::addRow("no half surrogate pair") << u"a"_s + QString(u"😀"_s).repeated(70) << u"a"_s + QString(u"😀"_s).repeated(58);
}

void VocabServiceTest::longWordsAreCutFromTheIdentifierOnly()
{
    QFETCH(QString, word);
    QFETCH(QString, idWord);
    // makeId is static and takes the number as an argument, so the id is predictable. Only the
    // word part is shortened; the language and number stay whole.
    const QString id = VocabService::makeId(word, u"de-DE"_s, 1715000000000);
    QCOMPARE(id, idWord + u"_de-DE_1715000000000"_s);
    QVERIFY(id.toUtf8().size() <= VocabService::maxKeyBytes);
}

void VocabServiceTest::aWholePassageCanBeSaved()
{
    // Twenty repeats make a word far longer than the key limit. The id is cut, but the stored word
    // and contains() keep the full passage.
    const QString passage = u"Es war einmal ein König, der hatte eine Tochter. "_s.repeated(20);
    const auto entry = QCoro::waitFor(
        service(m_server->url()).add(passage, passage, u"m"_s, u"de-DE"_s, u"English"_s, u"t"_s));
    QVERIFY2(entry.ok(), qPrintable(entry.ok() ? QString() : entry.error().message));
    QVERIFY(entry->id.toUtf8().size() <= VocabService::maxKeyBytes);
    QCOMPARE(box().get(entry->id).asMap()->text(u"word"_s), passage);
    QVERIFY(service(m_server->url()).contains(passage, u"de-DE"_s));
}

void VocabServiceTest::removeDeletesLocallyThenSendsOneEncodedSegment_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("path");
    QTest::addRow("plain") << u"Haus_de-DE_1715000000000"_s << QByteArray("/api/vocab/Haus_de-DE_1715000000000");
    // The id goes out percent-encoded as a single path segment. ü becomes its UTF-8 bytes, a space
    // becomes %20, and /, ?, # and % are encoded so they cannot split or end the path.
    QTest::addRow("space and letters outside ASCII") << u"Tür zu_de-DE_1"_s << QByteArray("/api/vocab/T%C3%BCr%20zu_de-DE_1");
    QTest::addRow("slash, query, fragment, percent") << u"a/b?c#d%e"_s << QByteArray("/api/vocab/a%2Fb%3Fc%23d%25e");
    // An id of ".." or an empty id is deleted locally and no request is sent. Dots inside a longer
    // id go out as they are.
    QTest::addRow("dot segment is not sent") << u".."_s << QByteArray();
    QTest::addRow("empty identifier is not sent") << QString() << QByteArray();
    QTest::addRow("dots inside") << u"z.B._de-DE_1"_s << QByteArray("/api/vocab/z.B._de-DE_1");
}

void VocabServiceTest::removeDeletesLocallyThenSendsOneEncodedSegment()
{
    QFETCH(QString, id);
    QFETCH(QByteArray, path);
    QVERIFY(m_stores->put(u"vocab"_s, id, ValueMap{{u"id"_s, id}}));
    // The 100 ms delay lets the test see that the word is already gone from getAll while the
    // DELETE is still open.
    TestResponse slow = jsonResponse(204, {});
    slow.delayMs = 100;
    m_server->setDefaultResponse(slow);
    const VocabService vocab = service(m_server->url());
    auto task = vocab.remove(id);
    // Rows with no expected path check only the local delete and that no request went out.
    if (path.isEmpty()) {
        QVERIFY(QCoro::waitFor(std::move(task)).ok());
        QVERIFY(!box().containsKey(id));
        QVERIFY(m_server->requests().isEmpty());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 1, 2000);
    QVERIFY(vocab.getAll().isEmpty());
    QVERIFY(QCoro::waitFor(std::move(task)).ok());
    QVERIFY(!box().containsKey(id)); // the backend confirmed: nothing is left to send

    const RecordedRequest &request = m_server->requests().first();
    QCOMPARE(request.method, QByteArray("DELETE"));
    QCOMPARE(request.path, path);
    // A DELETE still carries the JSON Content-Type header.
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
}

void VocabServiceTest::removeSwallowsBackendFailures()
{
    putRecords(R"({"a":{"id":"a"}})");
    // With nothing listening, remove still succeeds and getAll no longer lists the word.
    QVERIFY(QCoro::waitFor(service(TestHttpServer::refusingUrl()).remove(u"a"_s)).ok());
    QVERIFY(service(TestHttpServer::refusingUrl()).getAll().isEmpty());
}

void VocabServiceTest::unconfirmedRemovalIsSentAtTheNextStart_data()
{
    QTest::addColumn<int>("status"); // 0: no connection
    QTest::addColumn<bool>("confirmed");
    QTest::addRow("no connection") << 0 << false;
    QTest::addRow("server error") << 500 << false;
    QTest::addRow("removed") << 204 << true;
    // A 404 counts as confirmed, like a 204. A 500 or no connection leaves the key in the store.
    QTest::addRow("the backend never had it") << 404 << true;
}

void VocabServiceTest::unconfirmedRemovalIsSentAtTheNextStart()
{
    QFETCH(int, status);
    QFETCH(bool, confirmed);
    putRecords(R"({"a":{"id":"a","word":"Haus","bookLanguage":"de-DE"}})");
    m_server->setDefaultResponse(jsonResponse(status, "{}"));
    const VocabService first = service(status == 0 ? TestHttpServer::refusingUrl() : m_server->url());
    QVERIFY(QCoro::waitFor(first.remove(u"a"_s)).ok());
    QVERIFY(first.getAll().isEmpty());
    // getAll hides the word either way; the key stays only when the backend did not confirm.
    QCOMPARE(box().containsKey(u"a"_s), !confirmed);

    if (!confirmed) {
        // The backend answers again, still lists the word and fails to remove it: the word stays away.
        m_server->enqueue(jsonResponse(500, "{}"));
        m_server->setDefaultResponse(jsonResponse(200, R"({"items":[{"id":"a","word":"Haus","bookLanguage":"de-DE"}]})"));
        QCoro::waitFor(service(m_server->url()).syncFromServer());
        QVERIFY(first.getAll().isEmpty());
    }
    // Once the backend has removed it, nothing is left to send.
    const qsizetype before = m_server->requests().size();
    if (!confirmed)
        m_server->enqueue(jsonResponse(204, {}));
    m_server->setDefaultResponse(jsonResponse(200, R"({"items":[]})"));
    QCoro::waitFor(service(m_server->url()).syncFromServer());
    QStringList sent;
    for (const RecordedRequest &request : m_server->requests().mid(before))
        sent.append(QString::fromUtf8(request.method + ' ' + request.path));
    // Only requests after before are compared. A pending removal sends its DELETE ahead of the
    // GET, and a confirmed one sends only the GET.
    QCOMPARE(sent, (confirmed ? QStringList{} : QStringList{u"DELETE /api/vocab/a"_s}) + QStringList{u"GET /api/vocab"_s});
    // With the removal confirmed, the store has no keys left at all.
    QVERIFY(box().keys().isEmpty());
}

void VocabServiceTest::syncMergesByIdentifier_data()
{
    QTest::addColumn<QByteArray>("local");
    QTest::addColumn<int>("status"); // 0: no connection
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");

    // Status 0 means the client is pointed at the refusing URL. A pull adds ids not stored
    // locally, and a local record wins over the backend's copy with the same id. A pulled word is
    // skipped when a stored record already has the same word and bookLanguage under another id,
    // even one added earlier in the same pull, which is why d is kept and e is not.
    QTest::addRow("missing words are added")
        << QByteArray("{}") << 200 << QByteArray(R"({"items":[{"id":"b","word":"Tür"},{"id":"a","word":"Haus"}]})")
        << QByteArray(R"({"a":{"id":"a","word":"Haus"},"b":{"id":"b","word":"Tür"}})");
    QTest::addRow("local record wins, same word and language under another id is not added")
        << QByteArray(R"({"a":{"id":"a","word":"Haus","bookLanguage":"de-DE","meaning":"mine"}})") << 200
        << QByteArray(R"({"items":[{"id":"a","word":"Haus","meaning":"theirs"},{"id":"c","word":"Haus","bookLanguage":"de-DE"},)"
                      R"({"id":"d","word":"Haus","bookLanguage":"nl-NL"},{"id":"e","word":"Haus","bookLanguage":"nl-NL"}]})")
        << QByteArray(R"({"a":{"id":"a","word":"Haus","bookLanguage":"de-DE","meaning":"mine"},)"
                      R"("d":{"id":"d","word":"Haus","bookLanguage":"nl-NL"}})");
    // Only a 200 whose body holds an items array is read. Other statuses, a missing, null or
    // non-array items, or a body that is not JSON leave the store as it was.
    QTest::addRow("status 201 pulls nothing") << QByteArray("{}") << 201 << QByteArray(R"({"items":[{"id":"a"}]})")
                                              << QByteArray("{}");
    QTest::addRow("status 204 pulls nothing") << QByteArray("{}") << 204 << QByteArray() << QByteArray("{}");
    QTest::addRow("items absent") << QByteArray("{}") << 200 << QByteArray("{}") << QByteArray("{}");
    QTest::addRow("items null") << QByteArray("{}") << 200 << QByteArray(R"({"items":null})") << QByteArray("{}");
    QTest::addRow("items not an array") << QByteArray("{}") << 200 << QByteArray(R"({"items":{"id":"a"}})")
                                        << QByteArray("{}");
    QTest::addRow("body not JSON") << QByteArray("{}") << 200 << QByteArray("[{\"id\":") << QByteArray("{}");
    QTest::addRow("no connection") << QByteArray(R"({"a":{"id":"a"}})") << 0 << QByteArray()
                                   << QByteArray(R"({"a":{"id":"a"}})");
    // A bad element stops the pull at that point. Earlier elements stay and later ones are not
    // added, as c shows. A 300-character id counts as bad because the store cannot hold it as a
    // key.
    QTest::addRow("element without id stops the pull there")
        << QByteArray("{}") << 200 << QByteArray(R"({"items":[{"id":"a"},{"word":"x"},{"id":"c"}]})")
        << QByteArray(R"({"a":{"id":"a"}})");
    QTest::addRow("element not an object stops the pull")
        << QByteArray("{}") << 200 << QByteArray(R"({"items":[{"id":"a"},"b",{"id":"c"}]})")
        << QByteArray(R"({"a":{"id":"a"}})");
    QTest::addRow("id not text stops the pull") << QByteArray("{}") << 200
                                                << QByteArray(R"({"items":[{"id":"a"},{"id":5},{"id":"c"}]})")
                                                << QByteArray(R"({"a":{"id":"a"}})");
    QTest::addRow("id too long for the store stops the pull")
        << QByteArray("{}") << 200
        << QByteArray(R"({"items":[{"id":"a"},{"id":")" + QByteArray(300, 'x') + R"("},{"id":"c"}]})")
        << QByteArray(R"({"a":{"id":"a"}})");
}

void VocabServiceTest::syncMergesByIdentifier()
{
    QFETCH(QByteArray, local);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    putRecords(local);
    m_server->setDefaultResponse(jsonResponse(status, body));
    QCoro::waitFor(service(status == 0 ? TestHttpServer::refusingUrl() : m_server->url()).syncFromServer());

    // With no connection nothing is recorded, so the request checks apply only to the other rows.
    if (status != 0) {
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(m_server->requests().first().method, QByteArray("GET"));
        QCOMPARE(m_server->requests().first().path, QByteArray("/api/vocab"));
        QCOMPARE(m_server->requests().first().header("Content-Type"), QByteArray("application/json"));
    }
    QCOMPARE(storeContents(), *valueFromJson(Json::parse(expected.toStdString())).asMap());
}

void VocabServiceTest::pulledItemIsStoredWholeWithItsKinds()
{
    // Member order, integer against real, nested lists and maps, and booleans are all kept as
    // pulled, including members VocabEntry does not read.
    m_server->setDefaultResponse(jsonResponse(200, R"({"items":[{"word":"Haus","id":"h","level":2,"score":0.0,)"
                                                   R"("tags":["a",1],"source":{"page":3,"book":"B"},"seen":true}]})"));
    QCoro::waitFor(service(m_server->url()).syncFromServer());
    const Value stored = box().get(u"h"_s);
    QVERIFY(stored.asMap());
    const ValueMap &item = *stored.asMap();
    QStringList keys;
    for (const auto &[key, value] : item)
        keys.append(*key.asText());
    QCOMPARE(keys, (QStringList{u"word"_s, u"id"_s, u"level"_s, u"score"_s, u"tags"_s, u"source"_s, u"seen"_s}));
    QCOMPARE(item.value(u"level"_s), Value(2));
    QCOMPARE(item.value(u"score"_s).kind(), Value::Kind::Real);
    QCOMPARE(item.value(u"tags"_s), Value(ValueList{u"a"_s, 1}));
    QCOMPARE(item.value(u"source"_s), Value(ValueMap{{u"page"_s, 3}, {u"book"_s, u"B"_s}}));
    QCOMPARE(item.value(u"seen"_s), Value(true));
    // getAll still reads the word from this fuller record.
    QCOMPARE(service(m_server->url()).getAll().value(0).word, u"Haus"_s);
}

void VocabServiceTest::wordsStoredTwiceAreMergedIntoTheEarliest_data()
{
    QTest::addColumn<QByteArray>("local");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QStringList>("requests"); // before the pull
    // Two records share word Haus and bookLanguage de-DE under different ids, and the one with the
    // earlier createdAt is kept. The merge sends a DELETE for the dropped id and a POST of the
    // kept record before the pull's GET. A record in another book language is not merged, and
    // nothing is sent for it.
    const QByteArray saved = R"("Haus_de-DE_1":{"id":"Haus_de-DE_1","word":"Haus","bookLanguage":"de-DE","createdAt":"2024-05-06T14:03:27.600"})";
    QTest::addRow("backend's copy is earlier")
        << "{" + saved + R"(,"u1":{"id":"u1","word":"Haus","bookLanguage":"de-DE","createdAt":"2024-05-06T14:03:27.512"}})"
        << u"u1"_s << QStringList{u"DELETE /api/vocab/Haus_de-DE_1"_s, u"POST /api/vocab u1"_s};
    QTest::addRow("local record is earlier")
        << "{" + saved + R"(,"u1":{"id":"u1","word":"Haus","bookLanguage":"de-DE","createdAt":"2024-05-06T14:04:00.000"}})"
        << u"Haus_de-DE_1"_s << QStringList{u"DELETE /api/vocab/u1"_s, u"POST /api/vocab Haus_de-DE_1"_s};
    QTest::addRow("other book language stays")
        << "{" + saved + R"(,"u1":{"id":"u1","word":"Haus","bookLanguage":"nl-NL","createdAt":"2024-05-06T14:03:27.512"}})"
        << QString() << QStringList{};
}

void VocabServiceTest::wordsStoredTwiceAreMergedIntoTheEarliest()
{
    QFETCH(QByteArray, local);
    QFETCH(QString, kept);
    QFETCH(QStringList, requests);
    putRecords(local);
    const ValueMap before = storeContents();
    m_server->setDefaultResponse(jsonResponse(200, R"({"items":[]})"));
    QCoro::waitFor(service(m_server->url()).syncFromServer());

    QStringList sent;
    for (const RecordedRequest &request : m_server->requests()) {
        QString line = QString::fromUtf8(request.method + ' ' + request.path);
        // POST lines also get the posted id, so the check shows which record was sent.
        if (request.method == "POST")
            line += u' ' + QString::fromStdString(Json::parse(request.body.toStdString())["id"].get<std::string>());
        sent.append(line);
    }
    QCOMPARE(sent, requests + QStringList{u"GET /api/vocab"_s});
    if (kept.isEmpty()) {
        QCOMPARE(storeContents(), before);
        return;
    }
    // Only the kept record remains, unchanged from before the sync.
    QCOMPARE(box().keys().size(), 1);
    QCOMPARE(box().get(kept), before.value(kept));

    // Once merged, a second start changes nothing.
    QCoro::waitFor(service(m_server->url()).syncFromServer());
    // The second sync adds just one request, its GET, so no DELETE or POST is sent again.
    QCOMPARE(m_server->requests().size(), sent.size() + 1);
}

void VocabServiceTest::restorePutsTheWordBackOnBothSides()
{
    VocabEntry entry;
    entry.id = u"Tür_de-DE_1715000000000"_s;
    entry.word = u"Tür"_s;
    entry.bookLanguage = u"de-DE"_s;
    entry.createdAt = u"2024-05-06T14:03:27.512"_s;
    // restore stores the entry as given and posts it with the same id and createdAt, so getAll
    // returns an equal entry.
    QVERIFY(QCoro::waitFor(service(m_server->url()).restore(entry)).ok());
    QCOMPARE(service(m_server->url()).getAll(), QList<VocabEntry>{entry});

    QCOMPARE(m_server->requests().size(), 1);
    const Json body = Json::parse(m_server->requests().first().body.toStdString());
    QCOMPARE(QString::fromStdString(body["id"].get<std::string>()), entry.id);
    QCOMPARE(QString::fromStdString(body["createdAt"].get<std::string>()), entry.createdAt);
    // restore also succeeds with nothing listening.
    QVERIFY(QCoro::waitFor(service(TestHttpServer::refusingUrl()).restore(entry)).ok());
}

namespace {

/// tavro-server itself on a port of its own and a data folder that outlives its stops.
class RealBackend {
public:
    // Listening briefly on the loopback address picks a free port. The probe closes when it goes
    // out of scope, and m_port stays 0 if listening fails.
    RealBackend()
    {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost))
            m_port = probe.serverPort();
    }
    ~RealBackend() { stop(); }
    QUrl url() const { return QUrl(u"http://127.0.0.1:%1"_s.arg(m_port)); }

    /// Starts the server and waits until it answers.
    bool start()
    {
        // The data folder is m_data, a temporary directory that lives as long as this object, so
        // stored words survive a stop and a later start.
        m_process.start(qEnvironmentVariable("TAVRO_SERVER_PROGRAM"),
                        {u"--host"_s, u"127.0.0.1"_s, u"--port"_s, QString::number(m_port), u"--data"_s, m_data.path()});
        if (!m_process.waitForStarted())
            return false;
        const BackendClient client(url());
        // Polls GET /api/vocab up to 300 times, with a 1 s limit and a 50 ms pause each time. It
        // gives up early once the process is no longer running, and a 200 means the server is
        // ready.
        for (int attempt = 0; attempt < 300 && m_process.state() == QProcess::Running; ++attempt) {
            const auto reply = QCoro::waitFor(client.send("GET", "/api/vocab", {}, 1s));
            if (reply && reply->status == 200)
                return true;
            QTest::qWait(50);
        }
        return false;
    }
    void stop()
    {
        // Asks the process to end and waits up to 10 s, then kills it. The last wait collects a
        // killed process.
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }
    /// The ids of the words the server keeps.
    QStringList ids() const
    {
        QStringList ids;
        const auto reply = QCoro::waitFor(BackendClient(url()).send("GET", "/api/vocab", {}, 5s));
        // A failed GET returns a single marker entry, so a comparison against expected ids fails
        // instead of matching an empty list.
        if (!reply || reply->status != 200)
            return {u"no answer"_s};
        const Json list = Json::parse(reply->body.toStdString());
        for (const Json &item : list["items"])
            ids.append(QString::fromStdString(item["id"].get<std::string>()));
        // Sorting makes the comparison independent of the server's order; Haus_de-DE_1 sorts
        // before u1.
        ids.sort();
        return ids;
    }

private:
    QTemporaryDir m_data;
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace

// An earlier version kept a word twice, and the backend has the copy the merge drops; the merge
// happens while the backend is stopped. The backend hears of it once it is back, so the dropped
// copy neither stays there nor returns when the learner later deletes the word.
void VocabServiceTest::mergeWhileTheBackendIsAwayReachesItLater()
{
    // The test runs only when the environment names the server program.
    if (qEnvironmentVariableIsEmpty("TAVRO_SERVER_PROGRAM"))
        QSKIP("tavro-server is not built in this tree");
    RealBackend backend;
    QVERIFY(backend.start());
    VocabEntry kept;
    kept.id = u"Haus_de-DE_1"_s;
    kept.word = u"Haus"_s;
    kept.bookLanguage = u"de-DE"_s;
    kept.createdAt = u"2024-05-06T14:03:27.512"_s;
    VocabEntry copy = kept;
    copy.id = u"u1"_s;
    copy.createdAt = u"2024-05-06T14:04:00.000"_s;
    const VocabService vocab = service(backend.url());
    // Both records reach the backend through restore. u1 has the later createdAt, so the merge
    // keeps Haus_de-DE_1.
    QVERIFY(QCoro::waitFor(vocab.restore(copy)).ok());
    QVERIFY(QCoro::waitFor(vocab.restore(kept)).ok());
    QCOMPARE(backend.ids(), (QStringList{kept.id, copy.id}));

    // With the server stopped, the sync can only merge locally, and getAll shows just the kept
    // entry.
    backend.stop();
    QCoro::waitFor(vocab.syncFromServer());
    QCOMPARE(vocab.getAll(), QList<VocabEntry>{kept});

    QVERIFY(backend.start());
    // After the restart, the next sync passes on the merge, so the backend drops u1 and the store
    // holds only the kept key.
    QCoro::waitFor(vocab.syncFromServer());
    QCOMPARE(backend.ids(), QStringList{kept.id});
    QCOMPARE(box().keys().size(), 1);
    QVERIFY(box().containsKey(kept.id));

    // Removing the kept word then leaves nothing on either side, and u1 does not come back from
    // the backend.
    QVERIFY(QCoro::waitFor(vocab.remove(kept.id)).ok());
    QCoro::waitFor(vocab.syncFromServer());
    QCOMPARE(vocab.getAll(), QList<VocabEntry>{});
    QCOMPARE(backend.ids(), QStringList{});
}

QTEST_GUILESS_MAIN(VocabServiceTest)
#include "vocab_service_test.moc"

/*
 * Tests how LibraryService seeds sample books on first run, and how it reads the library back,
 * against a sandboxed "library" store. Some tests seed from the bundled resource manifest. Others
 * build a throwaway AssetFolder on disk and pass its root to the service, so the manifest and
 * content files can be shaped for each case. Seeding records the installed ids under seededIdsKey.
 * The tests check that each manifest book is installed once, that a removed book is not
 * reinstalled, that the older seededV1Key marker is honoured and that a start with nothing to do
 * writes nothing. The read side is checked for ordering, for skipping marker keys and for
 * summaries and covers that agree with the full entries.
 */
#include "services/library/library_service.h"
#include "store/store.h"
#include "tests/support/store_sandbox.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace tavro;
using namespace tavro::test;
using namespace Qt::StringLiterals;

namespace {

// A manifest element that points at a content file of the asset folder built by AssetFolder.
QJsonObject book(const QString &id, const QString &cover = {})
{
    // The content path is relative to the asset root and matches the file writeContent writes for
    // the same id; the title "Title of " plus the id is what duplicateIdIsInstalledOnce checks
    // for.
    QJsonObject element{{u"id"_s, id},
                        {u"title"_s, u"Title of "_s + id},
                        {u"contentAsset"_s, u"assets/sample_books/"_s + id + u".json"_s}};
    // Without a cover the key is left out altogether, so the service sees a book with no
    // coverAsset.
    if (!cover.isEmpty())
        element.insert(u"coverAsset"_s, cover);
    return element;
}

// A sample-book asset folder on disk: a manifest plus one content file per id it is told about.
class AssetFolder {
public:
    // mkpath builds the nested folder so every write below it can open its file; QTemporaryDir
    // deletes the whole tree when the AssetFolder goes.
    AssetFolder() { QDir(dir.path()).mkpath(u"assets/sample_books"_s); }

    QString root() const { return dir.path(); }

    void writeManifest(const QJsonArray &elements)
    {
        write(u"assets/sample_books/manifest.json"_s, QJsonDocument(elements).toJson());
    }
    // The default pages mix a string and the number 2, and missingCoverGivesABookWithoutImage
    // reads the number back as the text "2".
    void writeContent(const QString &id, const QJsonArray &pages = {u"Page one."_s, 2})
    {
        // Both pageTexts and text are written; a content file with only pageTexts is the broken
        // case of the failure test.
        const QJsonObject content{{u"pageTexts"_s, pages}, {u"text"_s, u"Page one. 2"_s}};
        write(u"assets/sample_books/"_s + id + u".json"_s, QJsonDocument(content).toJson());
    }
    void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(QDir(dir.path()).filePath(path));
        // QVERIFY returns only from write, so a file that cannot be opened fails the test without
        // stopping the caller. The bytes reach disk when the QFile closes at the end of this
        // scope.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private:
    QTemporaryDir dir;
};

// A template, so lists of LibraryEntry and of LibraryEntrySummary, each with an id member, both
// give their ids in list order.
template<typename Book>
QStringList idsOf(const QList<Book> &entries)
{
    QStringList ids;
    for (const auto &entry : entries)
        ids.append(entry.id);
    return ids;
}

QStringList seededIds()
{
    // Reads the seeded-ids marker from the library store.
    const Value list = Stores::lookup(u"library"_s).get(LibraryService::seededIdsKey);
    // Accepts the marker either as a text list or as a list of values turned into display strings;
    // a missing key or any other value gives an empty list.
    if (const auto *texts = list.asTextList())
        return *texts;
    QStringList ids;
    if (const auto *values = list.asList())
        for (const auto &v : *values)
            ids.append(v.toDisplayString());
    return ids;
}

// Sizes of the store files: a start that writes nothing leaves them all as they were.
QMap<QString, qint64> storeFileSizes()
{
    QMap<QString, qint64> sizes;
    // Only files directly in the store directory are listed, with no descent into subfolders.
    for (const QFileInfo &info : QDir(Stores::directory()).entryInfoList(QDir::Files))
        sizes.insert(info.fileName(), info.size());
    return sizes;
}

} // namespace

class LibraryServiceTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void freshStoreInstallsTheBundledBooksInManifestOrder();
    void secondStartWritesNothing();
    void removedSampleBookStaysRemoved();
    void sampleInstalledWithoutALanguageGetsTheManifests();
    void v1MarkerCountsTheFourFirstBooksAsInstalled();
    void v1MarkerGetsTheListWrittenEvenWhenNothingIsNew();
    void bookAddedToTheManifestLaterIsInstalledAlone();
    void duplicateIdIsInstalledOnce();
    void missingCoverGivesABookWithoutImage();
    void failureMidwayKeepsSavedBooksButRecordsNothing_data();
    void failureMidwayKeepsSavedBooksButRecordsNothing();
    void getAllListsNewestFirstAndSkipsMarkers();
    void summariesAndCoversAgreeWithTheWholeEntries_data();
    void summariesAndCoversAgreeWithTheWholeEntries();

private:
    // QCoro::waitFor runs an event loop until the seeding coroutine finishes, so each test can
    // check the store right after.
    void seed(const LibraryService &service) { QCoro::waitFor(service.seedSampleBooksIfNeeded()); }
    void put(const QString &key, const Value &value) { QVERIFY(m_stores->put(u"library"_s, key, value)); }

    std::unique_ptr<StoreSandbox> m_stores;
};

void LibraryServiceTest::init()
{
    m_stores = std::make_unique<StoreSandbox>();
    QVERIFY(m_stores->open(u"library"_s));
}

void LibraryServiceTest::cleanup()
{
    m_stores.reset();
}

void LibraryServiceTest::freshStoreInstallsTheBundledBooksInManifestOrder()
{
    // The expected order is read from the same bundled resource the service seeds from.
    QFile manifestFile(u":/assets/sample_books/manifest.json"_s);
    QVERIFY(manifestFile.open(QIODevice::ReadOnly));
    QStringList manifestIds;
    for (const auto &element : QJsonDocument::fromJson(manifestFile.readAll()).array())
        manifestIds.append(element[u"id"_s].toString());
    // At least four books are required, because the v1 tests count the first four as installed and
    // still expect more.
    QVERIFY(manifestIds.size() >= 4);

    LibraryService service;
    seed(service);

    const auto entries = service.getAll();
    QCOMPARE(idsOf(entries), manifestIds);
    QCOMPARE(seededIds(), manifestIds);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Opaque, and no two neighbouring sample covers alike, so the shelf tells them apart.
        QCOMPARE(quint64(entries[i].coverColor) >> 24, quint64(0xFF));
        if (i > 0)
            QVERIFY(entries[i].coverColor != entries[i - 1].coverColor);
        // A sample book's file name is its title with ".pdf" added, whatever its file type.
        QCOMPARE(entries[i].fileName, entries[i].title + u".pdf"_s);
        QVERIFY(!entries[i].pageTexts.isEmpty());
        QVERIFY(!entries[i].text.isEmpty());
    }
    QCOMPARE(entries[0].fileType, u"txt"_s);
    QVERIFY(entries[0].coverImageBase64.has_value());
    // The cover is stored as Base64, and once decoded it starts with the PNG signature.
    QVERIFY(QByteArray::fromBase64(entries[0].coverImageBase64->toLatin1()).startsWith("\x89PNG"));
}

void LibraryServiceTest::secondStartWritesNothing()
{
    LibraryService service;
    seed(service);
    const auto before = service.getAll();
    const auto sizes = storeFileSizes();

    // The same service seeds again with every id already recorded.
    seed(service);

    QCOMPARE(service.getAll(), before);
    // Equal file sizes are taken as the sign that the second start wrote nothing.
    QCOMPARE(storeFileSizes(), sizes);
}

void LibraryServiceTest::removedSampleBookStaysRemoved()
{
    LibraryService service;
    seed(service);
    // remove is a coroutine whose result reports success through ok().
    QVERIFY(QCoro::waitFor(service.remove(u"sample_romeo_juliet"_s)).ok());

    seed(service);

    QVERIFY(!idsOf(service.getAll()).contains(u"sample_romeo_juliet"_s));
    // The id stays in the seeded list after removal, so the next seed does not install it again.
    QVERIFY(seededIds().contains(u"sample_romeo_juliet"_s));
}

// Installed by a version that kept no language: the manifest's is added once, a language the
// reader chose since is kept.
void LibraryServiceTest::sampleInstalledWithoutALanguageGetsTheManifests()
{
    AssetFolder assets;
    QJsonObject french = book(u"s1"_s), chosen = book(u"s2"_s);
    // The manifest gives the bare language "fr", and the stored entry ends up with the locale
    // "fr-FR".
    french.insert(u"language"_s, u"fr"_s);
    chosen.insert(u"language"_s, u"fr"_s);
    assets.writeManifest({french, chosen});
    LibraryEntry older, changed;
    older.id = u"s1"_s;
    changed.id = u"s2"_s;
    changed.language = u"it-IT"_s;
    // s1 is stored with no language and s2 with one the reader chose; both are already in the
    // seeded list, so neither is installed anew.
    put(u"s1"_s, older.toMap());
    put(u"s2"_s, changed.toMap());
    put(LibraryService::seededIdsKey, QStringList{u"s1"_s, u"s2"_s});

    const LibraryService service(assets.root());
    seed(service);
    QCOMPARE(service.get(u"s1"_s)->language, std::optional<QString>(u"fr-FR"_s));
    QCOMPARE(service.get(u"s2"_s)->language, std::optional<QString>(u"it-IT"_s));
    // Once the language has been added, a further seed finds nothing to change and writes nothing.
    const auto sizes = storeFileSizes();
    seed(service);
    QCOMPARE(storeFileSizes(), sizes);
}

void LibraryServiceTest::v1MarkerCountsTheFourFirstBooksAsInstalled()
{
    // Only the older true marker is set, with no seeded-ids list.
    put(LibraryService::seededV1Key, true);
    LibraryService service;
    seed(service);

    const QStringList installed = idsOf(service.getAll());
    // The four v1 ids are taken as installed, so none of them is added to the library.
    for (const auto &id : LibraryService::v1SampleIds())
        QVERIFY2(!installed.contains(id), qPrintable(id));
    QVERIFY(!installed.isEmpty()); // the bundle has books beyond the first four
    // The written list holds the v1 ids as well as the books installed now.
    for (const auto &id : LibraryService::v1SampleIds() + installed)
        QVERIFY2(seededIds().contains(id), qPrintable(id));
}

void LibraryServiceTest::v1MarkerGetsTheListWrittenEvenWhenNothingIsNew()
{
    AssetFolder assets;
    QJsonArray manifest;
    // The manifest holds only the v1 books, so nothing is new for a v1 install.
    for (const auto &id : LibraryService::v1SampleIds()) {
        manifest.append(book(id));
        assets.writeContent(id);
    }
    assets.writeManifest(manifest);
    put(LibraryService::seededV1Key, true);

    LibraryService service(assets.root());
    seed(service);

    QVERIFY(service.getAll().isEmpty());
    // The v1 marker is still turned into the seeded-ids list, in manifest order.
    QCOMPARE(seededIds(), LibraryService::v1SampleIds());
}

void LibraryServiceTest::bookAddedToTheManifestLaterIsInstalledAlone()
{
    AssetFolder assets;
    assets.writeContent(u"a"_s);
    assets.writeContent(u"b"_s);
    assets.writeManifest({book(u"a"_s)});
    LibraryService service(assets.root());
    seed(service);
    // The import time of a is kept to show that the second seed leaves a untouched.
    const QString firstImport = service.getAll().first().importedAt;

    assets.writeManifest({book(u"a"_s), book(u"b"_s)});
    // The manifest now lists b as well, and only b is missing from the seeded list.
    seed(service);

    QList<LibraryEntry> entries = service.getAll();
    // getAll orders by import time, which two quick installs may share, so the entries are sorted
    // by id before comparing.
    std::sort(entries.begin(), entries.end(), [](auto &x, auto &y) { return x.id < y.id; });
    QCOMPARE(idsOf(entries), (QStringList{u"a"_s, u"b"_s}));
    QCOMPARE(entries[0].importedAt, firstImport); // a was not written again
    // Coloured for its place in the manifest, not as the first book of its installation.
    QVERIFY(entries[1].coverColor != entries[0].coverColor);
    QCOMPARE(seededIds(), (QStringList{u"a"_s, u"b"_s}));
}

void LibraryServiceTest::duplicateIdIsInstalledOnce()
{
    AssetFolder assets;
    assets.writeContent(u"a"_s);
    QJsonObject second = book(u"a"_s);
    second.insert(u"title"_s, u"Second occurrence"_s);
    // Two manifest elements share the id "a", and the second has another title.
    assets.writeManifest({book(u"a"_s), second});

    LibraryService service(assets.root());
    seed(service);

    const auto entries = service.getAll();
    QCOMPARE(entries.size(), 1);
    // The first occurrence wins, and its title is the one stored.
    QCOMPARE(entries[0].title, u"Title of a"_s);
    QCOMPARE(seededIds(), QStringList{u"a"_s});
}

void LibraryServiceTest::missingCoverGivesABookWithoutImage()
{
    AssetFolder assets;
    assets.writeContent(u"a"_s);
    assets.writeContent(u"b"_s);
    assets.write(u"assets/b.png"_s, "image bytes");
    // a points at a cover file that does not exist, b at one that does.
    assets.writeManifest({book(u"a"_s, u"assets/missing.png"_s), book(u"b"_s, u"assets/b.png"_s)});

    LibraryService service(assets.root());
    seed(service);

    const auto entries = service.getAll();
    QCOMPARE(idsOf(entries), (QStringList{u"a"_s, u"b"_s}));
    // A cover that cannot be read leaves the book installed, with no image.
    QVERIFY(!entries[0].coverImageBase64);
    QCOMPARE(quint64(entries[0].coverColor) >> 24, quint64(0xFF)); // an opaque colour in place of the image
    QCOMPARE(entries[0].pageTexts, (QStringList{u"Page one."_s, u"2"_s}));
    // The cover bytes are Base64-encoded as they are, even though they are no real image.
    QCOMPARE(entries[1].coverImageBase64, QString::fromLatin1(QByteArray("image bytes").toBase64()));
}

void LibraryServiceTest::failureMidwayKeepsSavedBooksButRecordsNothing_data()
{
    QTest::addColumn<QJsonValue>("badElement");
    // Each row puts a different bad element between two good books; "missing" has no content file,
    // and "broken" has content with no text.
    QTest::addRow("element is no object") << QJsonValue(u"b"_s);
    QTest::addRow("no id") << QJsonValue(QJsonObject{{u"title"_s, u"t"_s}, {u"contentAsset"_s, u"x"_s}});
    QTest::addRow("no title") << QJsonValue(QJsonObject{{u"id"_s, u"b"_s}, {u"contentAsset"_s, u"x"_s}});
    QTest::addRow("content file missing") << QJsonValue(book(u"missing"_s));
    QTest::addRow("content without text") << QJsonValue(book(u"broken"_s));
}

void LibraryServiceTest::failureMidwayKeepsSavedBooksButRecordsNothing()
{
    QFETCH(QJsonValue, badElement);
    AssetFolder assets;
    assets.writeContent(u"a"_s);
    assets.writeContent(u"c"_s);
    assets.write(u"assets/sample_books/broken.json"_s, R"({"pageTexts": []})");
    // The bad element sits second, so a comes before it and c after it.
    assets.writeManifest({book(u"a"_s), badElement, book(u"c"_s)});

    LibraryService service(assets.root());
    seed(service);

    // a, saved before the failure, stays, while seeding stops at the bad element, so c is never
    // installed.
    QCOMPARE(idsOf(service.getAll()), QStringList{u"a"_s});
    // No seeded-ids list is written, so no book is recorded as seeded.
    QVERIFY(!Stores::lookup(u"library"_s).containsKey(LibraryService::seededIdsKey));
}

void LibraryServiceTest::getAllListsNewestFirstAndSkipsMarkers()
{
    // Marker keys and records of several shapes share the store.
    put(LibraryService::seededIdsKey, QStringList{u"x"_s});
    put(LibraryService::seededV1Key, true);
    put(u"old"_s, ValueMap{{u"id"_s, u"old"_s}, {u"importedAt"_s, u"2024-01-01T10:00:00.000"_s}});
    put(u"undated"_s, ValueMap{{u"id"_s, u"undated"_s}});
    put(u"new"_s, ValueMap{{u"id"_s, u"new"_s}, {u"importedAt"_s, u"2025-06-01T09:00:00.000"_s}});
    put(u"unreadable"_s, ValueMap{{u"id"_s, 7}});

    // The newest import comes first, and a record with no import time follows the dated ones.
    // Marker keys and the record whose id is a number are left out, and getSummaries keeps the
    // same order.
    QCOMPARE(idsOf(LibraryService().getAll()), (QStringList{u"new"_s, u"old"_s, u"undated"_s}));
    QCOMPARE(idsOf(LibraryService().getSummaries()), (QStringList{u"new"_s, u"old"_s, u"undated"_s}));
}

void LibraryServiceTest::summariesAndCoversAgreeWithTheWholeEntries_data()
{
    // A store just opened holds its records undecoded; the shelf reads a few fields of them.
    // Records written or read in this run are decoded already and are cut down instead.
    QTest::addColumn<bool>("reopen");
    // true closes every store and reopens library before reading; false reads records this run has
    // just written.
    QTest::addRow("records not read since the store was opened") << true;
    QTest::addRow("records decoded in this run") << false;
}

void LibraryServiceTest::summariesAndCoversAgreeWithTheWholeEntries()
{
    QFETCH(bool, reopen);
    LibraryService service;
    seed(service);
    LibraryEntry odd;
    odd.id = u"odd"_s;
    // A non-ASCII author, a cover that is not Base64 and an extra key that is not text check that
    // the summary path reads the same fields as the full decode.
    odd.author = u"Anna Łęcka"_s;
    odd.pages = 3;
    odd.coverColor = 0xFF123456;
    odd.coverImageBase64 = u"not Base64 at all"_s;
    ValueMap oddMap = odd.toMap();
    oddMap.insert(Value(7), u"a key of another kind"_s);
    put(odd.id, oddMap);
    if (reopen) {
        // closeAll followed by open gives a store whose records have not been read yet.
        Stores::closeAll();
        QVERIFY(m_stores->open(u"library"_s));
    }

    // Summaries and covers first: reading the whole entries decodes the records.
    const auto summaries = service.getSummaries();
    QList<std::optional<QString>> covers;
    for (const auto &summary : summaries)
        covers.append(service.coverImageBase64(summary.id));
    const auto entries = service.getAll();

    QCOMPARE(idsOf(summaries), idsOf(entries));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const LibraryEntry &entry = entries[i];
        // A summary must equal these six fields of the full entry, in this order.
        const LibraryEntrySummary whole{entry.id, entry.title, entry.author, entry.pages, entry.importedAt, entry.coverColor};
        QCOMPARE(summaries[i], whole);
        QCOMPARE(covers[i], entry.coverImageBase64);
    }
    QVERIFY(covers.count(std::nullopt) > 0); // the bundle has books without a cover too
    // An id that is not in the store has no cover.
    QVERIFY(!service.coverImageBase64(u"absent"_s));
}

QTEST_GUILESS_MAIN(LibraryServiceTest)
#include "library_service_test.moc"

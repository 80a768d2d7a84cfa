/*
 * Drives the vocabulary tab of one running TavroApplication against a silent test backend and
 * checks the list, search, delete, undo and CSV export. Before each test the vocab store is
 * emptied; startWith then writes the test's words into it and rebuilds the tab by leaving and
 * re-entering it. The application, its data folder and the server's request log carry over from
 * test to test, so request checks count only what came after a saved mark. Export tests point the
 * save dialog at a fresh temporary folder and drive it with keys and clicks, including the prompt
 * that appears when the file already exists.
 */
#include "models/vocab_entry.h"
#include "screens/vocab_screen/vocabulary_model.h"
#include "tests/app/screens/gui_test_main.h"
#include "tests/app/screens/gui_test_support.h"
#include "tests/support/csv_reader.h"
#include "tests/support/test_http_server.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <nlohmann/json.hpp>

using namespace tavro;
using namespace tavro::test;
using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(TavroThemePlugin)
Q_IMPORT_QML_PLUGIN(TavroSheetsPlugin)
Q_IMPORT_QML_PLUGIN(TavroScreensPlugin)

namespace {

// Every word built here has de-DE as book language and English as native language; the export
// checks rely on both.
VocabEntry word(const QString &id, const QString &text, const QString &meaning, const QString &title,
                const QString &context, const QString &createdAt)
{
    VocabEntry e;
    e.id = id;
    e.word = text;
    e.meaning = meaning;
    e.sourceTitle = title;
    e.context = context;
    e.bookLanguage = u"de-DE"_s;
    e.nativeLanguage = u"English"_s;
    e.createdAt = createdAt;
    return e;
}

// Newest first: Katze, Haus, laufen.
const QList<VocabEntry> threeWords{
    word(u"w1"_s, u"laufen"_s, u"to run"_s, u"Emil und die Detektive"_s, u"Sie laufen zum HUND."_s,
         u"2025-01-01T10:00:00.000"_s),
    word(u"w2"_s, u"Haus"_s, u"house, home"_s, u"Der Hund von Baskerville"_s, u"Das Haus ist alt."_s,
         u"2025-01-02T10:00:00.000"_s),
    word(u"w3"_s, u"Katze"_s, u"cat"_s, QString(), u"Die Katze schläft."_s, u"2025-01-03T10:00:00.000"_s),
};

} // namespace

// One application and one backend serve all tests; init() empties the vocab store, but the server
// keeps every request from earlier tests.
class VocabScreenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs before every test.
    void init();
    void cleanupTestCase();

    void countLineWording_data();
    void countLineWording();
    void searchMatchesWordMeaningAndTitleInAnyCase_data();
    void searchMatchesWordMeaningAndTitleInAnyCase();
    void listShowsTilesAndClearRestoresIt();
    void emptyViews();
    void swipeDeleteReachesTheBackend();
    void deleteKeyAndDeleteActionRemoveTheWord();
    void deletedWordComesBackWithUndo_data();
    void deletedWordComesBackWithUndo();
    void exportWritesEveryWordThroughTheSaveDialog();
    void exportTakesTheNameAsTyped_data();
    void exportTakesTheNameAsTyped();
    void exportReplacesAFileOnlyWhenAsked();
    void keepingTheFileLeadsBackToTheDialog();
    void saveIsEnabledOnceANameIsTyped();

private:
    // Writes the words to the store and then rebuilds the tab, so the screen reads them afresh.
    void startWith(const QList<VocabEntry> &saved);
    void showVocabularyTab();
    QQuickItem *item(const QString &name) const { return itemIn(*m_app, name); }
    // Unlike item(), only a visible item of that name is returned.
    QQuickItem *shown(const QString &name) const { return findVisibleItem(m_app->window()->contentItem(), name); }
    // Empty when the item doesn't exist yet, so QTRY_COMPARE can poll before it appears.
    QString text(const QString &name) const { return item(name) ? item(name)->property("text").toString() : QString(); }
    QAbstractItemModel *words() const
    {
        // Null until the vocabulary tab has been built.
        return m_app->window()->findChild<QAbstractItemModel *>(u"vocabularyModel"_s);
    }
    QStringList shownWords() const;
    void typeSearch(const QString &text);

    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<TavroApplication> m_app;
};

void VocabScreenTest::initTestCase()
{
    TavroApplication::prepareInterface();
    m_data = std::make_unique<QTemporaryDir>();
    startSilentBackend(m_server);
    startProgram(m_app, m_data->path());
}

void VocabScreenTest::init()
{
    clearStore(u"vocab"_s);
}

void VocabScreenTest::cleanupTestCase()
{
    m_app.reset();
    Stores::closeAll();
}

void VocabScreenTest::startWith(const QList<VocabEntry> &saved)
{
    // A failing QVERIFY here returns from this helper only; the test is marked failed all the
    // same.
    for (const VocabEntry &entry : saved)
        QVERIFY(putRecord(u"vocab"_s, entry.id, entry.toMap()));
    showVocabularyTab();
}

void VocabScreenTest::showVocabularyTab()
{
    // As a screen reader changes tabs; the tab is built afresh from the store each time.
    pressAccessibly(item(u"navLibrary"_s), u"Library"_s);
    // Leaving first destroys the vocabulary screen, which is waited for, so the next press builds
    // it from the current store.
    QTRY_VERIFY(!item(u"vocabScreen"_s));
    pressAccessibly(item(u"navVocabulary"_s), u"Vocabulary"_s);
    QTRY_VERIFY(item(u"vocabScreen"_s));
    QVERIFY(words());
}

QStringList VocabScreenTest::shownWords() const
{
    QStringList list;
    // The role number is looked up by its name "word".
    const int role = words()->roleNames().key("word");
    for (int row = 0; row < words()->rowCount(); ++row)
        list.append(words()->index(row, 0).data(role).toString());
    return list;
}

void VocabScreenTest::typeSearch(const QString &text)
{
    QQuickItem *field = item(u"searchField"_s);
    field->forceActiveFocus();
    QTRY_VERIFY(field->hasActiveFocus());
    for (const QChar c : text)
        QTest::keyClick(m_app->window(), c.toLatin1());
}

void VocabScreenTest::countLineWording_data()
{
    QTest::addColumn<int>("saved");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("line");
    // Only the first three words start with "Tisch", so a search for "tisch" finds three in any
    // case.
    QTest::addRow("3 of 12") << 12 << u"tisch"_s << u"3 of 12 words"_s;
    // With an empty search nothing is typed and all twelve are counted.
    QTest::addRow("12 of 12") << 12 << QString() << u"12 of 12 words"_s;
    // With a count of one, the line uses the singular "word".
    QTest::addRow("0 of 1") << 1 << u"xyz"_s << u"0 of 1 word"_s;
}

void VocabScreenTest::countLineWording()
{
    QFETCH(int, saved);
    QFETCH(QString, search);
    QFETCH(QString, line);
    QList<VocabEntry> entries;
    for (int i = 0; i < saved; ++i) {
        const QString text = i < 3 ? u"Tisch%1"_s.arg(i) : u"Stuhl%1"_s.arg(i);
        // Seconds are padded to two digits, so for example i = 5 gives ":05" and every timestamp
        // is distinct.
        entries.append(word(u"id%1"_s.arg(i), text, u"m"_s, {}, {}, u"2025-01-01T10:00:%1.000"_s.arg(i, 2, 10, QChar(u'0'))));
    }
    startWith(entries);
    typeSearch(search);
    QTRY_COMPARE(text(u"countLine"_s), line);
    // The line's accessible name is the same as its text.
    QCOMPARE(accessibleName(item(u"countLine"_s)), line);
}

void VocabScreenTest::searchMatchesWordMeaningAndTitleInAnyCase_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("found");
    // The search ignores case: the word "Katze" is found by "KATZE".
    QTest::addRow("word") << u"KATZE"_s << QStringList{u"Katze"_s};
    QTest::addRow("meaning") << u"HOME"_s << QStringList{u"Haus"_s};
    QTest::addRow("book title") << u"DETEKTIVE"_s << QStringList{u"laufen"_s};
    QTest::addRow("context is not searched") << u"HUND"_s << QStringList{u"Haus"_s}; // its title, not laufen's context
    // The meaning "house, home" has a comma right after "house", so "house " with its trailing
    // space matches nothing: the search text is not trimmed.
    QTest::addRow("spaces are kept") << u"house "_s << QStringList{};
}

void VocabScreenTest::searchMatchesWordMeaningAndTitleInAnyCase()
{
    QFETCH(QString, search);
    QFETCH(QStringList, found);
    startWith(threeWords);
    typeSearch(search);
    // Once the model's searchText equals the typed text, every keystroke has arrived and the list
    // can be read.
    QTRY_COMPARE(words()->property("searchText").toString(), search);
    QCOMPARE(shownWords(), found);
}

void VocabScreenTest::listShowsTilesAndClearRestoresIt()
{
    startWith(threeWords);
    // Newest first, ordered by createdAt.
    QCOMPARE(shownWords(), (QStringList{u"Katze"_s, u"Haus"_s, u"laufen"_s}));
    // Tiles are named vocabTile_ followed by the word's id and may appear only after the model
    // fills, hence QTRY_VERIFY.
    QTRY_VERIFY(item(u"vocabTile_w2"_s));
    QQuickItem *tile = item(u"vocabTile_w2"_s);
    QCOMPARE(accessibleName(tile), u"Haus"_s);
    QCOMPARE(findItem(tile, u"tileLanguage"_s)->property("text").toString(), u"de-DE"_s);
    QCOMPARE(findItem(tile, u"tileMeaning"_s)->property("text").toString(), u"house, home"_s);
    QCOMPARE(findItem(tile, u"tileSource"_s)->property("text").toString(), u"From: Der Hund von Baskerville"_s);
    QVERIFY(!findItem(item(u"vocabTile_w3"_s), u"tileSource"_s)->isVisible()); // no title, no line
    QCOMPARE(text(u"countLine"_s), u"3 of 3 words"_s);

    // Screenshots in both themes, ending on Dark for the later tests.
    m_app->displaySettings()->setThemeMode(DisplaySettingsService::ThemeMode::Light);
    saveScreenshot(*m_app, u"vocabulary-light.png"_s);
    m_app->displaySettings()->setThemeMode(DisplaySettingsService::ThemeMode::Dark);
    saveScreenshot(*m_app, u"vocabulary-dark.png"_s);

    // The clear button is hidden while the search is empty.
    QVERIFY(!item(u"clearSearchButton"_s)->isVisible());
    typeSearch(u"haus"_s);
    QTRY_COMPARE(shownWords(), QStringList{u"Haus"_s});
    QCOMPARE(text(u"countLine"_s), u"1 of 3 words"_s);
    pressAccessibly(item(u"clearSearchButton"_s), u"Clear search"_s);
    QTRY_COMPARE(shownWords().size(), 3);
    QCOMPARE(text(u"searchField"_s), QString());
    QVERIFY(!item(u"clearSearchButton"_s)->isVisible());
    QCOMPARE(accessibleName(item(u"searchField"_s)), u"Search words"_s);
}

void VocabScreenTest::emptyViews()
{
    // With no words in the store, the empty state replaces the export button and the count line.
    startWith({});
    QVERIFY(item(u"emptyVocab"_s)->isVisible());
    QVERIFY(!item(u"exportButton"_s)->isVisible());
    QVERIFY(!item(u"countLine"_s)->isVisible());
    QCOMPARE(accessibleName(item(u"emptyTitle"_s)), u"No saved words yet"_s);
    QCOMPARE(accessibleName(item(u"emptyHelp"_s)), u"Tap the bookmark icon in a word definition to save it here."_s);

    // The store isn't cleared between the two calls, and the first wrote nothing, so exactly one
    // word is saved.
    startWith({threeWords.first()});
    typeSearch(u"nichts"_s);
    QTRY_VERIFY(item(u"emptyVocab"_s)->isVisible());
    QCOMPARE(text(u"countLine"_s), u"0 of 1 word"_s);
    // The empty state has its own title and help text when nothing matches the search.
    QCOMPARE(text(u"emptyTitle"_s), u"No matches"_s);
    QCOMPARE(text(u"emptyHelp"_s), u"Try a different search term."_s);
}

void VocabScreenTest::swipeDeleteReachesTheBackend()
{
    startWith(threeWords);
    QTRY_VERIFY(item(u"vocabTile_w2"_s));
    QQuickItem *tile = item(u"vocabTile_w2"_s);
    // Pressed on the word, away from the delete button at the end.
    const QPoint middle = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint();
    // A swipe covers 45% of the tile's width.
    const int reach = int(tile->width() * 0.45);
    // Press in the middle, 15 equal moves 16 ms apart, and release at the full reach.
    const auto swipe = [&](int direction) {
        QTest::mousePress(m_app->window(), Qt::LeftButton, {}, middle);
        for (int step = 1; step <= 15; ++step)
            QTest::mouseMove(m_app->window(), middle + QPoint(direction * step * reach / 15, 0), 16);
        QTest::mouseRelease(m_app->window(), Qt::LeftButton, {}, middle + QPoint(direction * reach, 0), 16);
    };

    // Towards the end edge: nothing. The drag handler lets go on the release, and a removal
    // would have been asked for right then.
    QObject *handler = findItem(tile, u"tileFace"_s)->findChild<QObject *>(u"swipeHandler"_s);
    QVERIFY(handler);
    swipe(+1);
    // The handler has let go, and all three words are still there.
    QTRY_VERIFY(!handler->property("active").toBool());
    QCOMPARE(shownWords().size(), 3);

    swipe(-1); // from the end edge towards the start: gone at once, then deleted at the backend
    QTRY_COMPARE(shownWords(), (QStringList{u"Katze"_s, u"laufen"_s}));
    // Removed from the store as well as from the list.
    QTRY_VERIFY(!Stores::lookup(u"vocab"_s).containsKey(u"w2"_s));
    // The backend receives a DELETE for that id.
    QTRY_VERIFY(std::any_of(m_server->requests().begin(), m_server->requests().end(), [](const RecordedRequest &r) {
        return r.method == "DELETE" && r.path == "/api/vocab/w2";
    }));
    QTRY_COMPARE(text(u"countLine"_s), u"2 of 2 words"_s);
}

void VocabScreenTest::deleteKeyAndDeleteActionRemoveTheWord()
{
    startWith(threeWords);
    QQuickItem *list = item(u"vocabList"_s);
    list->forceActiveFocus();
    QTRY_VERIFY(list->hasActiveFocus());
    QTest::keyClick(m_app->window(), Qt::Key_Down); // from Katze to Haus
    // Delete removes the word at the list's current index.
    QTest::keyClick(m_app->window(), Qt::Key_Delete);
    QTRY_COMPARE(shownWords(), (QStringList{u"Katze"_s, u"laufen"_s}));

    QTRY_VERIFY(item(u"vocabTile_w1"_s));
    // The delete button's accessible name includes the word.
    pressAccessibly(findItem(item(u"vocabTile_w1"_s), u"deleteWordButton"_s), u"Delete laufen"_s);
    QTRY_COMPARE(shownWords(), QStringList{u"Katze"_s});
    QTRY_VERIFY(!Stores::lookup(u"vocab"_s).containsKey(u"w1"_s));
    // The other word stays in the store.
    QVERIFY(Stores::lookup(u"vocab"_s).containsKey(u"w3"_s));
}

void VocabScreenTest::deletedWordComesBackWithUndo_data()
{
    QTest::addColumn<bool>("byButton"); // otherwise Ctrl+Z
    QTest::addRow("notice's Undo button") << true;
    QTest::addRow("Ctrl+Z") << false;
}

void VocabScreenTest::deletedWordComesBackWithUndo()
{
    QFETCH(bool, byButton);
    // The log already holds earlier tests' requests; only those after this count are looked at
    // below.
    const qsizetype earlier = m_server->requests().size();
    startWith(threeWords);
    QQuickItem *list = item(u"vocabList"_s);
    list->forceActiveFocus();
    QTRY_VERIFY(list->hasActiveFocus());
    QTest::keyClick(m_app->window(), Qt::Key_Down); // from Katze to Haus
    QTest::keyClick(m_app->window(), Qt::Key_Delete);
    QTRY_COMPARE(shownWords(), (QStringList{u"Katze"_s, u"laufen"_s}));
    // The notice wraps the word in curly quotes.
    QTRY_COMPARE(text(u"noticeText"_s), u"\u201CHaus\u201D deleted."_s);

    if (byButton)
        pressAccessibly(item(u"noticeAction"_s), u"Undo"_s);
    else
        QTest::keyClick(m_app->window(), Qt::Key_Z, Qt::ControlModifier);

    QTRY_COMPARE(shownWords(), (QStringList{u"Katze"_s, u"Haus"_s, u"laufen"_s}));
    QTRY_VERIFY(Stores::lookup(u"vocab"_s).containsKey(u"w2"_s));
    // The restored record equals the original entry, field for field.
    const auto restored = VocabEntry::fromMap(*Stores::lookup(u"vocab"_s).get(u"w2"_s).asMap());
    QCOMPARE(restored.value(), threeWords.at(1));
    // The backend hears the removal first, then gets the word back under the same id and date.
    QTRY_VERIFY(std::any_of(m_server->requests().begin(), m_server->requests().end(),
                            [](const RecordedRequest &r) { return r.method == "POST"; }));
    QStringList order; // earlier tests' removals may still arrive
    for (const RecordedRequest &request : m_server->requests().mid(earlier)) {
        // Only POSTs and requests on w2 are kept, and the last two of them must be the removal
        // followed by the re-creation.
        if (request.method == "POST" || request.path.endsWith("w2"))
            order.append(QString::fromUtf8(request.method + ' ' + request.path));
    }
    QCOMPARE(order.mid(order.size() - 2), (QStringList{u"DELETE /api/vocab/w2"_s, u"POST /api/vocab"_s}));
    // The POST's body carries the old id and the old createdAt.
    const auto body = nlohmann::json::parse(m_server->requests().last().body.toStdString());
    QCOMPARE(body["id"].get<std::string>(), std::string("w2"));
    QCOMPARE(body["createdAt"].get<std::string>(), std::string("2025-01-02T10:00:00.000"));
}

void VocabScreenTest::exportWritesEveryWordThroughTheSaveDialog()
{
    QList<VocabEntry> saved = threeWords;
    // The fourth word tests CSV escaping: a leading "=", quotes, a comma, a line break and
    // Cyrillic text.
    saved.append(word(u"w4"_s, u"=1+1"_s, u"\"quoted\", with comma\nand a line break"_s, u"Война и мир"_s,
                      u"Он сказал: «Да»."_s, u"2025-01-04T10:00:00.000"_s));
    startWith(saved);
    typeSearch(u"katze"_s); // the export takes every word, not only the ones shown

    QTemporaryDir target;
    // The save dialog opens in the temporary folder.
    item(u"exportChooser"_s)->setProperty("folder", QUrl::fromLocalFile(target.path()));
    pressAccessibly(item(u"exportButton"_s), u"Export CSV"_s);

    // The dialog proposes the name; the user saves.
    QTRY_VERIFY(item(u"fileNameTextField"_s) && item(u"fileNameTextField"_s)->isVisible());
    QTRY_COMPARE(text(u"fileNameTextField"_s), u"tavro-vocabulary.csv"_s);
    // The confirming button may be labelled Save or Open.
    clickItem(findButton(m_app->window()->contentItem(), {u"Save"_s, u"Open"_s}));

    const QString path = QDir(target.path()).filePath(u"tavro-vocabulary.csv"_s);
    QTRY_VERIFY(QFile::exists(path));
    QTRY_COMPARE(text(u"noticeText"_s), u"Exported 4 words to tavro-vocabulary.csv."_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // readCsv gives no value when the text isn't valid CSV.
    const auto records = readCsv(QString::fromUtf8(file.readAll()));
    QVERIFY(records);
    // A header row and four word rows.
    QCOMPARE(records->size(), 5);
    // The columns are word, meaning, context, book language, native language, source title and
    // createdAt; the word starting with "=" is written with a leading apostrophe, and the quotes,
    // comma and line break come back unchanged.
    QCOMPARE(records->at(1), (QStringList{u"'=1+1"_s, u"\"quoted\", with comma\nand a line break"_s,
                                          u"Он сказал: «Да»."_s, u"de-DE"_s, u"English"_s, u"Война и мир"_s,
                                          u"2025-01-04T10:00:00.000"_s}));
    QStringList order;
    for (qsizetype row = 1; row < records->size(); ++row)
        order.append(records->at(row).first());
    // The export keeps the newest-first order, so the fourth word comes first.
    QCOMPARE(order, (QStringList{u"'=1+1"_s, u"Katze"_s, u"Haus"_s, u"laufen"_s}));
}

void VocabScreenTest::exportTakesTheNameAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written"); // inside the dialog's folder
    QTest::addRow("name with .csv") << u"mywords.csv"_s << u"mywords.csv"_s;
    QTest::addRow(".csv added") << u"mywords"_s << u"mywords.csv"_s;
    // The extension check ignores case, so ".CSV" gets no second extension.
    QTest::addRow("other letter case kept") << u"Wörter.CSV"_s << u"Wörter.CSV"_s;
    // A slash in the name writes into the sub folder created below.
    QTest::addRow("into a folder") << u"sub/mywords"_s << u"sub/mywords.csv"_s;
}

void VocabScreenTest::exportTakesTheNameAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    startWith(threeWords);
    QTemporaryDir target;
    // The folder has to exist before the dialog can write into it.
    QVERIFY(QDir(target.path()).mkdir(u"sub"_s));
    item(u"exportChooser"_s)->setProperty("folder", QUrl::fromLocalFile(target.path()));
    pressAccessibly(item(u"exportButton"_s), u"Export CSV"_s);

    QTRY_VERIFY(shown(u"fileNameTextField"_s));
    QQuickItem *field = shown(u"fileNameTextField"_s);
    field->forceActiveFocus();
    QTRY_VERIFY(field->hasActiveFocus());
    // Select all and then Backspace clear the proposed name.
    QTest::keySequence(m_app->window(), QKeySequence::SelectAll);
    QTest::keyClick(m_app->window(), Qt::Key_Backspace);
    for (const QChar c : typed) { // as a keyboard layout delivers them, "ö" and "/" included
        // Key_unknown carrying only text sends each character as a keyboard layout would, which
        // keyClick with a char cannot do for "ö".
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(m_app->window(), &press);
    }
    QCOMPARE(field->property("text").toString(), typed);
    clickItem(findButton(m_app->window()->contentItem(), {u"Save"_s}));

    const QString path = QDir(target.path()).filePath(written);
    QTRY_VERIFY2(QFile::exists(path), qPrintable(text(u"noticeText"_s)));
    // The notice names only the file, not its folder.
    QTRY_COMPARE(text(u"noticeText"_s), u"Exported 3 words to %1."_s.arg(QFileInfo(path).fileName()));
}

void VocabScreenTest::exportReplacesAFileOnlyWhenAsked()
{
    startWith(threeWords);
    QTemporaryDir target;
    const QString path = QDir(target.path()).filePath(u"tavro-vocabulary.csv"_s);
    QFile old(path);
    // A file already holding the four bytes "kept" sits where the export would go.
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("kept") == 4);
    old.close();
    item(u"exportChooser"_s)->setProperty("folder", QUrl::fromLocalFile(target.path()));
    // Opens the export, waits for the proposed name, saves, and waits for the prompt asking to
    // replace that file.
    const auto saveProposedName = [this] {
        pressAccessibly(item(u"exportButton"_s), u"Export CSV"_s);
        QTRY_VERIFY(shown(u"fileNameTextField"_s));
        QTRY_COMPARE(shown(u"fileNameTextField"_s)->property("text").toString(), u"tavro-vocabulary.csv"_s);
        clickItem(findButton(m_app->window()->contentItem(), {u"Save"_s}));
        QTRY_VERIFY(shown(u"replaceFileText"_s));
        QVERIFY(shown(u"replaceFileText"_s)->property("text").toString().contains(u"tavro-vocabulary.csv"_s));
    };
    // Empty when the file can't be opened.
    const auto contents = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    saveProposedName();
    // Keeping the file leads back to the save dialog, and nothing was written meanwhile.
    pressAccessibly(shown(u"keepFileButton"_s), u"Keep it"_s);
    QTRY_VERIFY(!shown(u"replaceFileText"_s));
    QTRY_VERIFY(shown(u"fileNameTextField"_s));
    QCOMPARE(contents(), QByteArray("kept"));

    // The dialog is still in the same folder, so Save asks again.
    clickItem(findButton(m_app->window()->contentItem(), {u"Save"_s}));
    QTRY_VERIFY(shown(u"replaceFileText"_s));
    pressAccessibly(shown(u"replaceFileButton"_s), u"Replace"_s);
    QTRY_COMPARE(text(u"noticeText"_s), u"Exported 3 words to tavro-vocabulary.csv."_s);
    // After Replace, the old bytes are gone and the words are written.
    QVERIFY(contents().contains("Katze"));
}

// The name is typed on the keyboard; the file of that name is kept, and the dialog comes back with
// the name in it for another try.
void VocabScreenTest::keepingTheFileLeadsBackToTheDialog()
{
    startWith(threeWords);
    QTemporaryDir target;
    const QString path = QDir(target.path()).filePath(u"mywords.csv"_s);
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("kept") == 4);
    old.close();
    item(u"exportChooser"_s)->setProperty("folder", QUrl::fromLocalFile(target.path()));
    pressAccessibly(item(u"exportButton"_s), u"Export CSV"_s);
    QTRY_VERIFY(shown(u"fileNameTextField"_s));
    QQuickItem *field = shown(u"fileNameTextField"_s);
    field->forceActiveFocus();
    QTRY_VERIFY(field->hasActiveFocus());
    QTest::keySequence(m_app->window(), QKeySequence::SelectAll);
    QTest::keyClick(m_app->window(), Qt::Key_Backspace);
    for (const char c : QByteArrayView("mywords"))
        QTest::keyClick(m_app->window(), c);
    QCOMPARE(field->property("text").toString(), u"mywords"_s);
    clickItem(findButton(m_app->window()->contentItem(), {u"Save"_s}));
    QTRY_VERIFY(shown(u"replaceFileText"_s));

    pressAccessibly(shown(u"keepFileButton"_s), u"Keep it"_s);
    QTRY_VERIFY(!shown(u"replaceFileText"_s));
    QTRY_VERIFY(shown(u"fileNameTextField"_s));
    // After Keep it, the name returns with ".csv" added.
    QTRY_COMPARE(shown(u"fileNameTextField"_s)->property("text").toString(), u"mywords.csv"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("kept"));
    file.close();

    clickItem(findButton(m_app->window()->contentItem(), {u"Save"_s}));
    QTRY_VERIFY(shown(u"replaceFileText"_s));
    pressAccessibly(shown(u"replaceFileButton"_s), u"Replace"_s);
    // Only the second save, confirmed with Replace, writes the file.
    QTRY_COMPARE(text(u"noticeText"_s), u"Exported 3 words to mywords.csv."_s);
}

// Opening a folder in the dialog empties the name and disables Save; a name typed on the keyboard
// enables it again without Enter, and Save writes the file into that folder.
void VocabScreenTest::saveIsEnabledOnceANameIsTyped()
{
    startWith(threeWords);
    QTemporaryDir target;
    QVERIFY(QDir(target.path()).mkdir(u"sub"_s));
    item(u"exportChooser"_s)->setProperty("folder", QUrl::fromLocalFile(target.path()));
    pressAccessibly(item(u"exportButton"_s), u"Export CSV"_s);
    // The first entry of the listing; the fresh folder holds only sub.
    QTRY_VERIFY(shown(u"fileDialogDelegate0"_s));
    QQuickItem *folder = shown(u"fileDialogDelegate0"_s);
    // A double click opens the folder.
    QTest::mouseDClick(m_app->window(), Qt::LeftButton, {},
                       folder->mapToScene(QPointF(folder->width() / 2, folder->height() / 2)).toPoint());
    QQuickItem *save = findButton(m_app->window()->contentItem(), {u"Save"_s});
    QVERIFY(save);
    // Opening the folder empties the name, so Save is disabled.
    QTRY_VERIFY(!save->isEnabled());

    QQuickItem *field = shown(u"fileNameTextField"_s);
    QVERIFY(field);
    field->forceActiveFocus();
    QTRY_VERIFY(field->hasActiveFocus());
    for (const char c : QByteArrayView("mywords"))
        QTest::keyClick(m_app->window(), c);
    // Checked at once with QVERIFY: the typed name enables Save without Enter.
    QVERIFY(save->isEnabled());
    clickItem(save);
    // The file lands in the folder that was opened, not in the dialog's starting folder.
    const QString path = QDir(target.path()).filePath(u"sub/mywords.csv"_s);
    QTRY_VERIFY2(QFile::exists(path), qPrintable(text(u"noticeText"_s)));
}

TAVRO_GUI_TEST_MAIN(VocabScreenTest)
#include "vocab_screen_test.moc"

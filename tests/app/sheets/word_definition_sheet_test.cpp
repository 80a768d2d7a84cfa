/*
 * Drives the word definition sheet in a running program against a local test HTTP server, checking
 * what it shows, asks and stores. initTestCase starts the server, points the program at it through
 * TAVRO_BACKEND_URL, starts the program and places one sheet on the window for all cases. init
 * then resets shared state before each case: it closes the sheet, restores the usual reply, waits
 * for earlier connections to end, empties the vocab store and marks where this case's requests
 * begin. openSheet sets the book language and calls openDefinition, after which the sheet asks the
 * server for a meaning and a conjugation. The remaining cases change the reply, delay it or make
 * the store's file unwritable.
 */
#include "models/vocab_entry.h"
#include "sheets/word_definition_model.h"
#include "tests/app/screens/gui_test_main.h"
#include "tests/app/screens/gui_test_support.h"
#include "tests/support/test_http_server.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <sys/resource.h>

#include <csignal>

using namespace tavro;
using namespace tavro::test;
using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(TavroThemePlugin)
Q_IMPORT_QML_PLUGIN(TavroSheetsPlugin)
Q_IMPORT_QML_PLUGIN(TavroScreensPlugin)

namespace {

// One reply serves both questions: the meaning request reads "meaning", the conjugation request
// the verb members, so the two requests may reach the server in either order.
const QByteArray gehenReply = R"({"meaning":"to go, to walk","isVerb":true,"infinitive":"gehen","tenses":[)"
                              R"({"name":"Präsens","forms":["ich gehe","du gehst","er/sie/es geht","wir gehen"]},)"
                              R"({"name":"Präteritum","forms":["ich ging","du gingst"]},)"
                              R"({"name":"Imperativ"}]})";

} // namespace

class WordDefinitionSheetTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void savedStateComesFromTheStore_data();
    void savedStateComesFromTheStore();
    void meaningAndConjugationShowWithTheTappedFormMarked();
    void conjugationSectionFollowsTheReply_data();
    void conjugationSectionFollowsTheReply();
    void errorStatusShowsItsText_data();
    void errorStatusShowsItsText();
    void tryAgainShowsTheHeldConjugation();
    void saveDoesNothingWithoutAMeaning();
    void saveFinishesAfterTheSheetClosed();
    void failedSaveIsShownAndTheWordCanBeSavedAgain();
    void replyAfterClosingChangesNothing();
    void tappedFormMatching_data();
    void tappedFormMatching();

private:
    void startWith(const QList<VocabEntry> &saved = {});
    void openSheet(const QString &word, const QString &bookLanguage = u"de-DE"_s);
    // Lookups search under the sheet's content item; text and shown give an empty string or false
    // for a missing item instead of failing.
    QQuickItem *item(const QString &name) const { return findItem(m_sheetItem, name); }
    QString text(const QString &name) const { return item(name) ? item(name)->property("text").toString() : QString(); }
    bool shown(const QString &name) const { return item(name) && item(name)->isVisible(); }
    // The sheet's definition model, read from its property each time it is asked for.
    QObject *model() const { return m_sheet->property("definition").value<QObject *>(); }
    bool loading() const { return model()->property("loading").toBool(); }
    /// Requests for meanings and conjugations (the shell's vocabulary pull goes to the same server).
    qsizetype translateRequests() const
    {
        // Starts at m_firstRequest so that requests from earlier cases are not counted.
        return std::count_if(m_server->requests().begin() + m_firstRequest, m_server->requests().end(),
                             [](const RecordedRequest &r) { return r.path.startsWith("/api/translate/"); });
    }

    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<TavroApplication> m_app;
    QObject *m_sheet = nullptr;
    qsizetype m_firstRequest = 0; ///< the first request of the running case
    QQuickItem *m_sheetItem = nullptr;
};

void WordDefinitionSheetTest::initTestCase()
{
    TavroApplication::prepareInterface();
    m_data = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<TestHttpServer>();
    QVERIFY(m_server->start());
    // Set before startProgram so that the program started next talks to this server.
    qputenv("TAVRO_BACKEND_URL", m_server->url().toString().toUtf8());
    startProgram(m_app, m_data->path());

    // The reader is not part of this test: the sheet stands on the window as the reader puts it.
    QQmlComponent component(&m_app->engine());
    // sourceTitle set here is what a saved entry later carries as its source title.
    component.setData("import Tavro.Sheets\nWordDefinitionSheet { sourceTitle: \"Der Hund\" }\n", QUrl());
    // Parented to the window's content item so the sheet shows in the window as it would in the
    // program.
    m_sheet = component.createWithInitialProperties(
        {{u"parent"_s, QVariant::fromValue<QObject *>(m_app->window()->contentItem())}});
    QVERIFY2(m_sheet, qPrintable(component.errorString()));
    m_sheetItem = m_sheet->property("contentItem").value<QQuickItem *>();
    QVERIFY(m_sheetItem);
}

void WordDefinitionSheetTest::init()
{
    // One program for every case: the sheet closed, the vocabulary empty, the usual reply.
    QMetaObject::invokeMethod(m_sheet, "close");
    QTRY_VERIFY(!m_sheet->property("visible").toBool());
    m_server->setDefaultResponse(jsonResponse(200, gehenReply));
    // Waiting here keeps a delayed reply from a previous case from landing in this one.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 0, 10000); // replies of the previous case answered
    clearStore(u"vocab"_s);
    // Taken after the wait, so request checks see only this case's requests.
    m_firstRequest = m_server->requests().size();
}

void WordDefinitionSheetTest::cleanupTestCase()
{
    // The sheet goes before the application that holds the QML engine which made it, and the
    // stores are closed last.
    delete m_sheet;
    m_app.reset();
    Stores::closeAll();
}

void WordDefinitionSheetTest::startWith(const QList<VocabEntry> &saved)
{
    // Writes entries straight into the vocab store, as if saved earlier; init has emptied it
    // first.
    for (const VocabEntry &entry : saved)
        QVERIFY(putRecord(u"vocab"_s, entry.id, entry.toMap()));
}

void WordDefinitionSheetTest::openSheet(const QString &word, const QString &bookLanguage)
{
    m_sheet->setProperty("bookLanguage", bookLanguage);
    // The second argument is the sentence the word was tapped in; a saved entry keeps it as its
    // context.
    QMetaObject::invokeMethod(m_sheet, "openDefinition", Q_ARG(QString, word),
                              Q_ARG(QString, u"Ich gehe nach Hause, sagte er."_s));
    QTRY_VERIFY(m_sheet->property("opened").toBool());
}

void WordDefinitionSheetTest::savedStateComesFromTheStore_data()
{
    QTest::addColumn<QString>("savedWord");
    QTest::addColumn<QString>("savedLanguage");
    QTest::addColumn<bool>("opensSaved");
    // An entry counts as saved only with the same word, the same locale and the same letter case.
    QTest::addRow("same word and locale") << u"gehe"_s << u"de-DE"_s << true;
    QTest::addRow("other locale") << u"gehe"_s << u"de-AT"_s << false;
    QTest::addRow("other letter case") << u"Gehe"_s << u"de-DE"_s << false;
}

void WordDefinitionSheetTest::savedStateComesFromTheStore()
{
    QFETCH(QString, savedWord);
    QFETCH(QString, savedLanguage);
    QFETCH(bool, opensSaved);
    VocabEntry saved;
    saved.id = u"saved-1"_s;
    saved.word = savedWord;
    saved.bookLanguage = savedLanguage;
    saved.meaning = u"go"_s;
    startWith({saved});
    openSheet(u"gehe"_s);

    // Known at once, before any reply.
    QQuickItem *save = item(u"saveWordButton"_s);
    // Checked at once with no wait, so the state must come from the store rather than from a
    // reply.
    QCOMPARE(save->isEnabled(), !opensSaved);
    QCOMPARE(accessibleName(save), opensSaved ? u"Saved to vocabulary"_s : u"Save to vocabulary"_s);
}

void WordDefinitionSheetTest::meaningAndConjugationShowWithTheTappedFormMarked()
{
    startWith();
    openSheet(u"gehe"_s);
    QCOMPARE(text(u"definitionWord"_s), u"gehe"_s);
    QCOMPARE(text(u"nativeLanguageLine"_s), u"English"_s);

    // Meaning and conjugation come from separate requests, so each is waited for.
    QTRY_VERIFY(shown(u"definitionMeaning"_s));
    QCOMPARE(text(u"definitionMeaning"_s), u"to go, to walk"_s);
    QTRY_VERIFY(shown(u"conjugationSection"_s));
    QCOMPARE(text(u"conjugationHeading"_s), u"Conjugation — gehen"_s);
    // In Präsens, ich gehe matches the tapped gehe and is marked; Präteritum has no match, and
    // Imperativ has no forms but keeps its name.
    QQuickItem *present = item(u"tense0"_s);
    QCOMPARE(findItem(present, u"tenseName"_s)->property("text").toString(), u"Präsens"_s);
    QQuickItem *tapped = findItem(present, u"tappedForm"_s);
    QVERIFY(tapped);
    QCOMPARE(accessibleName(tapped), u"ich gehe, the form in the book"_s);
    QVERIFY(!findItem(item(u"tense1"_s), u"tappedForm"_s));
    QVERIFY(findItem(item(u"tense2"_s), u"tenseName"_s)); // a tense without forms keeps its name

    // Screenshots are taken in both themes.
    m_app->displaySettings()->setThemeMode(DisplaySettingsService::ThemeMode::Light);
    saveScreenshot(*m_app, u"definition-light.png"_s);
    m_app->displaySettings()->setThemeMode(DisplaySettingsService::ThemeMode::Dark);
    saveScreenshot(*m_app, u"definition-dark.png"_s);

    // Saving, as a screen reader presses it: the backend hears of it, the store keeps it.
    pressAccessibly(item(u"saveWordButton"_s), u"Save to vocabulary"_s);
    QTRY_COMPARE(accessibleName(item(u"saveWordButton"_s)), u"Saved to vocabulary"_s);
    QVERIFY(!item(u"saveWordButton"_s)->isEnabled());
    // A VocabService on the test server's URL reads the saved entry back, showing what the POST
    // sent.
    const QList<VocabEntry> all = VocabService(BackendClient(m_server->url())).getAll();
    QCOMPARE(all.size(), 1);
    QCOMPARE(all.first().word, u"gehe"_s);
    QCOMPARE(all.first().meaning, u"to go, to walk"_s);
    QCOMPARE(all.first().context, u"Ich gehe nach Hause, sagte er."_s);
    QCOMPARE(all.first().sourceTitle, u"Der Hund"_s);
    QCOMPARE(m_server->requests().last().method, QByteArray("POST"));
    QCOMPARE(m_server->requests().last().path, QByteArray("/api/vocab"));

    // Closing is checked both by the close button and by Escape.
    pressAccessibly(item(u"closeSheetButton"_s), u"Close"_s);
    QTRY_VERIFY(!m_sheet->property("visible").toBool());
    openSheet(u"gehe"_s);
    QTest::keyClick(m_app->window(), Qt::Key_Escape);
    QTRY_VERIFY(!m_sheet->property("visible").toBool());
}

void WordDefinitionSheetTest::conjugationSectionFollowsTheReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("heading"); // empty: no section
    // Only a JSON true for isVerb shows the section, and the text "true" does not. An empty
    // infinitive leaves the heading without the dash and verb.
    QTest::addRow("isVerb absent") << QByteArray(R"({"meaning":"m","infinitive":"gehen"})") << QString();
    QTest::addRow("isVerb false") << QByteArray(R"({"meaning":"m","isVerb":false,"infinitive":"gehen"})") << QString();
    QTest::addRow("isVerb as text") << QByteArray(R"({"meaning":"m","isVerb":"true","infinitive":"gehen"})") << QString();
    QTest::addRow("empty infinitive") << QByteArray(R"({"meaning":"m","isVerb":true,"infinitive":""})") << u"Conjugation"_s;
    QTest::addRow("verb without tenses") << QByteArray(R"({"meaning":"m","isVerb":true,"infinitive":"gehen"})")
                                         << u"Conjugation — gehen"_s;
}

void WordDefinitionSheetTest::conjugationSectionFollowsTheReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, heading);
    m_server->setDefaultResponse(jsonResponse(200, reply));
    startWith();
    QSignalSpy changes(model(), SIGNAL(changed()));
    openSheet(u"gehe"_s);
    QTRY_VERIFY(shown(u"definitionMeaning"_s));
    QTRY_COMPARE(changes.size(), 3); // opened, then the meaning and the conjugation taken in
    QCOMPARE(shown(u"conjugationSection"_s), !heading.isEmpty());
    if (!heading.isEmpty()) {
        QCOMPARE(text(u"conjugationHeading"_s), heading);
        // A verb with no tenses shows the heading but no tense items.
        QVERIFY(!item(u"tense0"_s));
    }
}

void WordDefinitionSheetTest::errorStatusShowsItsText_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("details");
    // The server's error text is shown as given; without it the sheet shows its own wording.
    QTest::addRow("with error text, shown as the server words it")
        << QByteArray(R"({"error":"Model overloaded"})") << u"Model overloaded"_s;
    QTest::addRow("without error text")
        << QByteArray(R"({"detail":"x"})") << u"Tavro could not get a meaning for this word. Try again in a moment."_s;
}

void WordDefinitionSheetTest::errorStatusShowsItsText()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, details);
    m_server->setDefaultResponse(jsonResponse(503, reply));
    startWith();
    openSheet(u"gehe"_s);
    QTRY_VERIFY(shown(u"definitionError"_s));
    QCOMPARE(text(u"errorTitle"_s), u"Could not load definition."_s);
    QCOMPARE(text(u"errorDetails"_s), details);
    QVERIFY(!shown(u"definitionMeaning"_s));
    QVERIFY(!shown(u"conjugationSection"_s));
}

void WordDefinitionSheetTest::tryAgainShowsTheHeldConjugation()
{
    // The conjugation arrives, the meaning does not: the reply has no "meaning".
    QByteArray conjugationOnly = gehenReply;
    // With meaning removed, the meaning request fails while the conjugation request still
    // succeeds.
    conjugationOnly.replace(R"("meaning":"to go, to walk",)", "");
    m_server->setDefaultResponse(jsonResponse(200, conjugationOnly));
    startWith();
    QSignalSpy changes(model(), SIGNAL(changed()));
    openSheet(u"gehe"_s);
    QTRY_VERIFY(shown(u"definitionError"_s));
    QTRY_COMPARE(changes.size(), 3); // opened, then the failed meaning and the held conjugation
    // The conjugation is held but hidden while the meaning is in error.
    QVERIFY(!shown(u"conjugationSection"_s));

    m_server->setDefaultResponse(jsonResponse(200, gehenReply));
    pressAccessibly(item(u"tryAgainButton"_s), u"Try again"_s);
    QTRY_VERIFY(shown(u"definitionMeaning"_s));
    QCOMPARE(text(u"definitionMeaning"_s), u"to go, to walk"_s);
    QVERIFY(shown(u"conjugationSection"_s));
    // Three translate requests: meaning and conjugation at opening, then the meaning alone on
    // retry.
    QCOMPARE(translateRequests(), 3); // the conjugation is not asked again
    QCOMPARE(m_server->requests().last().path, QByteArray("/api/translate/word"));
}

void WordDefinitionSheetTest::saveDoesNothingWithoutAMeaning()
{
    // Delayed 3000 ms so that Save is pressed while the meaning is still loading.
    TestResponse slow = jsonResponse(200, gehenReply);
    slow.delayMs = 3000;
    m_server->setDefaultResponse(slow);
    startWith();
    openSheet(u"gehe"_s);
    QVERIFY(loading());
    clickItem(item(u"saveWordButton"_s));
    QTRY_VERIFY(!loading());

    // Second round: Save pressed while the meaning has failed.
    m_server->setDefaultResponse(jsonResponse(500, R"({"error":"down"})"));
    openSheet(u"gehe"_s);
    QTRY_VERIFY(shown(u"definitionError"_s));
    clickItem(item(u"saveWordButton"_s));
    QCoreApplication::processEvents(); // a refused save returns at once

    QVERIFY(item(u"saveWordButton"_s)->isEnabled());
    QVERIFY(Stores::lookup(u"vocab"_s).values().isEmpty());
    // Neither press may have sent a POST to /api/vocab in this case.
    for (qsizetype i = m_firstRequest; i < m_server->requests().size(); ++i) {
        const RecordedRequest &request = m_server->requests().at(i);
        QVERIFY(request.method != "POST" || request.path != "/api/vocab");
    }
}

void WordDefinitionSheetTest::saveFinishesAfterTheSheetClosed()
{
    startWith();
    openSheet(u"gehe"_s);
    QTRY_VERIFY(shown(u"definitionMeaning"_s));
    TestResponse slowSave = jsonResponse(201, "{}");
    // A 500 ms delay keeps the save running while Save is pressed again and the sheet is closed.
    slowSave.delayMs = 500;
    m_server->setDefaultResponse(slowSave);
    clickItem(item(u"saveWordButton"_s));
    clickItem(item(u"saveWordButton"_s)); // a second press while saving adds nothing
    QVERIFY(item(u"saveWordButton"_s)->isEnabled()); // until the save has finished
    clickItem(item(u"closeSheetButton"_s));
    QTRY_VERIFY(!m_sheet->property("visible").toBool());

    // The save lands after closing, and the single entry shows the second press added nothing.
    QTRY_COMPARE(Stores::lookup(u"vocab"_s).values().size(), 1);
    openSheet(u"gehe"_s);
    // Reopening the same word shows it as already saved.
    QVERIFY(!item(u"saveWordButton"_s)->isEnabled());
}

void WordDefinitionSheetTest::failedSaveIsShownAndTheWordCanBeSavedAgain()
{
    startWith();
    openSheet(u"gehe"_s);
    QTRY_VERIFY(shown(u"definitionMeaning"_s));

    // The vocabulary's file may not grow: the store's append fails as on a full disk.
    rlimit old;
    // The old limits are kept so loosen can restore them; the scope guard also restores them if a
    // check returns early.
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    const auto loosen = [&] {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    };
    const auto loosenOnFailure = qScopeGuard(loosen);
    rlimit tight = old;
    // The soft limit is the store file's current size, so any append to it fails.
    tight.rlim_cur = rlim_t(Stores::lookup(u"vocab"_s).fileSize());
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"word not saved: .*vocab"_s));
    clickItem(item(u"saveWordButton"_s));
    QTRY_VERIFY(shown(u"saveFailureText"_s));
    // Restored as soon as the failure shows, so the retry below can write; the guard later only
    // sets the same values again.
    loosen();

    QCOMPARE(text(u"saveFailureText"_s), u"The word could not be saved on this computer. Press Save to try again."_s);
    QVERIFY(Stores::lookup(u"vocab"_s).values().isEmpty());
    // Nothing the reader had is gone: the meaning shows and Save can be pressed again.
    QVERIFY(shown(u"definitionMeaning"_s));
    QCOMPARE(text(u"definitionMeaning"_s), u"to go, to walk"_s);
    QVERIFY(item(u"saveWordButton"_s)->isEnabled());

    clickItem(item(u"saveWordButton"_s));
    QTRY_COMPARE(Stores::lookup(u"vocab"_s).values().size(), 1);
    QTRY_VERIFY(!item(u"saveWordButton"_s)->isEnabled());
    QVERIFY(!shown(u"saveFailureText"_s));
}

void WordDefinitionSheetTest::replyAfterClosingChangesNothing()
{
    TestResponse slow = jsonResponse(200, gehenReply);
    // A 400 ms delay lets the sheet close before either reply arrives.
    slow.delayMs = 400;
    m_server->setDefaultResponse(slow);
    startWith();
    openSheet(u"gehe"_s);
    // The spy is made after opening so that the opening's own change is not counted.
    QSignalSpy changes(model(), SIGNAL(changed()));
    QMetaObject::invokeMethod(m_sheet, "close");
    QTRY_COMPARE(translateRequests(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 0, 10000); // both answered and closed
    QCoreApplication::processEvents(); // what the replies set off has run
    QCOMPARE(changes.size(), 0);
    // loading stays true because the replies that came after closing were ignored.
    QVERIFY(loading());
}

void WordDefinitionSheetTest::tappedFormMatching_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("tapped");
    // The tapped word must equal a whole part of the form split at spaces, slashes or an
    // apostrophe, in any case, or the whole form; a mere prefix such as geh does not match.
    QTest::addRow("pronoun and form") << u"ich gehe"_s << u"gehe"_s << true;
    QTest::addRow("letter case") << u"Ich Gehe"_s << u"gEHE"_s << true;
    QTest::addRow("whole form") << u"gehen"_s << u"gehen"_s << true;
    QTest::addRow("several pronouns") << u"er/sie/es geht"_s << u"geht"_s << true;
    QTest::addRow("compound tense") << u"ich bin gegangen"_s << u"gegangen"_s << true;
    QTest::addRow("elided pronoun") << u"j'aime"_s << u"aime"_s << true;
    QTest::addRow("another form") << u"du gehst"_s << u"gehe"_s << false;
    QTest::addRow("part of a word only") << u"ich gehe"_s << u"geh"_s << false;
    QTest::addRow("selection of several words") << u"ich gehe"_s << u"ich gehe"_s << true;
}

void WordDefinitionSheetTest::tappedFormMatching()
{
    QFETCH(QString, form);
    QFETCH(QString, word);
    QFETCH(bool, tapped);
    QCOMPARE(WordDefinitionModel::isTappedForm(form, word), tapped);
}

TAVRO_GUI_TEST_MAIN(WordDefinitionSheetTest)
#include "word_definition_sheet_test.moc"

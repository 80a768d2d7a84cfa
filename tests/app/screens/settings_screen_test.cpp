/*
 * Drives the settings screen of one running TavroApplication, built on a temporary data folder,
 * and checks what it shows and what each control writes to DisplaySettingsService. The private
 * slots run in their declared order against that single installation, so each test starts from the
 * state the earlier ones left: the defaults are checked first, and later tests find the Lora font
 * and the Japanese book language already chosen. Links are routed to a LinkCatcher through
 * QDesktopServices URL handlers, and one test empties PATH so the fallback notice and clipboard
 * copy appear instead. The last tests call the static SettingsChoices helpers directly and compare
 * their labels and snapped values exactly.
 */
#include "screens/reader_screen/voice_dialog_model.h"
#include "screens/settings_screen/settings_choices.h"
#include "tests/app/screens/gui_test_main.h"
#include "tests/app/screens/gui_test_support.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

using namespace tavro;
using namespace tavro::test;
using namespace Qt::StringLiterals;

// Imports the statically linked QML modules, so the engine finds the app's types without loading
// plugins from disk.
Q_IMPORT_QML_PLUGIN(TavroThemePlugin)
Q_IMPORT_QML_PLUGIN(TavroSheetsPlugin)
Q_IMPORT_QML_PLUGIN(TavroScreensPlugin)

/// Stands in for the system's mail program and web browser.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL handed over, in order; the tests check the count and the first or last entry.
    QList<QUrl> opened;
public slots:
    // QDesktopServices finds this by the slot name "open", so it has to stay a slot that takes a
    // QUrl.
    void open(const QUrl &url) { opened.append(url); }
};

// All slots share one application and one data folder, so the order of the declarations below
// matters: a value chosen in one test is the starting value of the next.
class SettingsScreenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void freshInstallationShowsTheDefaults();
    void sliderDragStoresEveryStep();
    void pickersWriteTheirChoice();
    void colourSchemeSegments();
    void linksOpenThroughTheSystem();
    void linksWithoutAProgramSayWhereToGo_data();
    void linksWithoutAProgramSayWhereToGo();
    void languageListsShareOneSortedOrder();
    void labels_data();
    void labels();
    void sliderSteps_data();
    void sliderSteps();

private:
    // Returns null when nothing by that name exists, which lets QTRY_VERIFY poll for a screen to
    // appear.
    QQuickItem *item(const QString &name) const { return itemIn(*m_app, name); }
    QString rowValue(const QString &row) const
    {
        // The row's "rowValue" child is dereferenced unchecked, so only rows that have one may be
        // passed.
        return findItem(item(row), u"rowValue"_s)->property("text").toString();
    }
    QString sliderLabel(const QString &row) const
    {
        return findItem(item(row), u"sliderValue"_s)->property("text").toString();
    }
    // Tests write this service directly to switch the theme for screenshots, without going through
    // the screen.
    DisplaySettingsService *settings() const { return m_app->displaySettings(); }

    // Declared before m_app, so even without the explicit reset the application is destroyed
    // before its data folder.
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<TavroApplication> m_app;
};

void SettingsScreenTest::initTestCase()
{
    // No companion backend in tests: the address is not the built-in one.
    qputenv("TAVRO_BACKEND_URL", "http://127.0.0.1:9");
    // Called before startProgram, which builds the window on top of it.
    TavroApplication::prepareInterface();
    // One fresh installation for all cases, which run in order: the defaults are looked at first.
    m_data = std::make_unique<QTemporaryDir>();
    startProgram(m_app, m_data->path());
    // Pressed the way a screen reader presses it; QTRY_VERIFY then waits for the settings screen
    // to be built.
    pressAccessibly(item(u"navSettings"_s), u"Settings"_s);
    QTRY_VERIFY(item(u"settingsScreen"_s));
}

void SettingsScreenTest::cleanupTestCase()
{
    // The application goes first, and only then are the stores closed.
    m_app.reset();
    Stores::closeAll();
}

void SettingsScreenTest::freshInstallationShowsTheDefaults()
{
    QCOMPARE(accessibleName(item(u"themeModeDark"_s)), u"Dark"_s);
    QVERIFY(item(u"themeModeDark"_s)->property("selected").toBool());
    QVERIFY(!item(u"themeModeLight"_s)->property("selected").toBool());
    QCOMPARE(rowValue(u"fontRow"_s), u"Merriweather"_s);
    // Default font size; the line below checks the default spacing, which is also shown as the
    // slider's own value.
    QCOMPARE(sliderLabel(u"fontSizeRow"_s), u"17px"_s);
    QCOMPARE(sliderLabel(u"lineHeightRow"_s), u"1.75"_s);
    QCOMPARE(findItem(item(u"lineHeightRow"_s), u"slider"_s)->property("value").toDouble(), 1.75);
    QCOMPARE(rowValue(u"nativeLanguageRow"_s), u"English"_s);
    QCOMPARE(rowValue(u"bookLanguageRow"_s), u"German"_s);
    // Each row's accessible name, as a screen reader announces it.
    for (const auto &[row, name] : {std::pair{"fontRow", "Font"}, {"nativeLanguageRow", "My language"},
                                    {"bookLanguageRow", "Default book language"}, {"supportRow", "Contact support"},
                                    {"privacyRow", "Privacy policy"}})
        QCOMPARE(accessibleName(item(QString::fromLatin1(row))), QString::fromLatin1(name));
    // The default applies only where a book's own language was not found: the row says so.
    QQuickItem *help = findItem(item(u"bookLanguageRow"_s), u"rowHelp"_s);
    QVERIFY(help->isVisible());
    QVERIFY(help->property("text").toString().contains(u"could not tell"_s));
    QVERIFY(!findItem(item(u"fontRow"_s), u"rowHelp"_s)->isVisible());
    QCOMPARE(accessibleName(findItem(item(u"fontSizeRow"_s), u"slider"_s)), u"Font size"_s);
    QCOMPARE(accessibleName(findItem(item(u"lineHeightRow"_s), u"slider"_s)), u"Line spacing"_s);
    QCOMPARE(item(u"previewText"_s)->property("text").toString(),
             u"Das war der Anfang. Die Geschichte begann an einem ruhigen Morgen im Herbst."_s);

    // Both screenshots are taken, and the theme ends on Dark, so the later tests still start from
    // the default.
    settings()->setThemeMode(DisplaySettingsService::ThemeMode::Light);
    saveScreenshot(*m_app, u"settings-light.png"_s);
    settings()->setThemeMode(DisplaySettingsService::ThemeMode::Dark);
    saveScreenshot(*m_app, u"settings-dark.png"_s);
}

void SettingsScreenTest::sliderDragStoresEveryStep()
{
    // The font size at every changed() emission, in order.
    QList<double> stored;
    const auto recording =
        connect(settings(), &DisplaySettingsService::changed, this, [&] { stored.append(settings()->fontSize()); });
    // The lambda captures the local list by reference, so it must be disconnected before the list
    // goes away at the end of the test.
    const auto stopRecording = qScopeGuard([&] { disconnect(recording); });
    QQuickItem *slider = findItem(item(u"fontSizeRow"_s), u"slider"_s);
    const QVariant handleValue = slider->property("handle");
    auto *handle = handleValue.value<QQuickItem *>();
    QVERIFY(handle);
    // The press lands on the handle's centre, in window coordinates.
    const QPoint start = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
    // The font size slider runs from 13 to 24 in 11 divisions, so one step of the value is
    // availableWidth / 11 pixels.
    const double stepWidth = slider->property("availableWidth").toDouble() / 11;

    QTest::mousePress(m_app->window(), Qt::LeftButton, {}, start);
    // Moving 3 px at a time up to 3.4 steps: starting at 17, the value passes 18 and 19, and 17 +
    // 3.4 = 20.4 snaps to 20.
    for (int px = 1; px <= int(stepWidth * 3.4); px += 3)
        QTest::mouseMove(m_app->window(), start + QPoint(px, 0), 5);
    QTest::mouseRelease(m_app->window(), Qt::LeftButton, {}, start + QPoint(int(stepWidth * 3.4), 0), 5);

    // Consecutive repeats are folded together, since changed() can fire more than once with the
    // same size.
    QList<double> steps;
    for (double value : stored) {
        if (steps.isEmpty() || steps.last() != value)
            steps.append(value);
    }
    QCOMPARE(steps, (QList<double>{18, 19, 20}));
    QCOMPARE(settings()->fontSize(), 20.0);
    QTRY_COMPARE(sliderLabel(u"fontSizeRow"_s), u"20px"_s);
    // The preview text follows the stored size.
    QCOMPARE(item(u"previewText"_s)->property("font").value<QFont>().pixelSize(), 20);

    // The keyboard steps too: one step of a tenth, stored without binary drift.
    QQuickItem *lineSlider = findItem(item(u"lineHeightRow"_s), u"slider"_s);
    // The slider needs focus for the arrow key to reach it; Left goes one tenth down from 1.75 to
    // 1.7.
    lineSlider->forceActiveFocus();
    QTest::keyClick(m_app->window(), Qt::Key_Left);
    QTRY_COMPARE(settings()->lineHeight(), 1.7);
    QCOMPARE(sliderLabel(u"lineHeightRow"_s), u"1.7"_s);
}

void SettingsScreenTest::pickersWriteTheirChoice()
{
    // The picker is looked up by objectName among the window's children, and its opened and
    // visible properties are polled below.
    auto *bookPicker = m_app->window()->findChild<QObject *>(u"bookLanguagePicker"_s);
    QVERIFY(bookPicker);
    pressAccessibly(item(u"bookLanguageRow"_s), u"Default book language"_s);
    QTRY_VERIFY(bookPicker->property("opened").toBool());
    // Book language options are named option_ followed by the language code.
    QTRY_VERIFY(item(u"option_ja-JP"_s));
    QCOMPARE(accessibleName(item(u"option_ja-JP"_s)), u"Japanese"_s);
    clickItem(item(u"option_ja-JP"_s));
    QTRY_VERIFY(!bookPicker->property("visible").toBool());
    // The code is stored, while the row shows the language's name.
    QCOMPARE(settings()->bookLanguageTTS(), u"ja-JP"_s);
    QCOMPARE(rowValue(u"bookLanguageRow"_s), u"Japanese"_s);

    // Closing without a choice changes nothing.
    auto *fontPicker = m_app->window()->findChild<QObject *>(u"fontPicker"_s);
    clickItem(item(u"fontRow"_s));
    QTRY_VERIFY(fontPicker->property("opened").toBool());
    QTRY_VERIFY(item(u"option_Lora"_s));
    // Each font option shows a sample sentence in its own family.
    QCOMPARE(item(u"option_Lora"_s)->property("text").toString(), u"The quick brown fox — Lora"_s);
    QCOMPARE(item(u"option_Lora"_s)->property("font").value<QFont>().family(), u"Lora"_s);
    // Escape closes the picker without a choice.
    QTest::keyClick(m_app->window(), Qt::Key_Escape);
    QTRY_VERIFY(!fontPicker->property("visible").toBool());
    QCOMPARE(settings()->fontFamily(), u"Merriweather"_s);

    // Opened again, and this time Lora is chosen.
    clickItem(item(u"fontRow"_s));
    QTRY_VERIFY(fontPicker->property("opened").toBool());
    clickItem(item(u"option_Lora"_s));
    QTRY_COMPARE(rowValue(u"fontRow"_s), u"Lora"_s);
    QCOMPARE(item(u"previewText"_s)->property("font").value<QFont>().family(), u"Lora"_s);

    auto *nativePicker = m_app->window()->findChild<QObject *>(u"nativeLanguagePicker"_s);
    pressAccessibly(item(u"nativeLanguageRow"_s), u"My language"_s); // below the window's edge
    QTRY_VERIFY(nativePicker->property("opened").toBool());
    // Options in this picker are named by the language name, not by a code.
    QTRY_VERIFY(item(u"option_Swahili"_s));
    clickItem(item(u"option_Swahili"_s));
    QTRY_COMPARE(settings()->nativeLanguage(), u"Swahili"_s);
    QTRY_VERIFY(!nativePicker->property("visible").toBool());
}

void SettingsScreenTest::colourSchemeSegments()
{
    // The theme is Dark at this point, left so by the first test; the service changes at once,
    // while the segment's look may catch up later, hence QTRY_VERIFY.
    pressAccessibly(item(u"themeModeLight"_s), u"Light"_s);
    QCOMPARE(settings()->themeMode(), DisplaySettingsService::ThemeMode::Light);
    QTRY_VERIFY(item(u"themeModeLight"_s)->property("selected").toBool());
    clickItem(item(u"themeModeSystem"_s));
    // With System chosen, Dark is no longer shown as selected.
    QCOMPARE(settings()->themeMode(), DisplaySettingsService::ThemeMode::System);
    QVERIFY(!item(u"themeModeDark"_s)->property("selected").toBool());
}

void SettingsScreenTest::linksOpenThroughTheSystem()
{
    LinkCatcher catcher;
    // Sends mailto and https links to the catcher's slot instead of the system's programs.
    QDesktopServices::setUrlHandler(u"mailto"_s, &catcher, "open");
    QDesktopServices::setUrlHandler(u"https"_s, &catcher, "open");
    // Declared after the catcher, so the handlers are unset before the catcher is destroyed.
    const auto unset = qScopeGuard([] {
        QDesktopServices::unsetUrlHandler(u"mailto"_s);
        QDesktopServices::unsetUrlHandler(u"https"_s);
    });

    // In the address, the space becomes %20 and the percent sign %25; in the subject, the space
    // also becomes %20.
    QCOMPARE(SettingsChoices::mailtoUrl(u"a b%c@example.org"_s, u"TAVRO support"_s).toString(QUrl::FullyEncoded),
             u"mailto:a%20b%25c@example.org?subject=TAVRO%20support"_s);

    pressAccessibly(item(u"supportRow"_s), u"Contact support"_s);
    QTRY_COMPARE(catcher.opened.size(), 1);
    // The support row opens a mailto link with the configured address and the same subject.
    QCOMPARE(catcher.opened.first().toString(QUrl::FullyEncoded),
             u"mailto:"_s + SettingsChoices().supportEmailAddress() + u"?subject=TAVRO%20support"_s);
    QCOMPARE(rowValue(u"supportRow"_s), SettingsChoices().supportEmailAddress());

    pressAccessibly(item(u"privacyRow"_s), u"Privacy policy"_s); // below the window's edge
    QTRY_COMPARE(catcher.opened.size(), 2);
    // The privacy link is passed on exactly as SettingsChoices gives it.
    QCOMPARE(catcher.opened.last(), SettingsChoices().privacyPageUrl());
    QVERIFY(catcher.opened.last().path().endsWith(u"/privacy.html"_s));
    QTRY_COMPARE(item(u"noticeText"_s)->property("text").toString(),
                 u"Opening the privacy policy in your web browser."_s);
}

// One row per link; each expects the same address or URL in the message and on the clipboard.
void SettingsScreenTest::linksWithoutAProgramSayWhereToGo_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("copied");
    QTest::addColumn<QString>("message");
    const SettingsChoices choices;
    QTest::addRow("no mail program")
        << u"supportRow"_s << choices.supportEmailAddress()
        << u"No mail program is set up. Write to %1 — the address is copied."_s.arg(choices.supportEmailAddress());
    QTest::addRow("no web browser") << u"privacyRow"_s << choices.privacyPageUrl().toString()
                                    << u"No web browser is set up. The privacy policy is at %1 — the link is copied."_s.arg(
                                           choices.privacyPageUrl().toString());
}

void SettingsScreenTest::linksWithoutAProgramSayWhereToGo()
{
    QFETCH(QString, row);
    QFETCH(QString, copied);
    QFETCH(QString, message);
    // A system without xdg-open, a browser or a mail program: nothing on the search path.
    const QByteArray path = qgetenv("PATH");
    const QTemporaryDir empty;
    // PATH points at an empty folder and BROWSER is removed, so no program is found through
    // either.
    qputenv("PATH", empty.path().toUtf8());
    qunsetenv("BROWSER");
    // Only PATH is put back.
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    // The row is pressed by its own accessible name, so one body serves both data rows.
    pressAccessibly(item(row), accessibleName(item(row)));
    QTRY_COMPARE(item(u"noticeText"_s)->property("text").toString(), message);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

void SettingsScreenTest::languageListsShareOneSortedOrder()
{
    const SettingsChoices choices;
    QStringList bookNames;
    // The book languages are maps; only their "name" values are compared.
    for (const QVariant &language : choices.bookLanguages())
        bookNames.append(language.toMap().value(u"name"_s).toString());
    const VoiceDialogModel dialog;
    // The voice dialog offers the same languages in the same order as the settings screen.
    QCOMPARE(dialog.bookLanguages(), bookNames);
    QCOMPARE(dialog.nativeLanguages(), choices.nativeLanguages());
    for (const QStringList &names : {bookNames, choices.nativeLanguages()}) {
        QStringList sorted = names;
        // Both lists must already be in locale-aware order.
        std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a.localeAwareCompare(b) < 0; });
        QCOMPARE(names, sorted);
    }
    QCOMPARE(SettingsChoices::bookLanguageName(u"fr-FR"_s), u"French"_s);
    // An unknown code is returned as it is.
    QCOMPARE(SettingsChoices::bookLanguageName(u"xx-YY"_s), u"xx-YY"_s);
}

void SettingsScreenTest::labels_data()
{
    QTest::addColumn<double>("fontSize");
    QTest::addColumn<QString>("sizeLabel");
    QTest::addColumn<double>("lineHeight");
    QTest::addColumn<QString>("heightLabel");
    // The default spacing lies between two steps: the label says what a screen reader reads.
    QTest::addRow("defaults") << 17.0 << u"17px"_s << 1.75 << u"1.75"_s;
    // 17.999999 rounds to 18px, and 1.7000000000000002 is shown as 1.7.
    QTest::addRow("just beside a step") << 17.999999 << u"18px"_s << 1.7000000000000002 << u"1.7"_s;
    // 16.49 rounds down to 16px.
    QTest::addRow("just below a half") << 16.49 << u"16px"_s << 1.3 << u"1.3"_s;
    // The upper ends of both sliders.
    QTest::addRow("bounds") << 24.0 << u"24px"_s << 2.2 << u"2.2"_s;
}

void SettingsScreenTest::labels()
{
    QFETCH(double, fontSize);
    QFETCH(QString, sizeLabel);
    QFETCH(double, lineHeight);
    QFETCH(QString, heightLabel);
    QCOMPARE(SettingsChoices::fontSizeLabel(fontSize), sizeLabel);
    QCOMPARE(SettingsChoices::lineHeightLabel(lineHeight), heightLabel);
}

void SettingsScreenTest::sliderSteps_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<int>("divisions");
    QTest::addColumn<double>("stored");
    // 13 to 24 in 11 divisions are whole pixels; 1.3 to 2.2 in 9 divisions are tenths.
    QTest::addRow("a whole pixel") << 18.0 << 13.0 << 24.0 << 11 << 18.0;
    QTest::addRow("between pixels: the nearest") << 17.6 << 13.0 << 24.0 << 11 << 18.0;
    // Four steps computed in floating point can land just off 1.7, yet the snapped result must be
    // exactly 1.7.
    QTest::addRow("four tenths up, without binary drift") << 1.3 + 4 * ((2.2 - 1.3) / 9) << 1.3 << 2.2 << 9 << 1.7;
    QTest::addRow("halfway between tenths rounds up") << 1.75 << 1.3 << 2.2 << 9 << 1.8;
    QTest::addRow("just below halfway rounds down") << 1.7499 << 1.3 << 2.2 << 9 << 1.7;
    // A value beyond the upper end is clamped to 24.
    QTest::addRow("past the end is held to it") << 30.0 << 13.0 << 24.0 << 11 << 24.0;
}

void SettingsScreenTest::sliderSteps()
{
    QFETCH(double, value);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(int, divisions);
    QFETCH(double, stored);
    const double snapped = SettingsChoices::snapToStep(value, from, to, divisions);
    // Exactly, not as QCOMPARE compares doubles: 1.7000000000000002 must not pass for 1.7.
    QVERIFY2(snapped == stored, qPrintable(QString::number(snapped, 'g', 17)));
}

TAVRO_GUI_TEST_MAIN(SettingsScreenTest)
#include "settings_screen_test.moc"

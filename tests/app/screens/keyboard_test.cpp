/*
 * Drives the whole program from the keyboard alone, sending real key events to its window.
 * initTestCase starts one program for the entire run, on a silent backend with the sample books
 * and one saved word. Each case switches tab, moves the focus and presses keys, then reads QML
 * properties, the reader's view model or the focus itself. focusedName turns whatever has the
 * focus into a stable name, so that walkBothWays can compare a Tab walk and a Shift+Tab walk
 * against one expected list. Because the program is shared, each case closes the dialogs it opens
 * and undoes any deletion. init checks that the page stack is back to a single idle page.
 */
#include "screens/common/keyboard_focus.h"
#include "screens/reader_screen/reader_view_model.h"
#include "tests/app/screens/gui_test_main.h"
#include "tests/app/screens/gui_test_support.h"

#include "models/vocab_entry.h"

#include <QQmlApplicationEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>

using namespace tavro;
using namespace tavro::test;
using namespace Qt::StringLiterals;

// Brings the statically linked QML modules into the binary, so the program's engine can resolve
// its imports.
Q_IMPORT_QML_PLUGIN(TavroThemePlugin)
Q_IMPORT_QML_PLUGIN(TavroSheetsPlugin)
Q_IMPORT_QML_PLUGIN(TavroScreensPlugin)

// The whole program from the keyboard alone: real key events on the real window, one program for
// every case (the sample books on the shelf, one saved word).
class KeyboardTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void shortcutsChangeTabs_data();
    void shortcutsChangeTabs();
    void tabReachesEveryControlInOrder_data();
    void tabReachesEveryControlInOrder();
    void enterAndSpacePressTheFocusedControl_data();
    void enterAndSpacePressTheFocusedControl();
    void escapeClosesEveryDialog_data();
    void escapeClosesEveryDialog();
    void cardMenuFromTheKeyboard_data();
    void cardMenuFromTheKeyboard();
    void focusRingFollowsTheKeyboardOnly();
    void iconButtonsLeaveFocusToTheRing_data();
    void iconButtonsLeaveFocusToTheRing();
    void readerFromTheKeyboard();

private:
    // Tries findChild first and then searches the visual tree, so that delegates and popups are
    // found too.
    QQuickItem *item(const QString &name) const { return itemIn(*m_app, name); }
    // Also finds named objects that are not items, such as models and dialogs. Those are visible
    // to findChild but not part of the visual tree.
    QObject *object(const QString &name) const;
    // Sets libraryScreen's selectedTab directly, not by a key, so only the key under test moves
    // between tabs. Index 0 is bookshelfTab, 1 is vocabScreen and 2 is settingsScreen.
    void showTab(int tab);
    // Accepts "row/child" names as well as plain ones, so a slider inside a settings row can be
    // focused by the same name that focusedName reports for it.
    void focus(const QString &name);
    void walkBothWays(const QStringList &order);
    QString focusedName() const;
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Null until a book has been opened in the reader.
    ReaderViewModel *reader() const { return m_app->window()->findChild<ReaderViewModel *>(u"readerViewModel"_s); }

    // These live for the whole run: they are set in initTestCase and reset only in
    // cleanupTestCase.
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<TavroApplication> m_app;
};

void KeyboardTest::initTestCase()
{
    TavroApplication::prepareInterface();
    m_data = std::make_unique<QTemporaryDir>();
    // The backend has to be started first, because startProgram reads the URL that
    // startSilentBackend exports.
    startSilentBackend(m_server);
    startProgram(m_app, m_data->path());
    // One saved word, so the Vocabulary tab has a row for vocabList and a deleteWordButton to
    // reach.
    VocabEntry word;
    word.id = u"w1"_s;
    word.word = u"Hund"_s;
    word.meaning = u"dog"_s;
    word.bookLanguage = u"de-DE"_s;
    word.nativeLanguage = u"English"_s;
    word.createdAt = u"2026-01-02T10:00:00Z"_s;
    QVERIFY(putRecord(u"vocab"_s, word.id, word.toMap()));
    // Waits for the sample books to reach the grid. Several cases move through cards and open the
    // first one.
    QTRY_VERIFY(item(u"bookGrid"_s) && item(u"bookGrid"_s)->property("count").toInt() > 0);
    // Shortcuts work in the window that has the keyboard, as on a desktop.
    m_app->window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_app->window()));
}

void KeyboardTest::init()
{
    // Any page transition has to end first. Depth 1 means the reader or any other pushed page has
    // been left again, which readerFromTheKeyboard ensures with its last Escape.
    QTRY_VERIFY(!item(u"pageStack"_s)->property("busy").toBool());
    QCOMPARE(item(u"pageStack"_s)->property("depth").toInt(), 1);
}

void KeyboardTest::cleanupTestCase()
{
    // The program goes before the stores, so it no longer holds them when they are closed.
    m_app.reset();
    Stores::closeAll();
}

QObject *KeyboardTest::object(const QString &name) const
{
    if (QObject *found = m_app->window()->findChild<QObject *>(name))
        return found;
    return item(name);
}

void KeyboardTest::showTab(int tab)
{
    // A tab number outside 0 to 2 would make at() below fail.
    object(u"libraryScreen"_s)->setProperty("selectedTab", tab);
    const QString screen = QStringList{u"bookshelfTab"_s, u"vocabScreen"_s, u"settingsScreen"_s}.at(tab);
    QTRY_VERIFY(item(screen) && item(screen)->isVisible());
}

void KeyboardTest::focus(const QString &name)
{
    QQuickItem *target = item(name);
    // For "fontSizeRow/slider", the item fontSizeRow is looked up first and then searched for a
    // descendant named slider.
    if (name.contains(u'/'))
        target = findItem(item(name.section(u'/', 0, 0)), name.section(u'/', 1));
    QVERIFY2(target, qPrintable(name));
    // The focus is given with the reason a Tab key would give, the same as a key-driven move.
    target->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY(target->hasActiveFocus());
}

// The focused item's objectName, or its nearest named ancestor's; a named view's current delegate
// (which holds a view's focus) by the view's name (a menu's items sit in a view without one), and
// a slider inside a settings row with its row's ("fontSizeRow/slider").
QString KeyboardTest::focusedName() const
{
    // Climbs from the focused item to its nearest ancestor with an objectName. If there is none,
    // the result is an empty string.
    QQuickItem *at = m_app->window()->activeFocusItem();
    while (at && at->objectName().isEmpty())
        at = at->parentItem();
    if (!at)
        return {};
    // If that item is the current delegate of a named view, its parent is the view's content item
    // and its grandparent is the view. A focused book card therefore reports as "bookGrid".
    if (QQuickItem *content = at->parentItem(); content && content->parentItem()
        && content->parentItem()->inherits("QQuickItemView") && !content->parentItem()->objectName().isEmpty()
        && content->parentItem()->property("currentItem").value<QQuickItem *>() == at)
        return content->parentItem()->objectName();
    // Only items named "slider" are qualified, because several settings rows each hold one.
    if (at->objectName() != u"slider"_s)
        return at->objectName();
    // Takes the nearest named ancestor above the slider: a slider inside fontSizeRow gives
    // "fontSizeRow/slider". With no named ancestor the name stays "slider".
    for (QQuickItem *row = at->parentItem(); row; row = row->parentItem()) {
        if (!row->objectName().isEmpty())
            return row->objectName() + u"/slider"_s;
    }
    return at->objectName();
}

void KeyboardTest::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // Sent to the window rather than to an item, so the window delivers it to the focused item and
    // any window shortcut sees it first.
    QTest::keyClick(m_app->window(), key, modifiers);
}

void KeyboardTest::shortcutsChangeTabs_data()
{
    // Keys and modifiers are stored as ints and cast back in the test. Tabs are numbered 0
    // Library, 1 Vocabulary, 2 Settings.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("to");
    QTest::addRow("Ctrl+2 shows Vocabulary") << 0 << int(Qt::Key_2) << int(Qt::ControlModifier) << 1;
    QTest::addRow("Ctrl+3 shows Settings") << 0 << int(Qt::Key_3) << int(Qt::ControlModifier) << 2;
    QTest::addRow("Ctrl+1 shows the Library") << 2 << int(Qt::Key_1) << int(Qt::ControlModifier) << 0;
    QTest::addRow("Ctrl+Tab moves to the next tab") << 1 << int(Qt::Key_Tab) << int(Qt::ControlModifier) << 2;
    QTest::addRow("Ctrl+Tab wraps to the first") << 2 << int(Qt::Key_Tab) << int(Qt::ControlModifier) << 0;
    // Qt reports Shift+Tab as Key_Backtab, so that key is sent, together with Ctrl and Shift.
    QTest::addRow("Ctrl+Shift+Tab wraps to the last")
        << 0 << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier) << 2;
    QTest::addRow("Ctrl+Shift+Tab moves back")
        << 2 << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier) << 1;
}

void KeyboardTest::shortcutsChangeTabs()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, to);
    showTab(from);
    // this-> is needed because the fetched int named key hides the member function.
    this->key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Checks both the screen's selectedTab and the navigation bar's selectedIndex, so the two
    // cannot disagree after a shortcut.
    QTRY_COMPARE(object(u"libraryScreen"_s)->property("selectedTab").toInt(), to);
    QTRY_VERIFY(item(u"navigationBar"_s)->property("selectedIndex").toInt() == to);
}

void KeyboardTest::tabReachesEveryControlInOrder_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("order");
    const QStringList tabs{u"navLibrary"_s, u"navVocabulary"_s, u"navSettings"_s};
    // Each list ends where it starts, so the walk proves Tab wraps from the last navigation tab
    // back to the first control. Library has six stops, so five Tab presses.
    QTest::addRow("Library") << 0 << QStringList{u"addBookButton"_s, u"bookGrid"_s} + tabs + QStringList{u"addBookButton"_s};
    QTest::addRow("Vocabulary")
        << 1
        << QStringList{u"exportButton"_s, u"searchField"_s, u"vocabList"_s, u"deleteWordButton"_s} + tabs
               + QStringList{u"exportButton"_s};
    QTest::addRow("Settings") << 2
                              << QStringList{u"themeModeLight"_s,    u"themeModeDark"_s,
                                             u"themeModeSystem"_s,   u"fontRow"_s,
                                             u"fontSizeRow/slider"_s, u"lineHeightRow/slider"_s,
                                             u"nativeLanguageRow"_s, u"bookLanguageRow"_s,
                                             u"supportRow"_s,        u"privacyRow"_s}
                                     + tabs + QStringList{u"themeModeLight"_s};
}

void KeyboardTest::tabReachesEveryControlInOrder()
{
    QFETCH(int, tab);
    QFETCH(QStringList, order);
    showTab(tab);
    walkBothWays(order);
}

// Tab from the first stop reaches every stop in order; Shift+Tab then walks the same stops back,
// one key per stop.
void KeyboardTest::walkBothWays(const QStringList &order)
{
    // Focuses the first stop directly. The walk then takes order.size() - 1 presses each way.
    focus(order.first());
    QStringList reached{focusedName()};
    for (qsizetype i = 1; i < order.size(); ++i) {
        key(Qt::Key_Tab);
        reached.append(focusedName());
    }
    // The names are joined before comparing, so a failure prints the whole sequence that was
    // reached.
    QCOMPARE(reached.join(u", "_s), order.join(u", "_s));
    // The walk back starts where the forward walk ended, on the last stop, which is the same
    // control as the first.
    QStringList back{focusedName()};
    for (qsizetype i = 1; i < order.size(); ++i) {
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        back.append(focusedName());
    }
    // Reversed, so the collected names read in forward order and can be compared with the same
    // expected list.
    std::reverse(back.begin(), back.end());
    QCOMPARE(back.join(u", "_s), order.join(u", "_s));
}

void KeyboardTest::enterAndSpacePressTheFocusedControl_data()
{
    // Each row gives the tab to show, the control to focus, the key to press, the object expected
    // to change and the property and value it must reach.
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addRow("Enter on a colour scheme") << 2 << u"themeModeLight"_s << int(Qt::Key_Return)
                                              << u"themeModeLight"_s << QByteArray("selected") << QVariant(true);
    QTest::addRow("Space on a colour scheme") << 2 << u"themeModeDark"_s << int(Qt::Key_Space)
                                              << u"themeModeDark"_s << QByteArray("selected") << QVariant(true);
    QTest::addRow("Enter on the Font row") << 2 << u"fontRow"_s << int(Qt::Key_Return) << u"fontPicker"_s
                                           << QByteArray("opened") << QVariant(true);
    QTest::addRow("Space on the My language row") << 2 << u"nativeLanguageRow"_s << int(Qt::Key_Space)
                                                  << u"nativeLanguagePicker"_s << QByteArray("opened") << QVariant(true);
    QTest::addRow("keypad Enter on the Book language row") << 2 << u"bookLanguageRow"_s << int(Qt::Key_Enter)
                                                           << u"bookLanguagePicker"_s << QByteArray("opened") << QVariant(true);
    QTest::addRow("Enter on a tab") << 0 << u"navVocabulary"_s << int(Qt::Key_Return) << u"libraryScreen"_s
                                    << QByteArray("selectedTab") << QVariant(1);
    QTest::addRow("Space on a tab") << 1 << u"navSettings"_s << int(Qt::Key_Space) << u"libraryScreen"_s
                                    << QByteArray("selectedTab") << QVariant(2);
    // Deleting the word shows a notice; the test then restores the word.
    QTest::addRow("Enter on a word's delete button") << 1 << u"deleteWordButton"_s << int(Qt::Key_Return)
                                                     << u"notice"_s << QByteArray("opened") << QVariant(true);
}

void KeyboardTest::enterAndSpacePressTheFocusedControl()
{
    QFETCH(int, tab);
    QFETCH(QString, focused);
    QFETCH(int, key);
    QFETCH(QString, changed);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    showTab(tab);
    focus(focused);
    // Key_Enter is the keypad's Enter, so it is sent with KeypadModifier, as a keypad would send
    // it.
    this->key(Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    // The object may only be created once the control has been pressed, so its presence is polled
    // before its property.
    QTRY_VERIFY(object(changed));
    QTRY_COMPARE(object(changed)->property(property), value);
    if (changed == u"notice"_s) {
        // The deleted word comes back with Ctrl+Z, for the cases after this one.
        this->key(Qt::Key_Z, Qt::ControlModifier);
        // A count of one means the saved word is back, so later cases still find vocabList and
        // deleteWordButton.
        QTRY_COMPARE(object(u"vocabularyModel"_s)->property("count").toInt(), 1);
    } else if (property == "opened") {
        this->key(Qt::Key_Escape);
        QTRY_VERIFY(!object(changed)->property("visible").toBool());
    }
}

void KeyboardTest::escapeClosesEveryDialog_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("dialog");
    QTest::addRow("font picker") << 2 << u"fontRow"_s << u"fontPicker"_s;
    QTest::addRow("book language picker") << 2 << u"bookLanguageRow"_s << u"bookLanguagePicker"_s;
    // The removal question is opened with Delete on the focused book grid, not with Return.
    QTest::addRow("removal question") << 0 << u"bookGrid"_s << u"removeBookDialog"_s;
}

void KeyboardTest::escapeClosesEveryDialog()
{
    QFETCH(int, tab);
    QFETCH(QString, opener);
    QFETCH(QString, dialog);
    showTab(tab);
    focus(opener);
    key(opener == u"bookGrid"_s ? Qt::Key_Delete : Qt::Key_Return);
    QTRY_VERIFY(object(dialog) && object(dialog)->property("opened").toBool());
    key(Qt::Key_Escape);
    // Waits for visible to turn false, not opened, so the popup has fully gone before the focus is
    // checked.
    QTRY_VERIFY(!object(dialog)->property("visible").toBool());
    // The focus goes back where it was, so the walk goes on from there.
    QTRY_COMPARE(focusedName(), opener);
}

void KeyboardTest::cardMenuFromTheKeyboard_data()
{
    QTest::addColumn<int>("menuKey");
    QTest::addColumn<int>("modifiers");
    // Both keys are ways of asking for a context menu, and each row runs the whole sequence.
    QTest::addRow("the Menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
    QTest::addRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
}

void KeyboardTest::cardMenuFromTheKeyboard()
{
    QFETCH(int, menuKey);
    QFETCH(int, modifiers);
    showTab(0);
    focus(u"bookGrid"_s);
    // Home makes the first card current, so the card whose menu opens is known.
    key(Qt::Key_Home);
    QQuickItem *card = item(u"bookGrid"_s)->property("currentItem").value<QQuickItem *>();
    QVERIFY(card);
    // The card count is kept, so the end of the test can show that cancelling removed nothing.
    const int books = item(u"bookGrid"_s)->property("count").toInt();

    key(Qt::Key(menuKey), Qt::KeyboardModifiers(modifiers));
    QObject *menu = nullptr;
    // The menu is read from the card's menu property on every poll, because it may not exist until
    // the key has been handled.
    QTRY_VERIFY((menu = card->property("menu").value<QObject *>()) && menu->property("opened").toBool());
    QTRY_COMPARE(focusedName(), u"removeMenuItem"_s);
    // The arrows move within the menu; Remove, its only item, stays reachable.
    key(Qt::Key_Down);
    QCOMPARE(focusedName(), u"removeMenuItem"_s);
    key(Qt::Key_Escape);
    QTRY_VERIFY(!menu->property("visible").toBool());
    QTRY_COMPARE(focusedName(), u"bookGrid"_s);

    // Enter on Remove asks first; Escape keeps the book.
    key(Qt::Key(menuKey), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(menu->property("opened").toBool());
    QTRY_COMPARE(focusedName(), u"removeMenuItem"_s);
    // Return on Remove closes the menu and opens the removal question, instead of removing the
    // book at once.
    key(Qt::Key_Return);
    QTRY_VERIFY(object(u"removeBookDialog"_s) && object(u"removeBookDialog"_s)->property("opened").toBool());
    QVERIFY(!menu->property("visible").toBool());
    key(Qt::Key_Escape);
    QTRY_VERIFY(!object(u"removeBookDialog"_s)->property("visible").toBool());
    QCOMPARE(item(u"bookGrid"_s)->property("count").toInt(), books);
    QTRY_COMPARE(focusedName(), u"bookGrid"_s);
}

void KeyboardTest::focusRingFollowsTheKeyboardOnly()
{
    showTab(0);
    // The window's KeyboardFocus object has to exist; the ring below depends on it.
    auto *keyboard = m_app->window()->findChild<KeyboardFocus *>(u"keyboardFocus"_s);
    QVERIFY(keyboard);
    QQuickItem *ring = item(u"focusRing"_s);
    QVERIFY(ring);
    focus(u"bookGrid"_s);
    // A Shift+Tab from the grid reaches the add button by a key, so the ring should show.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusedName(), u"addBookButton"_s);
    QQuickItem *button = item(u"addBookButton"_s);
    const QRectF around = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
    QTRY_VERIFY(ring->isVisible());
    const QRectF drawn = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
    // The ring must enclose the button and be less than 16 pixels wider than it in total. For a
    // button 40 pixels wide, the ring may be at most 55 wide.
    QVERIFY2(drawn.contains(around) && drawn.adjusted(8, 8, -8, -8).width() < around.width(),
             qPrintable(u"ring %1,%2 %3x%4"_s.arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())));
    // Saved to the test artefacts' screenshots folder after the theme has settled.
    saveScreenshot(*m_app, u"focus-ring-add-book.png"_s);
    // A click puts the mouse in charge: no ring until a key moves the focus again.
    QTest::mouseClick(m_app->window(), Qt::LeftButton, {}, item(u"navigationBar"_s)->mapToScene({5, 5}).toPoint());
    QTRY_VERIFY(!ring->isVisible());
    key(Qt::Key_Tab);
    QTRY_VERIFY(ring->isVisible());
}

void KeyboardTest::iconButtonsLeaveFocusToTheRing_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("button");
    // after is the stop just after the button in that tab's Tab order, so a single Shift+Tab lands
    // on the button.
    QTest::addRow("Add book") << 0 << u"bookGrid"_s << u"addBookButton"_s;
    QTest::addRow("Export CSV") << 1 << u"searchField"_s << u"exportButton"_s;
}

// A focused icon button looks as it does unfocused, inside the window's ring: the style's own
// focus disc was drawn behind the icon (and at times at the window's corner instead).
void KeyboardTest::iconButtonsLeaveFocusToTheRing()
{
    QFETCH(int, tab);
    QFETCH(QString, after);
    QFETCH(QString, button);
    showTab(tab);
    focus(after);
    QQuickItem *target = item(button);
    QVERIFY(target);
    // The button's area shrunk by 6 pixels on each side, so the ring drawn around the button lies
    // outside the compared region.
    const QRect inside = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()))
                             .toAlignedRect()
                             .adjusted(6, 6, -6, -6);
    // The style's focus effects fade in: compare pictures once two grabs in a row agree.
    const auto settledPicture = [this, inside] {
        QImage previous;
        QImage now = m_app->window()->grabWindow().copy(inside);
        // At most 250 grabs 20 ms apart, about 5 seconds. The loop stops as soon as two grabs in a
        // row are equal.
        for (int grabs = 0; grabs < 250 && now != previous; ++grabs) {
            previous = now;
            QTest::qWait(20);
            now = m_app->window()->grabWindow().copy(inside);
        }
        return now;
    };
    // Taken while the focus is on the neighbouring control, before the button has the focus.
    const QImage unfocused = settledPicture();
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusedName(), button);
    QTRY_VERIFY(item(u"focusRing"_s)->isVisible());
    const QImage focused = settledPicture();
    saveScreenshot(*m_app, u"focused-icon-button-%1.png"_s.arg(button));
    // Only an exact match passes. Any pixel of the button that changes with the focus fails the
    // test.
    QVERIFY2(focused == unfocused, qPrintable(button + u" draws something of its own for the focus"_s));
    // The corner of the window stays the title bar's colour.
    const QImage window = m_app->window()->grabWindow();
    // The pixel two in from the top-left corner must equal one a third of the way along the top
    // row.
    QCOMPARE(window.pixelColor(2, 2), window.pixelColor(window.width() / 3, 2));
}

void KeyboardTest::readerFromTheKeyboard()
{
    showTab(0);
    focus(u"bookGrid"_s);
    // Home then Return opens the first card's book in the reader.
    key(Qt::Key_Home);
    key(Qt::Key_Return);
    QTRY_VERIFY(reader() && item(u"readerScreen"_s) && item(u"readerScreen"_s)->isVisible());
    QTRY_VERIFY(!item(u"pageStack"_s)->property("busy").toBool());
    // The page's sentences have to be loaded before playing or moving a cursor means anything.
    QTRY_VERIFY(reader()->sentenceCount() > 0);

    // Space plays and pauses while no control has the focus.
    key(Qt::Key_Space);
    QTRY_COMPARE(reader()->readingState(), ReaderViewModel::Playing);
    key(Qt::Key_Space);
    QTRY_COMPARE(reader()->readingState(), ReaderViewModel::Paused);
    // S stops reading altogether, which returns the state to Idle rather than Paused.
    key(Qt::Key_S);
    QTRY_COMPARE(reader()->readingState(), ReaderViewModel::Idle);

    // A focused slider takes Left and Right; the page stays.
    const int page = reader()->currentPage();
    const double speed = reader()->speed();
    focus(u"speedSlider"_s);
    // One Right step raises the speed by exactly 0.25.
    key(Qt::Key_Right);
    QTRY_COMPARE(reader()->speed(), speed + 0.25);
    QCOMPARE(reader()->currentPage(), page);

    // A focused button takes Space: it is pressed, reading does not start.
    focus(u"nextPageButton"_s);
    key(Qt::Key_Space);
    // Next page moves on by pagesPerView pages, not by a single page.
    QTRY_COMPARE(reader()->currentPage(), page + reader()->pagesPerView());
    QCOMPARE(reader()->readingState(), ReaderViewModel::Idle);

    // Tab goes round the reader's controls and its text, and Shift+Tab back.
    // The shadowing gap is no stop while the pause after each sentence is off: it means nothing then.
    walkBothWays({u"backButton"_s, u"languageButton"_s, u"pageView"_s, u"speedSlider"_s, u"playPauseButton"_s,
                  u"previousPageButton"_s, u"nextPageButton"_s, u"replayButton"_s, u"replaySlowerButton"_s,
                  u"loopButton"_s, u"pauseAfterSentenceButton"_s, u"backButton"_s});

    // On the text the arrows move a word cursor and Enter opens the word under it.
    focus(u"pageView"_s);
    // Focusing the text puts the word cursor on the first word of some sentence.
    QTRY_VERIFY(reader()->cursorSentence() >= 0);
    QCOMPARE(reader()->cursorWord(), 0);
    key(Qt::Key_Right);
    QCOMPARE(reader()->cursorWord(), 1);
    QQuickItem *sentence = nullptr;
    // The sentence item is found by the cursor's sentence number. The assignment sits inside the
    // poll so it is repeated until the item exists.
    QTRY_VERIFY(sentence = item(u"sentence_%1"_s.arg(reader()->cursorSentence())));
    // The word at index 1 is the one under the cursor after one Right press. cleanWord makes it
    // comparable with the sheet's word.
    const QString word = ReaderViewModel::cleanWord(sentence->property("words").toStringList().at(1));
    key(Qt::Key_Return);
    QObject *sheet = object(u"wordDefinitionSheet"_s);
    QTRY_VERIFY(sheet->property("opened").toBool());
    QCOMPARE(sheet->property("word").toString(), word);
    key(Qt::Key_Escape);
    QTRY_VERIFY(!sheet->property("visible").toBool());
    // Closing the sheet hands the focus back to the text, and the cursor stays on the same word.
    QTRY_COMPARE(focusedName(), u"pageView"_s);
    QCOMPARE(reader()->cursorWord(), 1);
    key(Qt::Key_Escape); // puts the cursor away; the reader stays
    QTRY_COMPARE(reader()->cursorSentence(), -1);
    QVERIFY(item(u"readerScreen"_s));

    // The language dialog from its shortcut; Escape closes it, then leaves the reader.
    key(Qt::Key_L, Qt::ControlModifier);
    QTRY_VERIFY(object(u"languageDialog"_s)->property("opened").toBool());
    key(Qt::Key_Escape);
    QTRY_VERIFY(!object(u"languageDialog"_s)->property("visible").toBool());
    // The first Escape only closes the dialog. The second leaves the reader, bringing the stack
    // back to depth 1 as init expects.
    QVERIFY(item(u"readerScreen"_s));
    key(Qt::Key_Escape);
    QTRY_COMPARE(item(u"pageStack"_s)->property("depth").toInt(), 1);
}

// Expands to a main that selects the test display before QGuiApplication is created and forces 96
// DPI.
TAVRO_GUI_TEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"

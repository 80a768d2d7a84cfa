#pragma once

// What the interface tests share: the program started on a fresh data folder, items found by objectName, presses
// as a mouse and as a screen reader make them, and screenshots saved as artefacts.

#include "services/library/display_settings_service.h"
#include "shell/tavro_application.h"
#include "store/store.h"
#include "tests/support/test_http_server.h"
#include "theme/theme_controller.h"

#include <QAccessible>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace tavro::test {

/// Searches the visual tree: view delegates and open popups have no QObject parent to find them by.
inline QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

/// A visible item of that name: a dialog opened again leaves its earlier, hidden copy behind.
inline QQuickItem *findVisibleItem(QQuickItem *root, const QString &name)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findVisibleItem(child, name))
            return found;
    }
    return nullptr;
}

/// The ids of the sample books the program installs, in manifest order.
inline QStringList manifestIds()
{
    QFile file(QStringLiteral(":/assets/sample_books/manifest.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList ids;
    for (const auto &element : QJsonDocument::fromJson(file.readAll()).array())
        ids.append(element[QStringLiteral("id")].toString());
    return ids;
}

inline bool openStore(const QString &name)
{
    return QCoro::waitFor([](QString n) -> QCoro::Task<bool> { co_return (co_await Stores::open(n)).ok(); }(name));
}

inline bool putRecord(const QString &store, const QString &key, const Value &value)
{
    return QCoro::waitFor(Stores::lookup(store).put(key, value)).ok();
}

/// Empties an open store.
inline void clearStore(const QString &name)
{
    Store &store = Stores::lookup(name);
    for (const StoreKey &key : store.keys())
        QVERIFY(QCoro::waitFor(store.remove(key)).ok());
}

/// A mouse click in the middle of a visible item.
inline void clickItem(QQuickItem *target)
{
    QVERIFY(target);
    QTRY_VERIFY(target->isVisible());
    const QPointF center = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(target->window(), Qt::LeftButton, {}, center.toPoint());
}

/// What a screen reader does: finds the item by its accessible name and runs its press action.
inline void pressAccessibly(QQuickItem *target, const QString &expectedName)
{
    QVERIFY(target);
    QAccessible::setActive(true);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(target);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), expectedName);
    QAccessibleActionInterface *actions = accessible->actionInterface();
    QVERIFY2(actions, qPrintable(expectedName));
    QVERIFY2(actions->actionNames().contains(QAccessibleActionInterface::pressAction()), qPrintable(expectedName));
    actions->doAction(QAccessibleActionInterface::pressAction());
}

/// The text a screen reader reads for an item.
inline QString accessibleName(QQuickItem *target)
{
    QAccessible::setActive(true);
    QAccessibleInterface *accessible = target ? QAccessible::queryAccessibleInterface(target) : nullptr;
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

/// The theme blends its colours over 200 ms; pictures show them once the blend has ended.
inline void waitForSettledTheme(TavroApplication &app)
{
    const ThemeController *theme = ThemeController::create(&app.engine(), &app.engine());
    QTRY_COMPARE(theme->colors(), theme->isDark() ? AppTheme::dark() : AppTheme::light());
}

inline void saveScreenshot(TavroApplication &app, const QString &name)
{
    const QString dir = QDir(QStringLiteral(TAVRO_TEST_ARTIFACTS)).filePath(QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    waitForSettledTheme(app);
    const QImage image = app.window()->grabWindow();
    QVERIFY(!image.isNull());
    QVERIFY(image.save(QDir(dir).filePath(name)));
}

/// A visible button with one of these texts (the buttons of Qt's own dialogs have no objectName).
inline QQuickItem *findButton(QQuickItem *root, const QStringList &texts)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->inherits("QQuickAbstractButton") && texts.contains(root->property("text").toString()))
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findButton(child, texts))
            return found;
    }
    return nullptr;
}

/// The program on its own data folder, as a user starts it.
/// A backend that knows nothing (every request answered 404), so that the pull at start-up finds no
/// words; the program started next is pointed at it.
inline void startSilentBackend(std::unique_ptr<TestHttpServer> &server)
{
    server = std::make_unique<TestHttpServer>();
    QVERIFY(server->start());
    server->setDefaultResponse(jsonResponse(404, "{}"));
    qputenv("TAVRO_BACKEND_URL", server->url().toString().toUtf8());
}

inline void startProgram(std::unique_ptr<TavroApplication> &app, const QString &dataDirectory)
{
    app = std::make_unique<TavroApplication>();
    QVERIFY(QCoro::waitFor(app->start(dataDirectory)));
    QVERIFY(app->window());
    QVERIFY(QTest::qWaitForWindowExposed(app->window()));
}

inline QQuickItem *itemIn(TavroApplication &app, const QString &name)
{
    if (auto *found = app.window()->findChild<QQuickItem *>(name))
        return found;
    return findItem(app.window()->contentItem(), name);
}

} // namespace tavro::test

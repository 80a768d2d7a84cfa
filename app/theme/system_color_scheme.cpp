/*
 * Tracks whether the desktop prefers dark colours and signals when that changes. The constructor
 * first guesses from the application palette, then on Windows reads the registry value once, and
 * elsewhere asks the desktop portal over the session D-Bus, subscribing to its change signal
 * before sending an asynchronous Read. The reply and later change signals both pass through
 * applyPortalValue into set, which emits darkChanged only when the value flips. Until the reply
 * arrives, isDark returns the palette guess.
 */
#include "theme/system_color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPalette>
#include <QSettings>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcScheme, "tavro.theme")

namespace tavro {

namespace {
const QString portalService = u"org.freedesktop.portal.Desktop"_s;
const QString portalPath = u"/org/freedesktop/portal/desktop"_s;
const QString portalInterface = u"org.freedesktop.portal.Settings"_s;
const QString appearanceGroup = u"org.freedesktop.appearance"_s;
const QString colorSchemeKey = u"color-scheme"_s;

bool paletteLooksDark()
{
    // Lightness runs from 0 to 255, so a window colour of lightness 48 counts as dark and one of
    // 200 as light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

// The portal wraps its answer in one or two variants depending on the method.
QVariant unwrap(QVariant value)
{
    // Peels nested QDBusVariant layers until a plain value is left, so a Read reply and a
    // SettingChanged value end up in the same form.
    while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}
} // namespace

SystemColorScheme::SystemColorScheme(QObject *parent) : QObject(parent), m_dark(paletteLooksDark())
{
#ifdef Q_OS_WIN
    QSettings personalize(u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"_s,
                          QSettings::NativeFormat);
    if (personalize.contains(u"AppsUseLightTheme"_s))
        m_dark = personalize.value(u"AppsUseLightTheme"_s).toInt() == 0;
#else
    askPortal();
#endif
}

void SystemColorScheme::set(bool dark)
{
    // Unchanged values emit nothing, so listeners hear only real flips.
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT darkChanged();
}

bool SystemColorScheme::applyPortalValue(const QVariant &value)
{
    const QVariant scheme = unwrap(value);
    bool ok = false;
    const uint preference = scheme.toUInt(&ok);
    // A value that is not a number is ignored and the current preference is kept.
    if (!ok)
        return false;
    // 1 prefers dark, 2 prefers light, 0 states no preference: then the palette decides.
    set(preference == 1 || (preference == 0 && paletteLooksDark()));
    return true;
}

void SystemColorScheme::askPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the initial guess is final.
    if (!bus.isConnected())
        return;
    bus.connect(portalService, portalPath, portalInterface, u"SettingChanged"_s, this,
                SLOT(portalSettingChanged(QString, QString, QDBusVariant)));

    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, u"Read"_s);
    read << appearanceGroup << colorSchemeKey;
    // The call gives up after 2000 ms; the watcher is parented to this object and deleted by the
    // handler once it finishes.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QVariant> reply = *call;
        if (reply.isError()) {
            qCDebug(lcScheme) << "no desktop portal colour scheme:" << reply.error().message();
            // On an error or timeout the current value stays.
            return;
        }
        applyPortalValue(reply.value());
    });
}

void SystemColorScheme::portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    // The portal announces every setting through this signal; only the appearance colour-scheme
    // key is applied.
    if (group == appearanceGroup && key == colorSchemeKey)
        applyPortalValue(value.variant());
}

} // namespace tavro

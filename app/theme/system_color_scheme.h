#pragma once

#include <QDBusVariant>
#include <QObject>

namespace tavro {

/// The operating system's light/dark preference. Linux: the desktop portal's
/// org.freedesktop.appearance color-scheme, followed as it changes; Windows: AppsUseLightTheme.
/// Without either, the lightness of the application palette's window colour decides.
class SystemColorScheme : public QObject {
    Q_OBJECT
public:
    explicit SystemColorScheme(QObject *parent = nullptr);

    bool isDark() const { return m_dark; }

Q_SIGNALS:
    void darkChanged();

private Q_SLOTS:
    void portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void set(bool dark);
    void askPortal();
    bool applyPortalValue(const QVariant &value);

    bool m_dark = false;
};

} // namespace tavro

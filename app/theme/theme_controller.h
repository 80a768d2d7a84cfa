#pragma once

#include "theme/app_theme.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantAnimation>

namespace tavro {

class DisplaySettingsService;
class SystemColorScheme;

/// The theme in force, for QML as the `Theme` singleton: the light or dark theme chosen by the
/// colour-scheme setting ("system" follows the operating system), its palette and text styles.
/// A change of theme blends every colour over 200 ms.
class ThemeController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)
    Q_PROPERTY(tavro::ThemeColors colors READ colors NOTIFY colorsChanged)
    Q_PROPERTY(tavro::AppPalette palette READ palette NOTIFY colorsChanged)
    Q_PROPERTY(tavro::TextStyles text READ text CONSTANT)
    Q_PROPERTY(QString headingFamily READ headingFamily CONSTANT)
    Q_PROPERTY(QString uiFamily READ uiFamily CONSTANT)
    Q_PROPERTY(int cardRadius MEMBER cardRadius CONSTANT)
    Q_PROPERTY(int dialogRadius MEMBER dialogRadius CONSTANT)
    Q_PROPERTY(int sheetRadius MEMBER sheetRadius CONSTANT)
    Q_PROPERTY(int inputRadius MEMBER inputRadius CONSTANT)
    Q_PROPERTY(int buttonRadius MEMBER buttonRadius CONSTANT)
    Q_PROPERTY(int bookCardMaxWidth MEMBER bookCardMaxWidth CONSTANT)
    Q_PROPERTY(int bookCardHeight MEMBER bookCardHeight CONSTANT)
    Q_PROPERTY(int bookGridSpacing MEMBER bookGridSpacing CONSTANT)
    Q_PROPERTY(int coverRadius MEMBER coverRadius CONSTANT)
    Q_PROPERTY(qreal coverTextScrim MEMBER coverTextScrim CONSTANT)

public:
    static constexpr int animationMs = 200;

    ThemeController(DisplaySettingsService *settings, SystemColorScheme *system, QObject *parent = nullptr);

    /// The instance QML receives; main() sets it before the first QML is loaded.
    static void setInstance(ThemeController *instance);
    static ThemeController *create(QQmlEngine *, QJSEngine *);

    bool isDark() const { return m_target.dark; }
    ThemeColors colors() const { return m_shown; }
    AppPalette palette() const { return m_shownPalette; }
    TextStyles text() const { return m_text; }
    QString headingFamily() const;
    QString uiFamily() const;

    /// The family to draw for a requested family name (bundled, installed, or a fallback).
    Q_INVOKABLE QString fontFamily(const QString &requested) const;

Q_SIGNALS:
    void darkChanged();
    void colorsChanged();

private:
    void follow();
    bool wantsDark() const;

    QPointer<DisplaySettingsService> m_settings;
    SystemColorScheme *m_system;
    ThemeColors m_from, m_target, m_shown;
    AppPalette m_fromPalette, m_shownPalette;
    TextStyles m_text;
    QVariantAnimation m_animation;
    const int cardRadius = AppTheme::cardRadius;
    const int dialogRadius = AppTheme::dialogRadius;
    const int sheetRadius = AppTheme::sheetRadius;
    const int inputRadius = AppTheme::inputRadius;
    const int buttonRadius = AppTheme::buttonRadius;
    const int bookCardMaxWidth = AppTheme::bookCardMaxWidth;
    const int bookCardHeight = AppTheme::bookCardHeight;
    const int bookGridSpacing = AppTheme::bookGridSpacing;
    const int coverRadius = AppTheme::coverRadius;
    const qreal coverTextScrim = AppTheme::coverTextScrim;
};

} // namespace tavro

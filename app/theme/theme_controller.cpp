/*
 * Keeps three themes: the one being left (m_from), the one chosen (m_target) and the one on screen
 * (m_shown), with matching palettes. The constructor shows the chosen theme at once. After that, a
 * change in the display settings or the system scheme calls follow, which starts the animation
 * from whatever is on screen. Each animation tick blends into m_shown and emits colorsChanged. QML
 * reaches the object through create, which returns the instance given to setInstance.
 */
#include "theme/theme_controller.h"

#include "services/library/display_settings_service.h"
#include "theme/font_provider.h"
#include "theme/system_color_scheme.h"

using namespace Qt::StringLiterals;

namespace tavro {

namespace {
// A QPointer, so it reads null once the controller is destroyed.
QPointer<ThemeController> s_instance;
}

ThemeController::ThemeController(DisplaySettingsService *settings, SystemColorScheme *system, QObject *parent)
    : QObject(parent), m_settings(settings), m_system(system), m_text(TextStyles::standard())
{
    m_target = wantsDark() ? AppTheme::dark() : AppTheme::light();
    // With all three equal, the first blend begins from the theme that was shown.
    m_shown = m_from = m_target;
    m_shownPalette = m_fromPalette = AppPalette::of(m_target);

    m_animation.setDuration(animationMs);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const qreal t = value.toReal();
        m_shown = ThemeColors::blend(m_from, m_target, t);
        // The palette target is looked up on each tick from m_target's dark flag.
        m_shownPalette = AppPalette::blend(m_fromPalette, AppPalette::of(m_target), t);
        Q_EMIT colorsChanged();
    });

    if (settings)
        connect(settings, &DisplaySettingsService::changed, this, &ThemeController::follow);
    if (system)
        connect(system, &SystemColorScheme::darkChanged, this, &ThemeController::follow);
}

void ThemeController::setInstance(ThemeController *instance)
{
    s_instance = instance;
}

ThemeController *ThemeController::create(QQmlEngine *, QJSEngine *engine)
{
    Q_ASSERT(s_instance);
    // The controller stays owned by C++, so the QML engine never deletes it.
    engine->setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

bool ThemeController::wantsDark() const
{
    // Without settings the light theme is used, whatever the system prefers.
    if (!m_settings)
        return false;
    switch (m_settings->themeMode()) {
    case DisplaySettingsService::ThemeMode::Light:
        return false;
    case DisplaySettingsService::ThemeMode::Dark:
        return true;
    case DisplaySettingsService::ThemeMode::System:
        break;
    }
    return m_system && m_system->isDark();
}

void ThemeController::follow()
{
    // Both themes are rebuilt on every settings notification, as the root does on each rebuild.
    const ThemeColors target = wantsDark() ? AppTheme::dark() : AppTheme::light();
    if (target == m_target)
        return;
    // Starting from m_shown rather than the old target lets a change in mid-blend continue from
    // the colours on screen.
    m_from = m_shown;
    m_fromPalette = m_shownPalette;
    // Compared before m_target is replaced; because isDark reads m_target, the dark property
    // changes at the start of the blend, not at its end.
    const bool darkFlips = target.dark != m_target.dark;
    m_target = target;
    // Stopping and then starting restarts the 0 to 1 run even when one is already under way.
    m_animation.stop();
    m_animation.start();
    if (darkFlips)
        Q_EMIT darkChanged();
}

QString ThemeController::headingFamily() const
{
    return FontProvider::family(u"Playfair Display"_s);
}

QString ThemeController::uiFamily() const
{
    return FontProvider::family(u"Poppins"_s);
}

QString ThemeController::fontFamily(const QString &requested) const
{
    return FontProvider::family(requested);
}

} // namespace tavro

#include "services/library/display_settings_service.h"
#include "tests/support/store_sandbox.h"
#include "theme/app_theme.h"
#include "theme/theme_controller.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace tavro;
using namespace Qt::StringLiterals;
using Mode = DisplaySettingsService::ThemeMode;

class ThemeTest : public QObject {
    Q_OBJECT
private slots:
    void paletteEqualsTheThemeColoursOfItsBrightness_data();
    void paletteEqualsTheThemeColoursOfItsBrightness();
    void darkThemeSharesOneSurfaceColour();
    void settingsChooseTheThemeAndTheChangeIsBlended();
};

void ThemeTest::paletteEqualsTheThemeColoursOfItsBrightness_data()
{
    QTest::addColumn<ThemeColors>("theme");
    QTest::addRow("light") << AppTheme::light();
    QTest::addRow("dark") << AppTheme::dark();
}

void ThemeTest::paletteEqualsTheThemeColoursOfItsBrightness()
{
    QFETCH(ThemeColors, theme);
    const AppPalette &palette = AppPalette::of(theme);
    QCOMPARE(palette.accent, theme.primary);
    QCOMPARE(palette.onAccent, theme.filledButtonContent);
    QCOMPARE(palette.muted, theme.inputHint);
    QCOMPARE(palette.muted, theme.iconButton);
    QCOMPARE(palette.line, theme.divider);
    QCOMPARE(palette.line, theme.cardBorder);
    QCOMPARE(palette.panel, theme.surfaceContainerHighest);
}

void ThemeTest::darkThemeSharesOneSurfaceColour()
{
    const ThemeColors dark = AppTheme::dark();
    for (const QColor &c : {dark.surface, dark.dialogBackground, dark.cardBackground, AppPalette::dark().panel})
        QCOMPARE(c, dark.surfaceContainerHighest);
    QCOMPARE(AppTheme::light().inputFill, AppPalette::light().panel);
}

void ThemeTest::settingsChooseTheThemeAndTheChangeIsBlended()
{
    test::StoreSandbox stores;
    QVERIFY(stores.open(u"settings"_s));
    DisplaySettingsService settings;
    ThemeController theme(&settings, nullptr);
    QVERIFY(theme.isDark()); // the default mode
    QCOMPARE(theme.colors(), AppTheme::dark());

    QSignalSpy colours(&theme, &ThemeController::colorsChanged);
    settings.setThemeMode(Mode::Light);
    QVERIFY(!theme.isDark());
    QCOMPARE(theme.colors().background, AppTheme::dark().background); // not switched at once
    QTRY_COMPARE(theme.colors(), AppTheme::light());
    QVERIFY(colours.count() > 2); // intermediate frames
}

QTEST_MAIN(ThemeTest)
#include "theme_test.moc"

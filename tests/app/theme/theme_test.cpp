/*
 * Checks the theme against its colour tables and its settings. AppPalette's roles must equal the
 * matching ThemeColors fields of each brightness, and the dark theme must use one surface colour
 * throughout. Every listed text and background pair must reach a contrast of at least 4.5:1, the
 * WCAG AA level for body text. A theme mode set through DisplaySettingsService must reach
 * ThemeController's colours through a blend rather than at once, which needs a settings store
 * opened in a sandbox.
 */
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
    void textContrastReachesAA_data();
    void textContrastReachesAA();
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

namespace {

// A colour laid at some opacity over an opaque one.
QColor over(const QColor &top, qreal opacity, const QColor &below)
{
    // Linear blend per channel. Opacity 1 gives the top colour and 0 gives the colour below; red
    // 1.0 laid at 0.6 over red 0.0 gives 0.6. Alpha is not read.
    const auto lay = [opacity](float t, float b) { return b + (t - b) * float(opacity); };
    return QColor::fromRgbF(lay(top.redF(), below.redF()), lay(top.greenF(), below.greenF()),
                            lay(top.blueF(), below.blueF()));
}

} // namespace

void ThemeTest::textContrastReachesAA_data()
{
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    // Each theme adds ten rows, tagged "light: …" or "dark: …" through the row lambda.
    for (const ThemeColors &theme : {AppTheme::light(), AppTheme::dark()}) {
        const AppPalette &palette = AppPalette::of(theme);
        const char *name = theme.dark ? "dark" : "light";
        const auto row = [name](const char *what) -> QTestData & { return QTest::addRow("%s: %s", name, what); };
        row("body text on the page") << theme.text << theme.background;
        row("muted text on the page (Settings footer, counts)") << palette.muted << theme.background;
        row("muted text on a panel (language tags)") << palette.muted << palette.panel;
        row("accent text on the page (section titles, row values)") << palette.accent << theme.background;
        row("accent text on a surface") << palette.accent << theme.surface;
        row("search hint in its field") << theme.inputHint << theme.inputFill;
        row("filled button") << theme.filledButtonContent << theme.filledButtonBackground;
        row("error text on a dialog") << theme.error << theme.dialogBackground;
        // A drawn cover fades to 60 % of its colour over the page, then darkens under its lettering:
        // the lightest cover colour (gold); a cover picture may be white where the lettering is.
        const QColor cover = over(QColor(0xD4AF37), 0.6, theme.background);
        // The background is black at AppTheme::coverTextScrim over the faded cover, which is the
        // colour the white lettering actually sits on.
        row("lettering on the lightest drawn cover") << QColor(Qt::white) << over(Qt::black, AppTheme::coverTextScrim, cover);
        row("lettering on a white cover picture") << QColor(Qt::white) << over(Qt::black, AppTheme::coverTextScrim, Qt::white);
    }
}

void ThemeTest::textContrastReachesAA()
{
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    const qreal ratio = AppTheme::contrastRatio(text, background);
    // A failing row reports both colours and the ratio to two decimals.
    QVERIFY2(ratio >= 4.5, qPrintable(u"%1 on %2: %3:1"_s.arg(text.name(), background.name()).arg(ratio, 0, 'f', 2)));
}

void ThemeTest::settingsChooseTheThemeAndTheChangeIsBlended()
{
    // The settings store is opened in the sandbox before the service and controller are built on
    // it.
    test::StoreSandbox stores;
    QVERIFY(stores.open(u"settings"_s));
    DisplaySettingsService settings;
    ThemeController theme(&settings, nullptr);
    // With nothing stored, the controller starts dark.
    QVERIFY(theme.isDark()); // the default mode
    QCOMPARE(theme.colors(), AppTheme::dark());

    // The spy is attached before the change, so every colorsChanged sent during the blend is
    // counted.
    QSignalSpy colours(&theme, &ThemeController::colorsChanged);
    settings.setThemeMode(Mode::Light);
    QVERIFY(!theme.isDark());
    // isDark flips at once, but the colours still begin at the dark background.
    QCOMPARE(theme.colors().background, AppTheme::dark().background); // not switched at once
    // QTRY_COMPARE keeps processing events and retrying until the blend reaches the light colours
    // or Qt's default timeout runs out.
    QTRY_COMPARE(theme.colors(), AppTheme::light());
    // More than two emissions show that intermediate colours were sent, not only the final ones.
    QVERIFY(colours.count() > 2); // intermediate frames
}

QTEST_MAIN(ThemeTest)
#include "theme_test.moc"

/*
 * Builds the two colour themes, their five-colour palettes and the text styles, and blends any two
 * themes or palettes for animated switches. AppTheme::light and dark build a fresh ThemeColors on
 * each call, while AppPalette::light and dark hand out one static instance each; AppPalette::of
 * picks between them by a theme's dark flag. Both blend functions go through one template that
 * walks Qt's property metadata, so a colour declared as a Q_PROPERTY is blended with no further
 * code. Fonts come from FontProvider, whose registerBundledFonts must already have run for
 * TextStyles::standard to find bundled files; otherwise installed or fallback faces are used.
 */
#include "theme/app_theme.h"

#include "theme/font_provider.h"

#include <QMetaProperty>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tavro {

namespace {

// Parses a colour name such as "#RRGGBB" and then replaces its alpha, where opacity 0 is fully
// clear and 1 fully opaque.
QColor withOpacity(const char *rgb, qreal opacity)
{
    QColor color(QString::fromLatin1(rgb));
    color.setAlphaF(float(opacity));
    return color;
}

// Interpolates each channel linearly in floating-point RGB, alpha included: t = 0 gives a, t = 1
// gives b, and t = 0.5 with reds 0.0 and 1.0 gives red 0.5.
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    const auto lerp = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()),
                            lerp(a.blueF(), b.blueF()), lerp(a.alphaF(), b.alphaF()));
}

// Blends every QColor property of a gadget; the property list is the one place colours are named.
template<typename Gadget>
Gadget blendColors(const Gadget &a, const Gadget &b, qreal t)
{
    // Non-colour properties such as ThemeColors::dark are never blended: they come from a until t
    // reaches 1, then from b, so t = 0.99 still keeps a's dark flag.
    Gadget out = t < 1 ? a : b;
    const QMetaObject &meta = Gadget::staticMetaObject;
    // propertyOffset skips properties inherited from a base meta-object, so only the properties
    // the gadget itself declares are visited.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        // Only properties of exact type QColor are mixed; a bool or any other type keeps the value
        // copied into out above.
        if (property.metaType() != QMetaType::fromType<QColor>())
            continue;
        const QColor from = property.readOnGadget(&a).template value<QColor>();
        const QColor to = property.readOnGadget(&b).template value<QColor>();
        property.writeOnGadget(&out, mix(from, to, t));
    }
    return out;
}

// The size is in pixels, rounded by FontProvider::font, and the letter spacing is absolute, in
// pixels rather than a percentage.
QFont style(const QString &family, int size, int weight, qreal letterSpacing)
{
    QFont font = FontProvider::font(family, size, weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

} // namespace

qreal AppTheme::contrastRatio(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        // Converts a gamma-encoded channel to linear light: 0.5 becomes ((0.5 + 0.055) /
        // 1.055)^2.4 ≈ 0.214, and below 0.03928 the curve is a straight line.
        const auto linear = [](float v) { return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double first = luminance(a);
    const double second = luminance(b);
    // Lighter luminance over darker, so argument order does not matter; white against black gives
    // (1 + 0.05) / (0 + 0.05) = 21, a colour against itself gives 1, and alpha is ignored.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

ThemeColors ThemeColors::blend(const ThemeColors &a, const ThemeColors &b, qreal t)
{
    // Passes the gadget's own type to the template, which supplies the staticMetaObject whose
    // properties are walked.
    return blendColors(a, b, t);
}

AppPalette AppPalette::blend(const AppPalette &a, const AppPalette &b, qreal t)
{
    return blendColors(a, b, t);
}

const AppPalette &AppPalette::light()
{
    // Built once on the first call and returned by reference; the five values fill accent,
    // onAccent, muted, line and panel in declaration order.
    static const AppPalette palette{QColor(0x9A572D), QColor(0xFDF8EF), QColor(0x716656),
                                    QColor(0xE3D6BF), QColor(0xF1E9D8)};
    return palette;
}

const AppPalette &AppPalette::dark()
{
    static const AppPalette palette{QColor(0xDDA05C), QColor(0x241A0E), QColor(0xA89A80),
                                    QColor(0x362F24), QColor(0x241F18)};
    return palette;
}

ThemeColors AppTheme::light()
{
    // A fresh value on every call; ThemeController compares themes by value with operator==, so
    // two calls still count as the same theme.
    ThemeColors c;
    // This flag, not the colours, decides AppPalette::of and whether ThemeController emits
    // darkChanged.
    c.dark = false;
    c.primary = QColor(0x9A572D);
    c.onPrimary = QColor(0xFDF8EF);
    c.secondary = QColor(0xC9A15A);
    c.surface = QColor(0xFFFDF9);
    c.onSurface = QColor(0x2B241C);
    c.surfaceContainerHighest = QColor(0xF1E9D8);
    c.text = QColor(0x2B241C);
    c.background = QColor(0xFAF6EE);
    c.appBarBackground = QColor(0xFAF6EE);
    c.appBarForeground = QColor(0x2B241C);
    c.navigationBackground = QColor(0xFFFDF9);
    c.navigationIndicator = withOpacity("#9A572D", 0.16);
    c.cardBackground = QColor(0xFFFDF9);
    c.cardBorder = QColor(0xE3D6BF);
    c.dialogBackground = QColor(0xFFFDF9);
    c.sheetBackground = QColor(0xFFFDF9);
    c.divider = QColor(0xE3D6BF);
    c.inputFill = QColor(0xF1E9D8);
    c.inputHint = QColor(0x716656);
    c.inputBorder = QColor(0xE3D6BF);
    c.inputFocusedBorder = QColor(0x9A572D);
    c.filledButtonBackground = QColor(0x9A572D);
    c.filledButtonContent = QColor(0xFDF8EF);
    c.outlinedButtonContent = QColor(0x9A572D);
    c.outlinedButtonBorder = QColor(0xE3D6BF);
    c.iconButton = QColor(0x716656);
    c.sliderActive = QColor(0x9A572D);
    c.sliderInactive = QColor(0xE3D6BF);
    c.error = QColor(0xB3261E);
    c.onError = QColor(0xFFFFFF);
    c.scrim = withOpacity("#000000", 0.4);
    return c;
}

ThemeColors AppTheme::dark()
{
    ThemeColors c;
    c.dark = true;
    c.primary = QColor(0xDDA05C);
    c.onPrimary = QColor(0x241A0E);
    c.secondary = QColor(0xC9A15A);
    c.surface = QColor(0x241F18);
    c.onSurface = QColor(0xF3ECDD);
    c.surfaceContainerHighest = QColor(0x241F18);
    c.text = QColor(0xF3ECDD);
    c.background = QColor(0x1B1712);
    c.appBarBackground = QColor(0x201B15);
    c.appBarForeground = QColor(0xF3ECDD);
    c.navigationBackground = QColor(0x201B15);
    c.navigationIndicator = withOpacity("#DDA05C", 0.22);
    c.cardBackground = QColor(0x241F18);
    c.cardBorder = QColor(0x362F24);
    c.dialogBackground = QColor(0x241F18);
    c.sheetBackground = QColor(0x241F18);
    c.divider = QColor(0x362F24);
    c.inputFill = QColor(0x2B2519);
    c.inputHint = QColor(0xA89A80);
    c.inputBorder = QColor(0x362F24);
    c.inputFocusedBorder = QColor(0xDDA05C);
    c.filledButtonBackground = QColor(0xDDA05C);
    c.filledButtonContent = QColor(0x241A0E);
    c.outlinedButtonContent = QColor(0xDDA05C);
    c.outlinedButtonBorder = QColor(0x362F24);
    c.iconButton = QColor(0xA89A80);
    c.sliderActive = QColor(0xDDA05C);
    c.sliderInactive = QColor(0x362F24);
    c.error = QColor(0xF2B8B5);
    c.onError = QColor(0x601410);
    // Darker than the light theme's: a light veil over a dark page would brighten it.
    c.scrim = withOpacity("#000000", 0.6);
    return c;
}

TextStyles TextStyles::standard()
{
    const QString heading = u"Playfair Display"_s;
    const QString ui = u"Poppins"_s;
    // Every style goes through FontProvider, so the first call registers the two families named
    // above; weights use Qt's 100 to 900 scale, where 400 is normal, 500 medium and 700 bold.
    TextStyles s;
    s.displayLarge = style(heading, 57, 400, -0.25);
    s.displayMedium = style(heading, 45, 400, 0);
    s.displaySmall = style(heading, 36, 400, 0);
    s.headlineLarge = style(heading, 32, 400, 0);
    s.headlineMedium = style(heading, 28, 400, 0);
    s.headlineSmall = style(heading, 24, 400, 0);
    s.titleLarge = style(heading, 22, 400, 0);
    s.titleMedium = style(ui, 16, 500, 0.15);
    s.titleSmall = style(ui, 14, 500, 0.1);
    s.bodyLarge = style(ui, 16, 400, 0.5);
    s.bodyMedium = style(ui, 14, 400, 0.25);
    s.bodySmall = style(ui, 12, 400, 0.4);
    s.labelLarge = style(ui, 14, 500, 0.1);
    s.labelMedium = style(ui, 12, 500, 0.5);
    s.labelSmall = style(ui, 11, 500, 0.5);
    s.appBarTitle = style(heading, 22, 700, 0);
    return s;
}

} // namespace tavro

#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tavro {

/// Every colour of one theme. Screens read these through the Theme singleton.
struct ThemeColors {
    Q_GADGET
    QML_VALUE_TYPE(themeColors)
    Q_PROPERTY(bool dark MEMBER dark CONSTANT)
    Q_PROPERTY(QColor primary MEMBER primary CONSTANT)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary CONSTANT)
    Q_PROPERTY(QColor secondary MEMBER secondary CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor onSurface MEMBER onSurface CONSTANT)
    Q_PROPERTY(QColor surfaceContainerHighest MEMBER surfaceContainerHighest CONSTANT)
    Q_PROPERTY(QColor text MEMBER text CONSTANT)
    Q_PROPERTY(QColor background MEMBER background CONSTANT)
    Q_PROPERTY(QColor appBarBackground MEMBER appBarBackground CONSTANT)
    Q_PROPERTY(QColor appBarForeground MEMBER appBarForeground CONSTANT)
    Q_PROPERTY(QColor navigationBackground MEMBER navigationBackground CONSTANT)
    Q_PROPERTY(QColor navigationIndicator MEMBER navigationIndicator CONSTANT)
    Q_PROPERTY(QColor cardBackground MEMBER cardBackground CONSTANT)
    Q_PROPERTY(QColor cardBorder MEMBER cardBorder CONSTANT)
    Q_PROPERTY(QColor dialogBackground MEMBER dialogBackground CONSTANT)
    Q_PROPERTY(QColor sheetBackground MEMBER sheetBackground CONSTANT)
    Q_PROPERTY(QColor divider MEMBER divider CONSTANT)
    Q_PROPERTY(QColor inputFill MEMBER inputFill CONSTANT)
    Q_PROPERTY(QColor inputHint MEMBER inputHint CONSTANT)
    Q_PROPERTY(QColor inputBorder MEMBER inputBorder CONSTANT)
    Q_PROPERTY(QColor inputFocusedBorder MEMBER inputFocusedBorder CONSTANT)
    Q_PROPERTY(QColor filledButtonBackground MEMBER filledButtonBackground CONSTANT)
    Q_PROPERTY(QColor filledButtonContent MEMBER filledButtonContent CONSTANT)
    Q_PROPERTY(QColor outlinedButtonContent MEMBER outlinedButtonContent CONSTANT)
    Q_PROPERTY(QColor outlinedButtonBorder MEMBER outlinedButtonBorder CONSTANT)
    Q_PROPERTY(QColor iconButton MEMBER iconButton CONSTANT)
    Q_PROPERTY(QColor sliderActive MEMBER sliderActive CONSTANT)
    Q_PROPERTY(QColor sliderInactive MEMBER sliderInactive CONSTANT)
    Q_PROPERTY(QColor error MEMBER error CONSTANT)
    Q_PROPERTY(QColor onError MEMBER onError CONSTANT)
    Q_PROPERTY(QColor scrim MEMBER scrim CONSTANT)
public:
    bool dark = false;
    QColor primary, onPrimary, secondary, surface, onSurface, surfaceContainerHighest, text,
        background, appBarBackground, appBarForeground, navigationBackground, navigationIndicator,
        cardBackground, cardBorder, dialogBackground, sheetBackground, divider, inputFill, inputHint,
        inputBorder, inputFocusedBorder, filledButtonBackground, filledButtonContent,
        outlinedButtonContent, outlinedButtonBorder, iconButton, sliderActive, sliderInactive, error,
        onError, scrim;

    /// Every colour blended from `a` (t = 0) to `b` (t = 1); `dark` switches at the end.
    static ThemeColors blend(const ThemeColors &a, const ThemeColors &b, qreal t);
    friend bool operator==(const ThemeColors &, const ThemeColors &) = default;
};

/// The five colours screens use beside the theme; each equals a theme colour of its brightness.
struct AppPalette {
    Q_GADGET
    QML_VALUE_TYPE(appPalette)
    Q_PROPERTY(QColor accent MEMBER accent CONSTANT)
    Q_PROPERTY(QColor onAccent MEMBER onAccent CONSTANT)
    Q_PROPERTY(QColor muted MEMBER muted CONSTANT)
    Q_PROPERTY(QColor line MEMBER line CONSTANT)
    Q_PROPERTY(QColor panel MEMBER panel CONSTANT)
public:
    QColor accent, onAccent, muted, line, panel;

    static const AppPalette &light();
    static const AppPalette &dark();
    /// The palette of the theme in force.
    static const AppPalette &of(const ThemeColors &theme) { return theme.dark ? dark() : light(); }
    static AppPalette blend(const AppPalette &a, const AppPalette &b, qreal t);
    friend bool operator==(const AppPalette &, const AppPalette &) = default;
};

/// The theme's text styles: the seven largest in Playfair Display, the rest in Poppins, with the
/// default sizes, weights and letter spacing. Colours come from ThemeColors::text.
struct TextStyles {
    Q_GADGET
    QML_VALUE_TYPE(textStyles)
    Q_PROPERTY(QFont displayLarge MEMBER displayLarge CONSTANT)
    Q_PROPERTY(QFont displayMedium MEMBER displayMedium CONSTANT)
    Q_PROPERTY(QFont displaySmall MEMBER displaySmall CONSTANT)
    Q_PROPERTY(QFont headlineLarge MEMBER headlineLarge CONSTANT)
    Q_PROPERTY(QFont headlineMedium MEMBER headlineMedium CONSTANT)
    Q_PROPERTY(QFont headlineSmall MEMBER headlineSmall CONSTANT)
    Q_PROPERTY(QFont titleLarge MEMBER titleLarge CONSTANT)
    Q_PROPERTY(QFont titleMedium MEMBER titleMedium CONSTANT)
    Q_PROPERTY(QFont titleSmall MEMBER titleSmall CONSTANT)
    Q_PROPERTY(QFont bodyLarge MEMBER bodyLarge CONSTANT)
    Q_PROPERTY(QFont bodyMedium MEMBER bodyMedium CONSTANT)
    Q_PROPERTY(QFont bodySmall MEMBER bodySmall CONSTANT)
    Q_PROPERTY(QFont labelLarge MEMBER labelLarge CONSTANT)
    Q_PROPERTY(QFont labelMedium MEMBER labelMedium CONSTANT)
    Q_PROPERTY(QFont labelSmall MEMBER labelSmall CONSTANT)
    Q_PROPERTY(QFont appBarTitle MEMBER appBarTitle CONSTANT)
public:
    QFont displayLarge, displayMedium, displaySmall, headlineLarge, headlineMedium, headlineSmall,
        titleLarge, titleMedium, titleSmall, bodyLarge, bodyMedium, bodySmall, labelLarge,
        labelMedium, labelSmall, appBarTitle;

    static TextStyles standard();
};

/// The two themes: cream and dark brown with a copper accent, and deep browns with amber.
/// Each call builds the theme afresh.
class AppTheme {
public:
    static ThemeColors light();
    static ThemeColors dark();

    // Shapes, the same in both themes.
    static constexpr int cardRadius = 20;
    static constexpr int dialogRadius = 20;
    static constexpr int sheetRadius = 24;
    static constexpr int inputRadius = 12;
    static constexpr int buttonRadius = 14;
    static constexpr int filledButtonVerticalPadding = 16;

    // The bookshelf: cards at most this wide and this high, this far apart, covers with these
    // corners.
    static constexpr int bookCardMaxWidth = 200;
    static constexpr int bookCardHeight = 280;
    static constexpr int bookGridSpacing = 16;
    static constexpr int coverRadius = 12;
    // A cover darkens under its white lettering by at least this much, so that it reads on the
    // lightest cover colours and pictures too.
    static constexpr qreal coverTextScrim = 0.6;

    /// The contrast ratio of two opaque colours as WCAG 2 defines it: 1 (none) to 21.
    static qreal contrastRatio(const QColor &a, const QColor &b);
};

} // namespace tavro

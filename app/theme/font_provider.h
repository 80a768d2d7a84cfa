#pragma once

#include <QFont>
#include <QHash>
#include <QString>

namespace tavro {

/// The typefaces the program ships: registers the bundled font files once and answers
/// "family name -> font", falling back to a readable serif or sans face when a family is missing.
/// Chinese and Japanese letters, which no bundled family has, come from the system's Noto CJK
/// (serif under a serif family, sans under a sans one).
class FontProvider {
public:
    /// Makes the bundled font files under ":/assets/fonts" known; each family's files are
    /// registered with the font database when the family is first asked for (family, font,
    /// isBundled). Safe to call more than once.
    static void registerBundledFonts();

    /// The family name to use for a requested family: the registered name when the family is
    /// bundled or installed, otherwise the system's serif or sans face.
    static QString family(const QString &requested);
    static QFont font(const QString &requested, qreal pixelSize, int weight = QFont::Normal);

    /// Whether a family was registered from the bundle (for diagnostics and tests).
    static bool isBundled(const QString &family);

private:
    static void registerFamily(const QString &requested);
    static QHash<QString, QString> &registered();
};

} // namespace tavro

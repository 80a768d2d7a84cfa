#include "font_provider.h"

#include <QDir>
#include <QFontDatabase>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcFonts, "tavro.fonts")

namespace tavro {

namespace {
// Families whose fallback should be a serif face; everything else falls back to sans.
bool isSerifFamily(const QString &family)
{
    static const QStringList serifs{u"Merriweather"_s, u"Lora"_s, u"Source Serif 4"_s, u"Playfair Display"_s};
    return serifs.contains(family, Qt::CaseInsensitive);
}
} // namespace

QHash<QString, QString> &FontProvider::registered()
{
    static QHash<QString, QString> families; // requested (lower case) -> registered family
    return families;
}

void FontProvider::registerBundledFonts()
{
    if (!registered().isEmpty())
        return;
    const QDir dir(u":/assets/fonts"_s);
    for (const QString &file : dir.entryList({u"*.ttf"_s}, QDir::Files)) {
        const int id = QFontDatabase::addApplicationFont(dir.filePath(file));
        if (id < 0) {
            qCWarning(lcFonts) << "could not register" << file;
            continue;
        }
        // Use the name the file reports, not one derived from the file name.
        for (const QString &family : QFontDatabase::applicationFontFamilies(id))
            registered().insert(family.toLower(), family);
    }
    qCDebug(lcFonts) << "bundled families:" << registered().values();
}

bool FontProvider::isBundled(const QString &family)
{
    return registered().contains(family.toLower());
}

QString FontProvider::family(const QString &requested)
{
    if (const auto it = registered().constFind(requested.toLower()); it != registered().constEnd())
        return *it;
    if (QFontDatabase::hasFamily(requested))
        return requested;
    QFont fallback;
    fallback.setStyleHint(isSerifFamily(requested) ? QFont::Serif : QFont::SansSerif);
    return fallback.defaultFamily();
}

QFont FontProvider::font(const QString &requested, qreal pixelSize, int weight)
{
    QFont font(family(requested));
    font.setPixelSize(qRound(pixelSize));
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace tavro

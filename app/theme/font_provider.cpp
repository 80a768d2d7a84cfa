#include "theme/font_provider.h"

#include <QDir>
#include <QFontDatabase>
#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcFonts, "tavro.fonts")

namespace tavro {

namespace {
// Families whose fallback should be a serif face, with their weights ("Merriweather SemiBold");
// everything else falls back to sans.
bool isSerifFamily(const QString &family)
{
    static const QStringList serifs{u"Merriweather"_s, u"Lora"_s, u"Source Serif 4"_s, u"Playfair Display"_s};
    return std::any_of(serifs.cbegin(), serifs.cend(),
                       [&](const QString &serif) { return family.startsWith(serif, Qt::CaseInsensitive); });
}

// A family name or a font file's name as the files are grouped: lower case, without spaces.
QString groupKey(const QString &name)
{
    return name.toLower().remove(u' ');
}

// Bundled files not registered yet, by the family their name begins with ("playfairdisplay" for
// "PlayfairDisplay_600SemiBold.ttf"). Parsing a typeface takes a few milliseconds, so each family
// is registered when it is first asked for rather than all of them before the first screen.
QHash<QString, QStringList> &pendingFiles()
{
    static QHash<QString, QStringList> files;
    return files;
}

// Letters a bundled family lacks come from the face fontconfig ranks first for them, and
// fontconfig, knowing nothing of a bundled family, answers a sans face under serif text, or on a
// sparse system no Chinese or Japanese face at all (empty boxes). The system's Noto CJK face of the
// family's kind, named as its substitute, is where Qt looks first.
void addCjkSubstitute(const QString &family)
{
    const QString cjk = isSerifFamily(family) ? u"Noto Serif CJK JP"_s : u"Noto Sans CJK JP"_s;
    if (QFontDatabase::hasFamily(cjk))
        QFont::insertSubstitution(family, cjk);
    else
        qCWarning(lcFonts) << cjk << "is not installed: Chinese and Japanese text falls back to any face";
}
} // namespace

QHash<QString, QString> &FontProvider::registered()
{
    static QHash<QString, QString> families; // requested (lower case) -> registered family
    return families;
}

void FontProvider::registerBundledFonts()
{
    static bool listed = false;
    if (listed)
        return;
    listed = true;
    const QDir dir(u":/assets/fonts"_s);
    for (const QString &file : dir.entryList({u"*.ttf"_s}, QDir::Files))
        pendingFiles()[groupKey(file.section(u'_', 0, 0))].append(dir.filePath(file));
}

void FontProvider::registerFamily(const QString &requested)
{
    // The group whose name the requested one begins with: "Poppins SemiBold" is in "poppins".
    const QString key = groupKey(requested);
    auto group = pendingFiles().end();
    for (auto it = pendingFiles().begin(); it != pendingFiles().end(); ++it) {
        if (key.startsWith(it.key()) && (group == pendingFiles().end() || it.key().size() > group.key().size()))
            group = it;
    }
    if (group == pendingFiles().end())
        return;
    const QStringList files = group.value();
    pendingFiles().erase(group);
    for (const QString &file : files) {
        const int id = QFontDatabase::addApplicationFont(file);
        if (id < 0) {
            qCWarning(lcFonts) << "could not register" << file;
            continue;
        }
        // Use the name the file reports, not one derived from the file name.
        for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
            if (!registered().contains(family.toLower()))
                addCjkSubstitute(family);
            registered().insert(family.toLower(), family);
        }
    }
    qCDebug(lcFonts) << "bundled families:" << registered().values();
}

bool FontProvider::isBundled(const QString &family)
{
    registerFamily(family);
    return registered().contains(family.toLower());
}

QString FontProvider::family(const QString &requested)
{
    registerFamily(requested);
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

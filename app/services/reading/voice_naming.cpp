/*
 * Turns platform voice names into labels a reader can tell apart, and picks the sentence a voice
 * sample speaks. parseCodedName and isDefaultVoiceName recognise two name shapes character by
 * character. friendlyVoiceLabels tries the coded shape first, then the default shape, and
 * otherwise keeps the name as its own label. The sample texts are a fixed table keyed by
 * two-letter language code.
 */
#include "services/reading/voice_naming.h"

#include <algorithm>
#include <optional>

namespace tavro {

using namespace Qt::StringLiterals;

namespace {

bool isAsciiLower(QChar c) { return c >= u'a' && c <= u'z'; }
bool isAsciiUpper(QChar c) { return c >= u'A' && c <= u'Z'; }
bool isAsciiLetter(QChar c) { return isAsciiLower(c) || isAsciiUpper(c); }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

/// Lower-cases A–Z only; other characters stay as they are.
QString asciiLower(QStringView text)
{
    QString lower = text.toString();
    for (QChar &c : lower) {
        if (isAsciiUpper(c))
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return lower;
}

/// The parts of a name of the form xx-yy-x-CODE-network or xx-yy-x-CODE-local, letters in any
/// case (ASCII only: a look-alike such as the Kelvin sign does not count as k). Written out by
/// hand because PCRE's caseless mode folds such characters and its $ also matches before a
/// final line feed.
struct CodedName {
    QString code; ///< lower-cased
    bool network = false;
};

std::optional<CodedName> parseCodedName(QStringView name)
{
    if (name.size() < 8 || !isAsciiLetter(name[0]) || !isAsciiLetter(name[1]) || name[2] != u'-'
        || !isAsciiLetter(name[3]) || !isAsciiLetter(name[4]) || name[5] != u'-'
        || (name[6] != u'x' && name[6] != u'X') || name[7] != u'-')
        return std::nullopt;
    // Example: "de-DE-x-DEB-Network" leaves "DEB-Network"; the last dash sits at 3, so the code is
    // "DEB" and the kind is "network", which gives {"deb", true}.
    const QStringView rest = name.sliced(8);
    const qsizetype dash = rest.lastIndexOf(u'-');
    // -1 means there is no dash and 0 means an empty code, and both are refused. A code with an
    // inner dash, as in "a-b-local", keeps that dash and fails the letter-or-digit test below.
    if (dash <= 0)
        return std::nullopt;
    const QStringView code = rest.first(dash);
    const QString kind = asciiLower(rest.sliced(dash + 1));
    if (!std::all_of(code.begin(), code.end(), [](QChar c) { return isAsciiLetter(c) || isAsciiDigit(c); }))
        return std::nullopt;
    const bool network = kind == u"network"_s;
    if (!network && kind != u"local"_s)
        return std::nullopt;
    return CodedName{asciiLower(code), network};
}

/// xx-YY-language, case as written.
bool isDefaultVoiceName(QStringView name)
{
    // Fourteen characters: the five of "xx-YY" and the nine of "-language".
    return name.size() == 14 && isAsciiLower(name[0]) && isAsciiLower(name[1]) && name[2] == u'-'
        && isAsciiUpper(name[3]) && isAsciiUpper(name[4]) && name.sliced(5) == u"-language"_s;
}

} // namespace

QHash<QString, QString> friendlyVoiceLabels(const QStringList &voiceNames)
{
    QHash<QString, QString> labels;
    QHash<QString, int> numbers;
    for (const QString &name : voiceNames) {
        if (const auto coded = parseCodedName(name)) {
            // A code not yet seen gets the next number, the map's size plus one, while a code
            // already seen keeps its number. For deb (network), deb (local) and nfh this yields 1,
            // 1 and 2.
            const int number = numbers.value(coded->code, int(numbers.size()) + 1);
            numbers.insert(coded->code, number);
            labels.insert(name, u"Voice %1 · %2"_s.arg(number).arg(coded->network ? u"Enhanced"_s : u"Standard"_s));
        } else if (isDefaultVoiceName(name)) {
            labels.insert(name, u"Default voice"_s);
        } else {
            labels.insert(name, name);
        }
    }
    return labels;
}

const QHash<QString, QString> &voiceSampleTexts()
{
    static const QHash<QString, QString> texts{
        {u"de"_s, u"Hallo, so klingt diese Stimme."_s},
        {u"en"_s, u"Hello, this is what this voice sounds like."_s},
        {u"fr"_s, u"Bonjour, voici à quoi ressemble cette voix."_s},
        {u"es"_s, u"Hola, así suena esta voz."_s},
        {u"it"_s, u"Ciao, ecco come suona questa voce."_s},
        {u"pt"_s, u"Olá, é assim que esta voz soa."_s},
        {u"ru"_s, u"Привет, вот как звучит этот голос."_s},
        {u"ja"_s, u"こんにちは、この声はこのように聞こえます。"_s},
        {u"zh"_s, u"你好,这就是这个声音的样子。"_s},
        {u"ar"_s, u"مرحبًا، هكذا يبدو هذا الصوت."_s},    };
    return texts;
}

QString voiceSampleText(const QString &languageCode)
{
    // The lookup is exact: a code such as "en-US" or "DE" is not in the table, so it falls back to
    // the English sentence.
    return voiceSampleTexts().value(languageCode, voiceSampleTexts().value(u"en"_s));
}

} // namespace tavro

/*
 * Holds two fixed tables, book languages paired with their speech locales and names offered as the
 * user's own language, and maps locales, codes and names by a linear search of the book table.
 * Each table is a function-local static, built on first call and returned by reference.
 */
#include "core/languages.h"

using namespace Qt::StringLiterals;

namespace tavro {

const QList<TtsLanguage> &ttsLanguages()
{
    // By name, as every list shows them.
    static const QList<TtsLanguage> languages{
        {u"Arabic"_s, u"ar-SA"_s},   {u"Chinese"_s, u"zh-CN"_s},  {u"English"_s, u"en-US"_s},
        {u"French"_s, u"fr-FR"_s},   {u"German"_s, u"de-DE"_s},   {u"Italian"_s, u"it-IT"_s},
        {u"Japanese"_s, u"ja-JP"_s}, {u"Portuguese"_s, u"pt-BR"_s}, {u"Russian"_s, u"ru-RU"_s},
        {u"Spanish"_s, u"es-ES"_s},
    };
    return languages;
}

const QStringList &nativeLanguages()
{
    static const QStringList names{u"Arabic"_s,  u"Chinese"_s,  u"Dutch"_s,      u"English"_s, u"French"_s,
                                   u"German"_s,  u"Italian"_s,  u"Japanese"_s,   u"Polish"_s,  u"Portuguese"_s,
                                   u"Russian"_s, u"Spanish"_s,  u"Swahili"_s};
    return names;
}

QString languageCode(const QString &locale)
{
    // Start and end section 0 keep the text before the first hyphen, and a locale without one
    // comes back whole: "FR" gives "fr".
    return locale.section(u'-', 0, 0).toLower();
}

std::optional<QString> languageNameForLocale(const QString &locale)
{
    for (const auto &language : ttsLanguages()) {
        if (language.locale == locale)
            return language.name;
    }
    return std::nullopt;
}

std::optional<QString> localeForLanguageCode(const QString &code)
{
    const QString wanted = code.toLower();
    for (const auto &language : ttsLanguages()) {
        // Both sides are lower-case, so "FR" and "fr" both find "fr-FR".
        if (languageCode(language.locale) == wanted)
            return language.locale;
    }
    return std::nullopt;
}

} // namespace tavro

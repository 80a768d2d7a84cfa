#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavro {

/// A book language and the speech locale that reads it.
struct TtsLanguage {
    QString name;
    QString locale;
};

/// The ten book languages, sorted by name: the order every list of them shows.
const QList<TtsLanguage> &ttsLanguages();
/// The thirteen names offered as the user's own language, sorted as the book languages are.
const QStringList &nativeLanguages();
/// "de-DE" -> "de": the text before the first "-", lower-cased.
QString languageCode(const QString &locale);
/// The name of the first book language whose locale equals `locale` exactly.
std::optional<QString> languageNameForLocale(const QString &locale);
/// The locale of the book language with this ISO 639-1 code ("fr" -> "fr-FR"), any case.
std::optional<QString> localeForLanguageCode(const QString &code);

} // namespace tavro

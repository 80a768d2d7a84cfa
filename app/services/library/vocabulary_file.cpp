/*
 * Picks an export format from the file extension. It sends CSV to the CSV writer, and sends .apkg
 * to the Anki package writer together with notes built from the entries and a callback that
 * renders each sentence's sound through SentenceAudio. chosenVoicesFor collects the per-locale
 * voices that the callback speaks with.
 */
#include "services/library/vocabulary_file.h"

#include "services/library/display_settings_service.h"
#include "services/library/sentence_audio.h"
#include "services/library/vocab_export.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace tavro {

std::optional<VocabularyFileKind> vocabularyFileKind(const QString &path)
{
    // suffix() takes the part after the last dot, so words.tar.CSV counts as CSV, and a name
    // without a dot yields no kind.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"csv"_s)
        return VocabularyFileKind::Csv;
    if (suffix == u"apkg"_s)
        return VocabularyFileKind::AnkiPackage;
    return std::nullopt;
}

Result<void> writeVocabularyFile(const QString &path, const QList<VocabEntry> &entries,
                                 const QHash<QString, QString> &chosenVoices, const AnkiExportProgress &progress)
{
    const std::optional<VocabularyFileKind> kind = vocabularyFileKind(path);
    if (!kind)
        return Error{u"The file name must end in .csv or .apkg"_s};
    if (*kind == VocabularyFileKind::Csv)
        return writeVocabularyCsv(path, entries);
    const SentenceAudio audio(chosenVoices);
    return writeAnkiPackage(path, ankiNotes(entries),
                            [&audio](const QString &text, const QString &locale) { return audio.wav(text, locale); },
                            progress);
}

QHash<QString, QString> chosenVoicesFor(const QList<VocabEntry> &entries)
{
    const DisplaySettingsService settings;
    QHash<QString, QString> voices;
    for (const VocabEntry &entry : entries) {
        // Only the first entry of each book language queries the settings. A language with no
        // stored voice is left out, so SentenceAudio falls back to the locale's own voice.
        if (voices.contains(entry.bookLanguage))
            continue;
        if (const std::optional<QString> voice = settings.voiceFor(entry.bookLanguage))
            voices.insert(entry.bookLanguage, *voice);
    }
    return voices;
}

} // namespace tavro

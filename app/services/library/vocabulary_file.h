#pragma once

#include "core/result.h"
#include "models/vocab_entry.h"
#include "services/library/anki_package.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tavro {

/// The kinds of file the saved words can be exported as, told apart by the file name's extension.
enum class VocabularyFileKind { Csv, AnkiPackage };

/// ".csv" or ".apkg" (in any case); nothing for any other name.
std::optional<VocabularyFileKind> vocabularyFileKind(const QString &path);

/// Writes the saved words to `path` as the kind its extension names: CSV (vocabularyCsv) or an
/// Anki package (ankiNotes, writeAnkiPackage) whose sentences are spoken with the voices chosen
/// per locale. Blocks: an Anki package renders its sound, so call it off the interface thread.
/// The error message is for the user.
Result<void> writeVocabularyFile(const QString &path, const QList<VocabEntry> &entries,
                                 const QHash<QString, QString> &chosenVoices,
                                 const AnkiExportProgress &progress = {});

/// The voices chosen in the settings for the book languages of these words.
QHash<QString, QString> chosenVoicesFor(const QList<VocabEntry> &entries);

} // namespace tavro

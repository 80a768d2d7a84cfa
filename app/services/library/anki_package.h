#pragma once

#include "core/result.h"
#include "services/library/anki_notes.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace tavro {

/// Renders one sentence's sound as a WAV file for a locale; a failure leaves that sentence silent.
using SentenceAudioRenderer = std::function<Result<QByteArray>(const QString &text, const QString &locale)>;
/// Told after each note: how many of how many are done. Returning false cancels the export.
using AnkiExportProgress = std::function<bool(int done, int total)>;

/// Writes the notes as an Anki package (.apkg) at `path`: a ZIP holding "collection.anki2" (an
/// Anki collection of schema version 11, the one every Anki version imports), "media" (a JSON map
/// from the numbered media files to their names) and the numbered files, one WAV per sentence.
///
/// The collection has one note type ("Tavro sentence", its fields ankiFieldNames(), a card whose
/// front shows the sentence and the word and whose back the meaning and plays the audio), one
/// deck ("Tavro vocabulary") and one new card per note. Every id comes from a fixed name or the
/// note's identity, and notes carry the time of the export, so importing a later export updates
/// the notes imported before.
///
/// The file appears whole or not at all: a failure or a cancel leaves an existing file unchanged.
/// Blocks for the whole export; call it off the interface thread. Error messages are for the user.
Result<void> writeAnkiPackage(const QString &path, const QList<AnkiNote> &notes,
                              const SentenceAudioRenderer &audio, const AnkiExportProgress &progress = {});

/// The message of the error a cancelled export ends with.
QString ankiExportCancelledMessage();

} // namespace tavro

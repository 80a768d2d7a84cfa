#pragma once

#include "models/vocab_entry.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tavro {

/// One sentence a word was saved in, and the form of the word that sentence holds.
struct AnkiSentence {
    QString text;
    QString form;
};

/// The saved words of one base form in one book language, as one Anki note. Its identifiers come
/// from that identity alone (book language and case-folded base form), so exporting again after
/// saving more words gives the same note the same id and guid, and Anki updates it in place.
struct AnkiNote {
    QString words;        ///< the saved forms, distinct, in the order saved, joined by ", "
    QString baseForm;
    QString meaning;      ///< the meanings, distinct, as HTML, a rule between two
    QString bookLanguage; ///< speech locale, e.g. "de-DE"
    QString sourceTitle;  ///< the books, distinct, joined by "; "
    QList<AnkiSentence> sentences; ///< distinct, in the order saved
    qint64 id = 0;     ///< notes.id: positive, below 2^53
    qint64 cardId = 0; ///< cards.id of the note's one card
    QString guid;

    friend bool operator==(const AnkiNote &, const AnkiNote &) = default;
};

/// The dictionary form a saved word stands under: the meaning's first line names it in brackets
/// where it differs from the word ("(Haus)\nhouse"); otherwise the word itself. A guess from the
/// word's parts ("(guess: fenster + scheibe)") names no base form.
QString baseFormOf(const VocabEntry &entry);

/// The notes of the saved words, in the order of each note's first word: entries of the same book
/// language and the same base form (compared case-folded) are merged.
QList<AnkiNote> ankiNotes(const QList<VocabEntry> &entries);

/// The sentence as HTML with the first occurrence of `form` (case-insensitive) in bold; or, for
/// the cloze, replaced by a "[…]" gap.
QString markedSentence(const AnkiSentence &sentence);
QString clozeSentence(const AnkiSentence &sentence);

/// The note's fields in the order of the note type's (ankiFieldNames), `sounds` already being
/// Anki's [sound:…] references of the note's audio.
QStringList ankiFields(const AnkiNote &note, const QString &sounds);
QStringList ankiFieldNames();

} // namespace tavro

/*
 * Turns saved vocabulary entries into Anki notes and the HTML of their fields. ankiNotes groups
 * entries by book language and case-folded base form (from baseFormOf). Each group gets ids hashed
 * from that key alone, so they stay stable across exports, and collects its distinct words,
 * meanings, sources and sentences in the order met. markedSentence and clozeSentence find the
 * saved form in each sentence through findForm and bold it or replace it with a gap. ankiFields
 * lays everything out in the order of ankiFieldNames.
 */
#include "services/library/anki_notes.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace tavro {

namespace {

// U+001F keeps the language and the base form apart inside the key; case folding makes "Haus" and
// "haus" one key.
QString mergeKey(const QString &bookLanguage, const QString &baseForm)
{
    return bookLanguage + u'\x1f' + baseForm.toCaseFolded();
}

/// A number from the note's identity: the same words give the same number on every export.
qint64 identityNumber(const QString &key, QStringView purpose)
{
    // The purpose is hashed in front of the key, so the note id and the card id of one key differ;
    // the first 8 digest bytes are read big-endian.
    const QByteArray digest = QCryptographicHash::hash((purpose.toString() + u'\x1f' + key).toUtf8(),
                                                       QCryptographicHash::Sha1);
    // Below 2^53: Anki's tools read ids as JavaScript numbers too. Never 0.
    const quint64 bits = qFromBigEndian<quint64>(digest.constData()) & ((quint64(1) << 53) - 1);
    // A masked value of 0 becomes 1.
    return qint64(bits == 0 ? 1 : bits);
}

QString identityGuid(const QString &key)
{
    // The "guid" prefix keeps this hash apart from identityNumber's; 9 bytes encode to exactly 12
    // base64url characters with no padding.
    const QByteArray digest = QCryptographicHash::hash((u"guid\x1f"_s + key).toUtf8(), QCryptographicHash::Sha1);
    return QString::fromLatin1(digest.left(9).toBase64(QByteArray::Base64UrlEncoding));
}

// Appends only non-empty items not already among the parts; e.g. joined "geht, ging" plus "ging"
// stays unchanged, plus "gegangen" gives "geht, ging, gegangen".
void appendDistinct(QString &joined, const QString &item, QStringView separator)
{
    if (item.isEmpty())
        return;
    if (!joined.isEmpty() && joined.split(separator.toString()).contains(item))
        return;
    joined += (joined.isEmpty() ? QString() : separator.toString()) + item;
}

QString meaningHtml(const QString &meaning)
{
    // Trimmed and escaped first, then newlines become <br>, so the result can be used as HTML
    // unchanged.
    return meaning.trimmed().toHtmlEscaped().replace(u'\n', u"<br>"_s);
}

/// Where `form` stands in the sentence as a word of its own, case-insensitively; -1 when nowhere.
qsizetype findForm(const QString &text, const QString &form)
{
    // An empty form would match at every position, so it counts as not found.
    if (form.isEmpty())
        return -1;
    // Steps one character past each hit; e.g. form "haus" in "Hausbau, Haus": the hit at 0 is
    // followed by "b", so the hit at 9 is returned.
    for (qsizetype at = text.indexOf(form, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(form, at + 1, Qt::CaseInsensitive)) {
        const qsizetype end = at + form.size();
        const bool startsWord = at == 0 || !text.at(at - 1).isLetterOrNumber();
        const bool endsWord = end == text.size() || !text.at(end).isLetterOrNumber();
        if (startsWord && endsWord)
            return at;
    }
    // Scripts without spaces between words (Chinese, Japanese): any occurrence.
    return text.indexOf(form, 0, Qt::CaseInsensitive);
}

// The marked text is cut from the sentence, not the form, so its original case is kept; with no
// hit the whole sentence is only escaped.
QString replaceForm(const AnkiSentence &sentence, const std::function<QString(const QString &)> &mark)
{
    const qsizetype at = findForm(sentence.text, sentence.form);
    if (at < 0)
        return sentence.text.toHtmlEscaped();
    return sentence.text.left(at).toHtmlEscaped() + mark(sentence.text.mid(at, sentence.form.size()).toHtmlEscaped())
        + sentence.text.mid(at + sentence.form.size()).toHtmlEscaped();
}

// Returns an empty string when the note has no sentences.
QString joinedSentences(const AnkiNote &note, QString (*render)(const AnkiSentence &))
{
    QStringList lines;
    for (const AnkiSentence &sentence : note.sentences)
        lines.append(render(sentence));
    return lines.join(u"<br>"_s);
}

} // namespace

QString baseFormOf(const VocabEntry &entry)
{
    // Matches only when the whole trimmed first line is in brackets; "(Haus)\nhouse" gives "Haus",
    // and an empty meaning falls back to the word.
    static const QRegularExpression bracketed(u"^\\((.+)\\)$"_s);
    const QString firstLine = entry.meaning.section(u'\n', 0, 0).trimmed();
    const QRegularExpressionMatch match = bracketed.match(firstLine);
    if (match.hasMatch() && !match.captured(1).startsWith(u"guess:"_s))
        return match.captured(1).trimmed();
    return entry.word.trimmed();
}

QList<AnkiNote> ankiNotes(const QList<VocabEntry> &entries)
{
    QList<AnkiNote> notes;
    // Maps each merge key to its note's index in notes, so notes keep the order of their first
    // entry.
    QHash<QString, qsizetype> byKey;
    for (const VocabEntry &entry : entries) {
        const QString baseForm = baseFormOf(entry);
        const QString key = mergeKey(entry.bookLanguage, baseForm);
        auto found = byKey.constFind(key);
        if (found == byKey.constEnd()) {
            AnkiNote note;
            note.baseForm = baseForm;
            note.bookLanguage = entry.bookLanguage;
            note.id = identityNumber(key, u"note");
            note.cardId = identityNumber(key, u"card");
            note.guid = identityGuid(key);
            // The index is taken before the append, so it points at the note about to be added.
            found = byKey.insert(key, notes.size());
            notes.append(note);
        }
        AnkiNote &note = notes[*found];
        appendDistinct(note.words, entry.word.trimmed(), u", ");
        appendDistinct(note.meaning, meaningHtml(entry.meaning), u"<hr>");
        appendDistinct(note.sourceTitle, entry.sourceTitle.trimmed(), u"; ");
        // The form is the saved word, not the base form, so the bold marks what the sentence
        // actually contains. Sentences are compared by text only, so a sentence saved for two
        // forms keeps the first.
        const AnkiSentence sentence{entry.context.trimmed(), entry.word.trimmed()};
        const bool known = std::any_of(note.sentences.cbegin(), note.sentences.cend(),
                                       [&](const AnkiSentence &s) { return s.text == sentence.text; });
        // An entry without context adds no sentence.
        if (!sentence.text.isEmpty() && !known)
            note.sentences.append(sentence);
    }
    return notes;
}

QString markedSentence(const AnkiSentence &sentence)
{
    return replaceForm(sentence, [](const QString &word) { return u"<b>"_s + word + u"</b>"_s; });
}

QString clozeSentence(const AnkiSentence &sentence)
{
    return replaceForm(sentence, [](const QString &) { return u"[\u2026]"_s; });
}

QStringList ankiFieldNames()
{
    // This order must match ankiFields, and the names must match the {{…}} placeholders of the
    // card templates.
    return {u"Word"_s, u"Base form"_s, u"Meaning"_s, u"Sentence"_s, u"Cloze"_s,
            u"Book language"_s, u"Source"_s, u"Audio"_s};
}

QStringList ankiFields(const AnkiNote &note, const QString &sounds)
{
    // The meaning is already HTML and the sounds are Anki references, so neither is escaped again.
    return {note.words.toHtmlEscaped(), note.baseForm.toHtmlEscaped(), note.meaning,
            joinedSentences(note, markedSentence), joinedSentences(note, clozeSentence),
            note.bookLanguage.toHtmlEscaped(), note.sourceTitle.toHtmlEscaped(), sounds};
}

} // namespace tavro

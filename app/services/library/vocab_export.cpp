/*
 * Turns saved vocabulary entries into CSV text and writes it to disk. csvField neutralises and
 * quotes one value, and csvRow joins a row and ends it with CRLF. vocabularyCsv emits the header
 * and then each entry in order. writeVocabularyCsv stores the UTF-8 bytes through a save file that
 * replaces the target only on commit.
 */
#include "services/library/vocab_export.h"

#include <QSaveFile>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace tavro {

namespace {

QString csvField(QString text)
{
    // The apostrophe goes in before the quoting test, so -a,b first becomes '-a,b and is then
    // quoted as a whole.
    if (!text.isEmpty() && u"=+-@"_s.contains(text.front()))
        text.prepend(u'\'');
    const bool quoted = text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r');
    if (!quoted)
        return text;
    // Inner quotes are doubled before wrapping: a field holding say "hi" comes out as "say
    // ""hi""".
    text.replace(u"\""_s, u"\"\""_s);
    return u'"' + text + u'"';
}

QString csvRow(const QStringList &fields)
{
    QStringList cells;
    cells.reserve(fields.size());
    for (const QString &field : fields)
        cells.append(csvField(field));
    return cells.join(u',') + u"\r\n"_s;
}

} // namespace

QByteArray vocabularyCsv(const QList<VocabEntry> &entries)
{
    QString csv = csvRow({u"word"_s, u"meaning"_s, u"context"_s, u"book language"_s, u"own language"_s,
                          u"source"_s, u"saved at"_s});
    for (const VocabEntry &entry : entries) {
        csv += csvRow({entry.word, entry.meaning, entry.context, entry.bookLanguage, entry.nativeLanguage,
                       entry.sourceTitle, entry.createdAt});
    }
    return csv.toUtf8();
}

Result<void> writeVocabularyCsv(const QString &path, const QList<VocabEntry> &entries)
{
    // QSaveFile writes beside the target and renames at commit: a full disk or a cancelled write
    // never leaves half a list where the user expects the whole one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Error{file.errorString()};
    const QByteArray bytes = vocabularyCsv(entries);
    // A short write counts as a failure. The reason is read before cancelWriting, which discards
    // the temporary file and leaves any existing target untouched.
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return Error{reason};
    }
    if (!file.commit())
        return Error{file.errorString()};
    return {};
}

} // namespace tavro

#pragma once

#include "core/result.h"
#include "models/vocab_entry.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace tavro {

/// The saved words as a CSV file for spreadsheets and flash-card programs: RFC 4180 (CRLF line
/// ends, fields with a comma, quote or line break quoted, quotes doubled) in UTF-8, one header row,
/// then one row per entry in the order given. Columns: word, meaning, context, book language, own
/// language, source, saved at.
///
/// A field that starts with "=", "+", "-" or "@" gets a leading apostrophe: a spreadsheet would
/// otherwise evaluate it as a formula, and a saved word is text from a book, never a formula.
QByteArray vocabularyCsv(const QList<VocabEntry> &entries);

/// Writes vocabularyCsv(entries) to `path` as a whole: on failure an existing file there is left
/// unchanged and no partial file remains. The error message says why, for the user.
Result<void> writeVocabularyCsv(const QString &path, const QList<VocabEntry> &entries);

} // namespace tavro

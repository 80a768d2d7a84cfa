#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavro::test {

/// Reads RFC 4180 CSV strictly: CRLF between records, quoted fields with doubled quotes, and
/// nothing else (a bare quote inside an unquoted field, text after a closing quote or a lone LF
/// outside quotes make it fail). Returns the records, or nothing for malformed input.
inline std::optional<QList<QStringList>> readCsv(const QString &text)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (text.at(i) == u'"' && field.isEmpty()) {
            ++i;
            for (;;) {
                if (i >= n)
                    return std::nullopt; // unterminated quote
                if (text.at(i) == u'"') {
                    if (i + 1 < n && text.at(i + 1) == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text.at(i++);
            }
            if (i < n && text.at(i) != u',' && text.at(i) != u'\r')
                return std::nullopt;
            continue;
        }
        const QChar c = text.at(i);
        if (c == u',') {
            record.append(field);
            field.clear();
            ++i;
        } else if (c == u'\r') {
            if (i + 1 >= n || text.at(i + 1) != u'\n')
                return std::nullopt;
            record.append(field);
            field.clear();
            records.append(record);
            record.clear();
            i += 2;
        } else if (c == u'"' || c == u'\n') {
            return std::nullopt;
        } else {
            field += c;
            ++i;
        }
    }
    if (!field.isEmpty() || !record.isEmpty())
        return std::nullopt; // the last record must end with CRLF
    return records;
}

} // namespace tavro::test

#pragma once

#include <QDateTime>
#include <QString>

namespace tavro {

/// Local time as ISO-8601 without zone designator: YYYY-MM-DDTHH:MM:SS.mmm. Microseconds would follow
/// the milliseconds when not zero; QDateTime keeps milliseconds only, so they never appear.
/// Texts of this form sort chronologically as plain text.
inline QString isoTimestamp(const QDateTime &time = QDateTime::currentDateTime())
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

} // namespace tavro

#pragma once

#include "core/result.h"
#include "store/value.h"

#include <QString>

namespace tavro {

/// One saved word, as kept in the "vocab" store under its id. Every field is text.
struct VocabEntry {
    QString id;
    QString word;
    QString context;
    QString meaning;
    QString bookLanguage;   ///< speech locale, e.g. "de-DE"
    QString nativeLanguage; ///< language name, e.g. "English"
    QString sourceTitle;
    QString createdAt;      ///< local ISO-8601 without zone; orders the list

    /// Reads a stored record: "id" must be text; the other fields are empty when absent or null,
    /// and taken in their text form when the backend sent another kind. Other members are ignored.
    static Result<VocabEntry> fromMap(const ValueMap &map);
    /// Exactly the eight keys, in field order.
    ValueMap toMap() const;

    friend bool operator==(const VocabEntry &, const VocabEntry &) = default;
};

} // namespace tavro

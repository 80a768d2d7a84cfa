/*
 * Reads and writes saved-word records of the vocab store. fromMap requires only a text id and
 * reads every other field leniently through one lambda, and toMap writes the eight fields back as
 * text.
 */
#include "models/vocab_entry.h"

using namespace Qt::StringLiterals;

namespace tavro {

Result<VocabEntry> VocabEntry::fromMap(const ValueMap &map)
{
    const auto id = map.value(u"id"_s).asText();
    if (!id)
        return Error{u"A saved word has no text \"id\"."_s};

    // A pulled record is stored as the backend sent it; a number where text belongs still reads.
    const auto field = [&map](const QString &key) {
        const Value &value = map.value(key);
        if (value.isNull())
            return QString();
        if (auto text = value.asText())
            return *text;
        // A non-text value such as the integer 3 is kept in its display form instead of failing,
        // so any record with a text id loads.
        return value.toDisplayString();
    };
    VocabEntry entry;
    entry.id = *id;
    entry.word = field(u"word"_s);
    entry.context = field(u"context"_s);
    entry.meaning = field(u"meaning"_s);
    entry.bookLanguage = field(u"bookLanguage"_s);
    entry.nativeLanguage = field(u"nativeLanguage"_s);
    entry.sourceTitle = field(u"sourceTitle"_s);
    entry.createdAt = field(u"createdAt"_s);
    return entry;
}

ValueMap VocabEntry::toMap() const
{
    return ValueMap{
        {u"id"_s, id},
        {u"word"_s, word},
        {u"context"_s, context},
        {u"meaning"_s, meaning},
        {u"bookLanguage"_s, bookLanguage},
        {u"nativeLanguage"_s, nativeLanguage},
        {u"sourceTitle"_s, sourceTitle},
        {u"createdAt"_s, createdAt},
    };
}

} // namespace tavro

/*
 * Converts between library store records and LibraryEntry or its smaller LibraryEntrySummary. Both
 * fromMap functions first demand a text id. They then read the card fields through the shared
 * readShownFields template, using a FieldReader that remembers the first field of a wrong kind,
 * and check that error once after all reads. toMap writes every field back, with nulls for absent
 * optionals.
 */
#include "models/library_entry.h"

using namespace Qt::StringLiterals;

namespace tavro {

namespace {

// A field reader that remembers the first field of a wrong kind.
class FieldReader {
public:
    explicit FieldReader(const ValueMap &map) : m_map(map) {}

    std::optional<QString> optionalText(const QString &key)
    {
        const Value &v = m_map.value(key);
        if (v.isNull())
            return std::nullopt;
        if (auto text = v.asText())
            return text;
        fail(key, u"a text"_s);
        return std::nullopt;
    }

    QString text(const QString &key, const QString &fallback)
    {
        return optionalText(key).value_or(fallback);
    }

    qint64 integer(const QString &key, qint64 fallback)
    {
        const Value &v = m_map.value(key);
        if (v.isNull())
            return fallback;
        if (auto i = v.asInteger())
            return *i;
        fail(key, u"an integer"_s);
        return fallback;
    }

    QStringList textList(const QString &key)
    {
        const Value &v = m_map.value(key);
        if (v.isNull())
            return {};
        // A text list and a mixed list are both accepted, and the conversion is left to
        // ValueMap::textList.
        if (v.asTextList() || v.asList())
            return m_map.textList(key);
        fail(key, u"a list"_s);
        return {};
    }

    std::optional<Error> error() const { return m_error; }

private:
    void fail(const QString &key, const QString &expected)
    {
        if (!m_error)
            m_error = Error{u"The field \"%1\" of a library entry is not %2."_s.arg(key, expected)};
    }

    const ValueMap &m_map;
    std::optional<Error> m_error;
};

Result<QString> idOf(const ValueMap &map)
{
    // Without a text id nothing else is read, so this error is the only one reported.
    const auto id = map.value(u"id"_s).asText();
    if (!id)
        return Error{u"A library entry has no text \"id\"."_s};
    return *id;
}

// The fields a card shows, read alike for a whole entry and for its summary; the defaults are
// the ones the type itself starts with.
template<typename Book>
void readShownFields(FieldReader &read, Book &book)
{
    // Each fallback is the field's value in the freshly built object, so a missing "title" keeps
    // "Untitled" and a missing "coverColor" keeps 0xFF008B8F.
    book.title = read.text(u"title"_s, book.title);
    book.pages = read.integer(u"pages"_s, book.pages);
    book.importedAt = read.text(u"importedAt"_s, book.importedAt);
    book.coverColor = read.integer(u"coverColor"_s, book.coverColor);
    book.author = read.optionalText(u"author"_s);
}

} // namespace

Result<LibraryEntry> LibraryEntry::fromMap(const ValueMap &map)
{
    const auto id = idOf(map);
    if (!id)
        return id.error();

    FieldReader read(map);
    LibraryEntry entry;
    entry.id = *id;
    readShownFields(read, entry);
    entry.fileName = read.text(u"fileName"_s, entry.fileName);
    entry.fileType = read.text(u"fileType"_s, entry.fileType);
    // A field of the wrong kind still yields its default while reading goes on; the first such
    // failure is returned below instead of the entry.
    entry.pageTexts = read.textList(u"pageTexts"_s);
    entry.text = read.text(u"text"_s, entry.text);
    entry.coverImageBase64 = read.optionalText(u"coverImageBase64"_s);
    entry.language = read.optionalText(u"language"_s);
    if (auto error = read.error())
        return *error;
    return entry;
}

const QStringList &LibraryEntrySummary::storedKeys()
{
    // These are "id" plus the five fields readShownFields reads, so a caller can fetch only these
    // and skip the large texts and the cover.
    static const QStringList keys{u"id"_s, u"title"_s, u"author"_s, u"pages"_s, u"importedAt"_s, u"coverColor"_s};
    return keys;
}

Result<LibraryEntrySummary> LibraryEntrySummary::fromMap(const ValueMap &map)
{
    const auto id = idOf(map);
    if (!id)
        return id.error();

    FieldReader read(map);
    LibraryEntrySummary summary;
    summary.id = *id;
    readShownFields(read, summary);
    if (auto error = read.error())
        return *error;
    return summary;
}

ValueMap LibraryEntry::toMap() const
{
    // Absent optionals are written as explicit null Values, which FieldReader::optionalText reads
    // back as absent.
    const auto orNull = [](const std::optional<QString> &text) { return text ? Value(*text) : Value(); };
    return ValueMap{
        {u"id"_s, id},
        {u"title"_s, title},
        {u"fileName"_s, fileName},
        {u"fileType"_s, fileType},
        {u"pages"_s, pages},
        {u"importedAt"_s, importedAt},
        {u"pageTexts"_s, pageTexts},
        {u"text"_s, text},
        {u"coverColor"_s, coverColor},
        {u"author"_s, orNull(author)},
        {u"coverImageBase64"_s, orNull(coverImageBase64)},
        {u"language"_s, orNull(language)},
    };
}

} // namespace tavro

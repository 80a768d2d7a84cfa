/*
 * Reads and writes LibraryEntry maps in the "library" store and installs the sample books listed
 * in a JSON manifest under the asset root. Lists come from readableNewestFirst, which skips values
 * that are not maps and maps that cannot be read. Installation runs readManifest, then
 * installedSampleIds. For each manifest element it either fills in a missing language with
 * addMissingLanguage or reads and saves the book. Finally it stores the installed ids under
 * seededIdsKey through recordInstalled. A service holds only its asset root; all data lives in the
 * store.
 */
#include "services/library/library_service.h"

#include "core/languages.h"
#include "models/timestamp.h"
#include "store/store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <nlohmann/json.hpp>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcLibrary, "tavro.library")

namespace tavro {

namespace {

std::optional<QByteArray> readAsset(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<Json> readJsonAsset(const QString &path)
{
    const auto bytes = readAsset(path);
    if (!bytes)
        return std::nullopt;
    // Parsing with no callback and exceptions off turns malformed JSON into a discarded value
    // instead of a throw.
    Json json = Json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return json;
}

// Each map read as its type reads it; maps it cannot read are skipped (the program never writes
// one), and the rest come newest first.
template<typename Book>
QList<Book> readableNewestFirst(const ValueList &values)
{
    QList<Book> books;
    for (const Value &value : values) {
        const ValueMap *map = value.asMap();
        if (!map)
            continue; // the installation markers
        auto book = Book::fromMap(*map);
        if (!book) {
            qCWarning(lcLibrary) << "skipping an unreadable entry:" << book.error().message;
            continue;
        }
        books.append(std::move(*book));
    }
    // The stable sort keeps the store's order among entries with equal timestamps.
    std::stable_sort(books.begin(), books.end(), [](const auto &a, const auto &b) {
        return a.importedAt > b.importedAt;
    });
    return books;
}

} // namespace

LibraryService::LibraryService(QString assetRoot) : m_assetRoot(std::move(assetRoot)) {}

Store &LibraryService::box()
{
    return Stores::lookup(u"library"_s);
}

QString LibraryService::assetPath(const QString &relative) const
{
    return QDir(m_assetRoot).filePath(relative);
}

const QStringList &LibraryService::v1SampleIds()
{
    static const QStringList ids{u"sample_marchen_erzahlungen"_s, u"sample_hund_von_baskerville"_s,
                                 u"sample_romeo_juliet"_s, u"sample_first_world_war"_s};
    return ids;
}

qint64 LibraryService::sampleCoverColor(qsizetype index)
{
    static constexpr qint64 colors[] = {0xFF008B8F, 0xFF6B4F9E, 0xFFB5651D, 0xFF2E7D32};
    // Index 5 gives colors[1], so a manifest longer than four repeats the colours.
    return colors[index % 4];
}

QList<LibraryEntry> LibraryService::getAll() const
{
    return readableNewestFirst<LibraryEntry>(box().values());
}

QList<LibraryEntrySummary> LibraryService::getSummaries() const
{
    return readableNewestFirst<LibraryEntrySummary>(box().valuesWithFields(LibraryEntrySummary::storedKeys()));
}

std::optional<QString> LibraryService::coverImageBase64(const QString &id) const
{
    static const QStringList field{u"coverImageBase64"_s};
    const Value value = box().getFields(StoreKey(id), field);
    const ValueMap *map = value.asMap();
    // Only the cover field is read. A missing entry, or a cover stored as something other than
    // text, gives nothing.
    return map ? map->value(field.first()).asText() : std::nullopt;
}

std::optional<LibraryEntry> LibraryService::get(const QString &id) const
{
    const Value value = box().get(StoreKey(id));
    const ValueMap *map = value.asMap();
    if (!map)
        return std::nullopt;
    auto entry = LibraryEntry::fromMap(*map);
    if (!entry) {
        qCWarning(lcLibrary) << "unreadable entry" << id << ':' << entry.error().message;
        return std::nullopt;
    }
    return std::move(*entry);
}

QCoro::Task<Result<void>> LibraryService::save(const LibraryEntry &entry) const
{
    const StoreKey key(entry.id);
    const Value value(entry.toMap());
    co_return co_await box().put(key, value);
}

QCoro::Task<Result<void>> LibraryService::setLanguage(QString id, QString locale) const
{
    std::optional<LibraryEntry> entry = get(id);
    if (!entry)
        co_return Error{u"This book is no longer in the library."_s};
    entry->language = std::move(locale);
    co_return co_await save(*entry);
}

QCoro::Task<Result<void>> LibraryService::remove(const QString &id) const
{
    const StoreKey key(id);
    co_return co_await box().remove(key);
}

std::optional<Json> LibraryService::readManifest() const
{
    auto manifest = readJsonAsset(assetPath(u"assets/sample_books/manifest.json"_s));
    if (!manifest || !manifest->is_array())
        return std::nullopt;
    return manifest;
}

// The list names the installed books. Before it existed a marker stood for the first four books;
// such a store counts them as installed, and gets the list written at the end of this start.
QStringList LibraryService::installedSampleIds()
{
    const Store &store = box();
    const Value listed = store.get(seededIdsKey);
    // The list may come back as a text list or as a generic list; the generic one is turned into
    // texts with toDisplayString.
    if (const QStringList *ids = listed.asTextList())
        return *ids;
    if (const ValueList *values = listed.asList()) {
        QStringList ids;
        for (const Value &v : *values)
            ids.append(v.toDisplayString());
        return ids;
    }
    if (store.get(seededV1Key).asBool().value_or(false))
        return v1SampleIds();
    return {};
}

// The entry of the manifest element at `position`, with its content and cover read from the
// assets; nothing when the element or its content is not what a sample book must be. Only the
// cover may be missing.
std::optional<LibraryEntry> LibraryService::readSampleBook(const Json &element, qsizetype position,
                                                          const QDateTime &installedAt) const
{
    JsonFieldReader read(element, u"sample-book manifest element"_s);
    const auto id = read.optionalText("id");
    const auto title = read.optionalText("title");
    const auto contentAsset = read.optionalText("contentAsset");
    // Without an id, a title or a content path the element is unusable. The other manifest fields
    // fall back to defaults or stay absent.
    if (!id || !title || !contentAsset)
        return std::nullopt;

    const auto content = readJsonAsset(assetPath(*contentAsset));
    if (!content)
        return std::nullopt;
    JsonFieldReader readContent(*content, u"sample-book content"_s);
    const Json *pageTexts = readContent.array("pageTexts");
    const auto text = readContent.optionalText("text");
    if (!pageTexts || !text)
        return std::nullopt;

    LibraryEntry entry;
    entry.id = *id;
    entry.title = *title;
    // The file name is always the title plus ".pdf", whatever fileType says.
    entry.fileName = *title + u".pdf"_s;
    entry.fileType = read.text("fileType", u"pdf"_s);
    entry.pages = read.integer("pages", 0);
    // Minus the position in seconds from one moment for the whole installation: the books list in
    // manifest order however long each takes to store.
    entry.importedAt = isoTimestamp(installedAt.addSecs(-position));
    for (const Json &page : *pageTexts)
        entry.pageTexts.append(jsonTextForm(page));
    entry.text = *text;
    entry.coverColor = sampleCoverColor(position);
    entry.author = read.optionalText("author");
    if (const auto language = read.optionalText("language"))
        entry.language = localeForLanguageCode(*language);
    if (const auto coverAsset = read.optionalText("coverAsset")) {
        if (const auto bytes = readAsset(assetPath(*coverAsset)))
            entry.coverImageBase64 = QString::fromLatin1(bytes->toBase64());
    }
    return entry;
}

// Writes only where the stored book has no language yet: a later start, or a book whose language
// the reader changed, costs a read and nothing more.
QCoro::Task<> LibraryService::addMissingLanguage(const Json &element, QString id) const
{
    const auto code = JsonFieldReader(element, {}).optionalText("language");
    const std::optional<QString> locale = code ? localeForLanguageCode(*code) : std::nullopt;
    if (!locale)
        co_return;
    const std::optional<LibraryEntry> stored = get(id);
    if (!stored || stored->language)
        co_return;
    const auto saved = co_await setLanguage(id, *locale);
    if (!saved)
        qCWarning(lcLibrary) << "giving sample book" << id << "its language failed:" << saved.error().message;
}

QCoro::Task<Result<void>> LibraryService::recordInstalled(QStringList ids)
{
    const Value list(ids);
    co_return co_await box().put(seededIdsKey, list);
}

QCoro::Task<> LibraryService::seedSampleBooksIfNeeded() const
{
    const LibraryService library = *this; // the coroutine outlives a temporary service
    const auto manifest = library.readManifest();
    if (!manifest) {
        qCWarning(lcLibrary) << "sample-book manifest missing or not an array";
        co_return;
    }

    QStringList installed = installedSampleIds();
    bool installedAny = false;
    const QDateTime installedAt = QDateTime::currentDateTime();
    for (qsizetype i = 0; i < qsizetype(manifest->size()); ++i) {
        const Json &element = (*manifest)[size_t(i)];
        const auto id = JsonFieldReader(element, {}).optionalText("id");
        // This return, like the two below, skips recordInstalled, so books saved earlier in this
        // loop are not listed. A later start saves them again under the same ids, replacing them.
        if (!element.is_object() || !id)
            co_return;
        // An installed book is not read from the assets again; at most its missing language is
        // filled in.
        if (installed.contains(*id)) {
            co_await library.addMissingLanguage(element, *id);
            continue;
        }
        // The position sets both the colour and the time: the third element (i = 2) gets
        // sampleCoverColor(2) and a time two seconds before installedAt.
        const auto entry = library.readSampleBook(element, i, installedAt);
        if (!entry) {
            qCWarning(lcLibrary) << "sample book" << *id << "is incomplete; installation stopped";
            co_return;
        }
        const auto saved = co_await library.save(*entry);
        if (!saved) {
            qCWarning(lcLibrary) << "installing sample book" << *id << "failed:" << saved.error().message;
            co_return;
        }
        installed.append(*id);
        installedAny = true;
    }

    // The list is written when a book was added, or when it is absent, as in a store with only the
    // old marker. A start that installs nothing new into a listed store writes nothing.
    if (installedAny || !box().containsKey(seededIdsKey)) {
        const auto written = co_await recordInstalled(installed);
        if (!written)
            qCWarning(lcLibrary) << "recording the installed sample books failed:" << written.error().message;
    }
}

} // namespace tavro

/*
 * Keeps the book shelf in the "library" store, one map per book under its id, and installs the
 * bundled sample books. getAll and get decode the stored maps and skip any they cannot read, while
 * save and remove write through the store asynchronously. seedSampleBooksIfNeeded reads the sample
 * manifest and each book's content asset, builds the entries and saves them one at a time. It then
 * records the installed ids under seededIdsKey so that later runs skip those books. A store that
 * holds only the older seededV1Key flag is treated as already holding the four v1 samples.
 */
#include "library_service.h"

#include "store.h"
#include "timestamp.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcLibrary, "tavro.library")

namespace tavro {

namespace {

// An unreadable file gives nothing, and the caller does not learn why.
std::optional<QByteArray> readAsset(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<QJsonDocument> readJsonAsset(const QString &path)
{
    const auto bytes = readAsset(path);
    if (!bytes)
        return std::nullopt;
    QJsonParseError error;
    auto doc = QJsonDocument::fromJson(*bytes, &error);
    // Any parse error yields nothing rather than a partly read document.
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return doc;
}

std::optional<QString> textField(const QJsonObject &object, const QString &key)
{
    const auto value = object.value(key);
    // A missing key and a non-string value are both treated as absent.
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// A JSON array element in its text form, as the library keeps page texts.
QString jsonTextForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers print without a decimal point (3.0 becomes "3"). Other numbers keep 17
        // significant digits, enough to round-trip a double (0.1 becomes "0.10000000000000001").
        return d == qint64(d) ? QString::number(qint64(d)) : QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Null:
        return u"null"_s;
    default:
        // Arrays and objects are written back as compact JSON text, so [1, 2] becomes "[1,2]".
        return QString::fromUtf8(QJsonDocument(value.isArray() ? QJsonDocument(value.toArray())
                                                               : QJsonDocument(value.toObject()))
                                     .toJson(QJsonDocument::Compact));
    }
}

} // namespace

LibraryService::LibraryService(QString assetRoot) : m_assetRoot(std::move(assetRoot)) {}

Store &LibraryService::box()
{
    // Each call looks the store up again, because the service keeps no reference of its own.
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
    // The index wraps, so the fifth book (index 4) gets colors[0] again.
    return colors[index % 4];
}

QList<LibraryEntry> LibraryService::getAll() const
{
    QList<LibraryEntry> entries;
    for (const Value &value : box().values()) {
        const ValueMap *map = value.asMap();
        if (!map)
            continue; // the installation markers
        auto entry = LibraryEntry::fromMap(*map);
        if (!entry) {
            // The program never writes such a map; skipping it keeps the rest of the shelf usable.
            qCWarning(lcLibrary) << "skipping an unreadable entry:" << entry.error().message;
            continue;
        }
        entries.append(std::move(*entry));
    }
    // The newest import comes first. stable_sort keeps the store's order for entries whose
    // importedAt values compare equal.
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return a.importedAt > b.importedAt;
    });
    return entries;
}

std::optional<LibraryEntry> LibraryService::get(const QString &id) const
{
    // Anything that is not a map, including the installation markers, reads as no entry.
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

QCoro::Task<Result<void>> LibraryService::remove(const QString &id) const
{
    const StoreKey key(id);
    co_return co_await box().remove(key);
}

QCoro::Task<> LibraryService::seedSampleBooksIfNeeded() const
{
    const auto manifest = readJsonAsset(assetPath(u"assets/sample_books/manifest.json"_s));
    if (!manifest || !manifest->isArray()) {
        qCWarning(lcLibrary) << "sample-book manifest missing or not an array";
        co_return;
    }

    Store &store = box();
    QStringList installed;
    // The installed ids may be stored as a text list or as a generic list whose items are turned
    // into text. When neither is present, the older boolean marker stands for the v1 samples.
    const Value listed = store.get(seededIdsKey);
    if (const QStringList *ids = listed.asTextList()) {
        installed = *ids;
    } else if (const ValueList *values = listed.asList()) {
        for (const Value &v : *values)
            installed.append(v.toDisplayString());
    } else if (store.get(seededV1Key).asBool().value_or(false)) {
        installed = v1SampleIds();
    }

    bool installedAny = false;
    const QJsonArray elements = manifest->array();
    for (qsizetype i = 0; i < elements.size(); ++i) {
        // A malformed manifest element ends the installation at that point, although books before
        // it have already been saved.
        if (!elements[i].isObject())
            co_return;
        const QJsonObject element = elements[i].toObject();
        const auto id = textField(element, u"id"_s);
        if (!id)
            co_return;
        // Ids recorded as installed are skipped, so a sample book the user has removed is not
        // brought back.
        if (installed.contains(*id))
            continue;

        std::optional<QString> cover;
        if (const auto coverAsset = textField(element, u"coverAsset"_s)) {
            // The cover is optional: a missing or unreadable cover asset leaves the book without
            // an image instead of stopping the installation.
            if (const auto bytes = readAsset(assetPath(*coverAsset)))
                cover = QString::fromLatin1(bytes->toBase64());
        }

        const auto title = textField(element, u"title"_s);
        const auto contentAsset = textField(element, u"contentAsset"_s);
        if (!title || !contentAsset)
            co_return;
        const auto content = readJsonAsset(assetPath(*contentAsset));
        if (!content || !content->isObject())
            co_return;
        const QJsonObject body = content->object();
        if (!body.value(u"pageTexts"_s).isArray() || !body.value(u"text"_s).isString())
            co_return;

        LibraryEntry entry;
        entry.id = *id;
        entry.title = *title;
        entry.fileName = *title + u".pdf"_s;
        entry.fileType = textField(element, u"fileType"_s).value_or(u"pdf"_s);
        // toInteger(0) turns a missing or non-integer page count into 0.
        entry.pages = element.value(u"pages"_s).toInteger(0);
        // Minus i seconds: the books of one installation list in manifest order.
        entry.importedAt = isoTimestamp(QDateTime::currentDateTime().addSecs(-i));
        for (const QJsonValue &page : body.value(u"pageTexts"_s).toArray())
            entry.pageTexts.append(jsonTextForm(page));
        entry.text = body.value(u"text"_s).toString();
        // The colour follows the manifest position i, not the number installed in this run, so a
        // book keeps its colour even when earlier books were already installed.
        entry.coverColor = sampleCoverColor(i);
        entry.author = textField(element, u"author"_s);
        entry.coverImageBase64 = cover;

        const auto saved = co_await save(entry);
        if (!saved) {
            qCWarning(lcLibrary) << "installing sample book" << *id << "failed:" << saved.error().message;
            co_return;
        }
        installed.append(*id);
        installedAny = true;
    }

    // The list is written when a new book went in or when it has never been written, which also
    // turns an old v1 flag into an explicit list.
    if (installedAny || !store.containsKey(seededIdsKey)) {
        const Value list(installed);
        const auto written = co_await store.put(seededIdsKey, list);
        if (!written)
            qCWarning(lcLibrary) << "recording the installed sample books failed:" << written.error().message;
    }
}

} // namespace tavro

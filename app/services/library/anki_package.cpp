/*
 * Writes an Anki package: a zip holding the SQLite collection "collection.anki2", a JSON "media"
 * map and numbered media files. writeAnkiPackage makes a temporary folder. writeCollection creates
 * the schema and writes the single col row, which carries the note type, decks and deck options as
 * JSON. Then, inside one transaction, it renders each note's sentence audio into the folder and
 * inserts one note row and one card row through NoteWriter. packFiles then writes the media map
 * and zips everything to the target path. PackageFiles carries the paths and map between the
 * steps, and any failure ends the export with an Error.
 */
#include "services/library/anki_package.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <zip.h>

#include <memory>

using namespace Qt::StringLiterals;
using Json = nlohmann::json;

namespace tavro {

namespace {

// Fixed ids: the note type and the deck are the same on every export, so Anki recognises them
// (and the notes in them) instead of adding a copy. They look like the creation times Anki uses.
constexpr qint64 modelId = 1734000000001;
// Also used as the note type's deck, the current and active deck in conf, and every card's did.
constexpr qint64 deckId = 1734000000002;
// Stored in col.ver.
constexpr int schemaVersion = 11;

// Run as one script by sqlite3_exec, which executes the statements in turn; revlog and graves stay
// empty.
const char *const schema = R"sql(
CREATE TABLE col (id integer primary key, crt integer not null, mod integer not null,
  scm integer not null, ver integer not null, dty integer not null, usn integer not null,
  ls integer not null, conf text not null, models text not null, decks text not null,
  dconf text not null, tags text not null);
CREATE TABLE notes (id integer primary key, guid text not null, mid integer not null,
  mod integer not null, usn integer not null, tags text not null, flds text not null,
  sfld integer not null, csum integer not null, flags integer not null, data text not null);
CREATE TABLE cards (id integer primary key, nid integer not null, did integer not null,
  ord integer not null, mod integer not null, usn integer not null, type integer not null,
  queue integer not null, due integer not null, ivl integer not null, factor integer not null,
  reps integer not null, lapses integer not null, left integer not null, odue integer not null,
  odid integer not null, flags integer not null, data text not null);
CREATE TABLE revlog (id integer primary key, cid integer not null, usn integer not null,
  ease integer not null, ivl integer not null, lastIvl integer not null, factor integer not null,
  time integer not null, type integer not null);
CREATE TABLE graves (usn integer not null, oid integer not null, type integer not null);
CREATE INDEX ix_notes_usn on notes (usn);
CREATE INDEX ix_cards_usn on cards (usn);
CREATE INDEX ix_revlog_usn on revlog (usn);
CREATE INDEX ix_cards_nid on cards (nid);
CREATE INDEX ix_cards_sched on cards (did, queue, due);
CREATE INDEX ix_revlog_cid on revlog (cid);
CREATE INDEX ix_notes_csum on notes (csum);
)sql";

// The placeholders are field names from ankiFieldNames; the Sentence field already holds the
// bolded form.
const char *const frontTemplate = R"(<div class="sentence">{{Sentence}}</div>
<div class="word">{{Word}}</div>)";
// {{Audio}} expands to the [sound:…] references built by renderSounds.
const char *const backTemplate = R"({{FrontSide}}
<hr id="answer">
<div class="base">{{Base form}}</div>
<div class="meaning">{{Meaning}}</div>
{{Audio}}
<div class="source">{{Source}}</div>)";
// ".sentence b" colours the form that markedSentence wraps in <b>.
const char *const cardStyle = R"(.card { font-family: serif; font-size: 22px; text-align: center; }
.sentence b { color: #b35c00; }
.word { margin-top: 12px; font-weight: bold; }
.base, .source { color: #777; font-size: 16px; }
.meaning { margin-top: 8px; })";

// Deleters for unique_ptr, so every early return closes the database and finalises its statements.
struct DatabaseClose {
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
struct StatementFinalize {
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseClose>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

// Reads the connection's latest error, so it must run while the connection is still open.
Error databaseError(sqlite3 *db)
{
    return Error{u"The deck could not be written (%1)"_s.arg(QString::fromUtf8(sqlite3_errmsg(db)))};
}

std::string utf8(const QString &text)
{
    // Qt's toStdString encodes as UTF-8, which SQLite and the JSON library expect.
    return text.toStdString();
}

// One field per name, with "ord" equal to its index, and a single card template. The models JSON
// is keyed by the model id written as a string.
Json noteType(qint64 now)
{
    Json fields = Json::array();
    const QStringList names = ankiFieldNames();
    for (int ord = 0; ord < names.size(); ++ord) {
        fields.push_back({{"name", utf8(names.at(ord))}, {"ord", ord}, {"sticky", false}, {"rtl", false},
                          {"font", "Arial"}, {"size", 20}, {"media", Json::array()}});
    }
    const Json card = {{"name", "Sentence card"}, {"ord", 0}, {"qfmt", frontTemplate}, {"afmt", backTemplate},
                       {"did", nullptr}, {"bqfmt", ""}, {"bafmt", ""}};
    const Json model = {{"id", modelId}, {"name", "Tavro sentence"}, {"type", 0}, {"mod", now}, {"usn", -1},
                        {"sortf", 0}, {"did", deckId}, {"tmpls", Json::array({card})}, {"flds", fields},
                        {"css", cardStyle}, {"latexPre", ""}, {"latexPost", ""}, {"tags", Json::array()},
                        {"vers", Json::array()},
                        // The card exists when the word (field 0) or the sentence (field 3) is filled.
                        {"req", Json::array({Json::array({0, "any", Json::array({0, 3})})})}};
    return {{std::to_string(modelId), model}};
}

Json deck(qint64 id, const char *name, qint64 now)
{
    // Every deck points at options group 1 through "conf", the group deckOptions defines.
    return {{"id", id}, {"name", name}, {"mod", now}, {"usn", -1}, {"desc", ""}, {"dyn", 0}, {"conf", 1},
            {"collapsed", false}, {"extendNew", 10}, {"extendRev", 50}, {"newToday", {0, 0}},
            {"revToday", {0, 0}}, {"lrnToday", {0, 0}}, {"timeToday", {0, 0}}};
}

Json deckOptions(qint64 now)
{
    const Json options = {
        {"id", 1}, {"name", "Default"}, {"mod", now}, {"usn", -1}, {"maxTaken", 60}, {"autoplay", true},
        {"timer", 0}, {"replayq", true}, {"dyn", false},
        {"new", {{"delays", {1, 10}}, {"ints", {1, 4, 7}}, {"initialFactor", 2500}, {"order", 1},
                 {"perDay", 20}, {"bury", true}, {"separate", true}}},
        {"rev", {{"perDay", 200}, {"ease4", 1.3}, {"fuzz", 0.05}, {"maxIvl", 36500}, {"bury", true},
                 {"minSpace", 1}}},
        {"lapse", {{"delays", {10}}, {"mult", 0}, {"minInt", 1}, {"leechFails", 8}, {"leechAction", 0}}}};
    return {{"1", options}};
}

Result<void> writeCollectionRow(sqlite3 *db, qint64 nowMs)
{
    // crt is in seconds, mod and scm in milliseconds; e.g. nowMs 90061500 gives crt 90061.
    const qint64 now = nowMs / 1000;
    const Json decks = {{"1", deck(1, "Default", now)}, {std::to_string(deckId), deck(deckId, "Tavro vocabulary", now)}};
    const Json conf = {{"nextPos", 1}, {"estTimes", true}, {"activeDecks", {deckId}}, {"sortType", "noteFld"},
                       {"timeLim", 0}, {"sortBackwards", false}, {"addToCur", true}, {"curDeck", deckId},
                       {"newSpread", 0}, {"dueCounts", true}, {"curModel", std::to_string(modelId)},
                       {"collapseTime", 1200}};
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO col VALUES (1, ?, ?, ?, ?, 0, 0, 0, ?, ?, ?, ?, '{}')", -1, &raw,
                           nullptr) != SQLITE_OK)
        return databaseError(db);
    // Owns the statement from here on, so it is finalised on every return.
    const Statement statement(raw);
    // Bound in this order to placeholders 5 to 8, the columns conf, models, decks and dconf; tags
    // is the literal '{}'.
    const std::string texts[] = {conf.dump(), noteType(now).dump(), decks.dump(), deckOptions(now).dump()};
    sqlite3_bind_int64(raw, 1, now);
    sqlite3_bind_int64(raw, 2, nowMs);
    sqlite3_bind_int64(raw, 3, nowMs);
    sqlite3_bind_int(raw, 4, schemaVersion);
    for (int i = 0; i < 4; ++i)
        sqlite3_bind_text(raw, 5 + i, texts[i].c_str(), int(texts[i].size()), SQLITE_TRANSIENT);
    if (sqlite3_step(raw) != SQLITE_DONE)
        return databaseError(db);
    return {};
}

/// Anki's duplicate check: the first 8 hex digits of the SHA-1 of the sort field's text.
qint64 fieldChecksum(const QString &text)
{
    // Eight hex digits fit in 32 bits, so the checksum is never negative.
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1);
    return qint64(digest.toHex().left(8).toULongLong(nullptr, 16));
}

/// The notes and cards tables, one row each per note, the rows prepared once.
class NoteWriter {
public:
    // Does not own the connection. prepare must succeed before write; the two statements are then
    // reset and rebound for each note.
    explicit NoteWriter(sqlite3 *db) : m_db(db) {}

    Result<void> prepare()
    {
        sqlite3_stmt *note = nullptr;
        sqlite3_stmt *card = nullptr;
        // Fixed columns: usn -1, empty tags, flags 0, empty data.
        if (sqlite3_prepare_v2(m_db, "INSERT INTO notes VALUES (?, ?, ?, ?, -1, '', ?, ?, ?, 0, '')", -1, &note,
                               nullptr) != SQLITE_OK)
            return databaseError(m_db);
        m_note.reset(note);
        // Fixed columns: ord 0, usn -1, type and queue 0 (new card); due takes the position.
        if (sqlite3_prepare_v2(m_db, "INSERT INTO cards VALUES (?, ?, ?, 0, ?, -1, 0, 0, ?, 0, 0, 0, 0, 0, 0, 0, 0, '')",
                               -1, &card, nullptr) != SQLITE_OK)
            return databaseError(m_db);
        m_card.reset(card);
        return {};
    }

    Result<void> write(const AnkiNote &note, const QString &sounds, qint64 now, int position)
    {
        // Anki keeps a note's fields in one text separated by U+001F.
        const std::string fields = utf8(ankiFields(note, sounds).join(u'\x1f'));
        const std::string guid = utf8(note.guid);
        // The sort field and its checksum both use the joined words.
        const std::string sortField = utf8(note.words);
        sqlite3_stmt *row = m_note.get();
        // Reset clears the previous step so the statement can run again; each bind replaces the
        // previous note's value.
        sqlite3_reset(row);
        sqlite3_bind_int64(row, 1, note.id);
        sqlite3_bind_text(row, 2, guid.c_str(), int(guid.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(row, 3, modelId);
        sqlite3_bind_int64(row, 4, now);
        sqlite3_bind_text(row, 5, fields.c_str(), int(fields.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(row, 6, sortField.c_str(), int(sortField.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(row, 7, fieldChecksum(note.words));
        if (sqlite3_step(row) != SQLITE_DONE)
            return databaseError(m_db);
        row = m_card.get();
        sqlite3_reset(row);
        sqlite3_bind_int64(row, 1, note.cardId);
        sqlite3_bind_int64(row, 2, note.id);
        sqlite3_bind_int64(row, 3, deckId);
        sqlite3_bind_int64(row, 4, now);
        sqlite3_bind_int(row, 5, position); // new cards come in the order the words were saved
        if (sqlite3_step(row) != SQLITE_DONE)
            return databaseError(m_db);
        return {};
    }

private:
    sqlite3 *m_db;
    Statement m_note;
    Statement m_card;
};

struct ZipDiscard {
    // Discarding abandons the archive without writing the target file.
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ZipDiscard>;

Result<void> addFile(zip_t *archive, const QString &name, const QString &file)
{
    // libzip reads the file only when the archive is closed, so it must still exist at zip_close.
    zip_source_t *source = zip_source_file(archive, QFile::encodeName(file).constData(), 0, -1);
    if (!source || zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
        // zip_file_add takes the source only when it succeeds, so here the source is freed by
        // hand.
        zip_source_free(source);
        return Error{u"The deck could not be packed (%1)"_s.arg(QString::fromUtf8(zip_strerror(archive)))};
    }
    return {};
}

Result<void> writeBytes(const QString &file, const QByteArray &bytes)
{
    QFile out(file);
    // A short write counts as a failure.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return Error{u"A temporary file could not be written (%1)"_s.arg(out.errorString())};
    return {};
}

/// The package's files before they are packed: the collection, the media map and the media.
struct PackageFiles {
    QString collection;
    QStringList media; ///< paths; the n-th is packed as "n"
    Json mediaMap = Json::object();
};

/// Renders the note's sentences into the work folder and returns its [sound:…] references.
QString renderSounds(const AnkiNote &note, const QString &folder, const SentenceAudioRenderer &audio,
                     PackageFiles &files)
{
    QString sounds;
    // With no renderer no sound is made. Each file is named after the current media count, so its
    // file name, its zip entry and its map key agree.
    for (qsizetype i = 0; audio && i < note.sentences.size(); ++i) {
        const Result<QByteArray> wav = audio(note.sentences.at(i).text, note.bookLanguage);
        if (!wav)
            continue; // a sentence without sound is still a card
        const QString number = QString::number(files.media.size());
        const QString path = QDir(folder).filePath(number);
        // On failure nothing is appended, so the media numbers stay contiguous.
        if (!writeBytes(path, *wav))
            continue;
        // Example: note id 71 is "1z" in base 36, so its third sentence becomes "tavro-1z-3.wav".
        const QString name = u"tavro-%1-%2.wav"_s.arg(QString::number(note.id, 36)).arg(i + 1);
        files.media.append(path);
        files.mediaMap[utf8(number)] = utf8(name);
        sounds += u"[sound:%1]"_s.arg(name);
    }
    return sounds;
}

Result<void> writeCollection(const QString &folder, const QList<AnkiNote> &notes,
                             const SentenceAudioRenderer &audio, const AnkiExportProgress &progress,
                             PackageFiles &files)
{
    files.collection = QDir(folder).filePath(u"collection.anki2"_s);
    sqlite3 *raw = nullptr;
    // The handle is wrapped even when opening fails, because SQLite may still return one that has
    // to be closed.
    const int opened = sqlite3_open(QFile::encodeName(files.collection).constData(), &raw);
    const Database db(raw);
    // All inserts share the transaction opened by BEGIN; a connection closed without COMMIT rolls
    // it back.
    if (opened != SQLITE_OK || sqlite3_exec(raw, schema, nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return databaseError(raw);
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    if (auto written = writeCollectionRow(raw, nowMs); !written)
        return written;
    NoteWriter writer(raw);
    if (auto prepared = writer.prepare(); !prepared)
        return prepared;
    for (int i = 0; i < notes.size(); ++i) {
        const QString sounds = renderSounds(notes.at(i), folder, audio, files);
        // The card due runs 1 to n, following the notes' order.
        if (auto written = writer.write(notes.at(i), sounds, nowMs / 1000, i + 1); !written)
            return written;
        // Called after each note; returning false stops the export and leaves the target
        // untouched.
        if (progress && !progress(i + 1, int(notes.size())))
            return Error{ankiExportCancelledMessage()};
    }
    if (sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return databaseError(raw);
    return {};
}

Result<void> packFiles(const QString &path, const QString &folder, const PackageFiles &files)
{
    int status = 0;
    // libzip writes beside the target and renames when it closes: the package appears whole.
    Archive archive(zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &status));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, status);
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return Error{u"The file could not be created (%1)"_s.arg(reason)};
    }
    // Written into the work folder so it can be packed like the other files.
    const QString mediaMap = QDir(folder).filePath(u"media"_s);
    if (auto written = writeBytes(mediaMap, QByteArray::fromStdString(files.mediaMap.dump())); !written)
        return written;
    if (auto added = addFile(archive.get(), u"collection.anki2"_s, files.collection); !added)
        return added;
    if (auto added = addFile(archive.get(), u"media"_s, mediaMap); !added)
        return added;
    // Entries are named "0", "1", … to match the keys of the media map.
    for (qsizetype n = 0; n < files.media.size(); ++n) {
        if (auto added = addFile(archive.get(), QString::number(n), files.media.at(n)); !added)
            return added;
    }
    // On failure the archive is still owned and discarded by the deleter.
    if (zip_close(archive.get()) != 0)
        return Error{u"The file could not be written (%1)"_s.arg(QString::fromUtf8(zip_strerror(archive.get())))};
    (void)archive.release(); // closed: nothing left to discard
    return {};
}

} // namespace

// The error text used when the progress callback stops the export.
QString ankiExportCancelledMessage()
{
    return u"The export was cancelled"_s;
}

Result<void> writeAnkiPackage(const QString &path, const QList<AnkiNote> &notes,
                              const SentenceAudioRenderer &audio, const AnkiExportProgress &progress)
{
    // QTemporaryDir deletes the folder on return, after packFiles has read everything from it.
    const QTemporaryDir folder;
    if (!folder.isValid())
        return Error{u"No room for the deck's temporary files (%1)"_s.arg(folder.errorString())};
    PackageFiles files;
    if (auto written = writeCollection(folder.path(), notes, audio, progress, files); !written)
        return written;
    return packFiles(path, folder.path(), files);
}

} // namespace tavro

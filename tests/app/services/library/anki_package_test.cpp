/*
 * Tests the Anki export: baseFormOf and the sentence markers on small tables, then
 * writeAnkiPackage end to end. Each written .apkg is read back on its own terms. libzip loads the
 * archive entries into ReadPackage, collection.anki2 is copied to a scratch file and queried with
 * SQLite for its col, notes and cards tables, and loudestSample inspects the packed WAV media. The
 * threeWords fixture holds two German entries that should merge into one note, plus one French
 * entry. The tests check the merged fields, that re-exporting keeps note ids and guids, and that a
 * cancelled export leaves an existing file untouched.
 */
#include "services/library/anki_package.h"
#include "services/library/sentence_audio.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sqlite3.h>
#include <zip.h>

using namespace tavro;
using namespace Qt::StringLiterals;

namespace {

// Builds a VocabEntry whose id joins word and language with an underscore, e.g. "Haus_de-DE"; the
// native language is always English.
VocabEntry entry(const QString &word, const QString &meaning, const QString &context, const QString &language,
                 const QString &source)
{
    VocabEntry e;
    e.id = word + u'_' + language;
    e.word = word;
    e.meaning = meaning;
    e.context = context;
    e.bookLanguage = language;
    e.nativeLanguage = u"English"_s;
    e.sourceTitle = source;
    return e;
}

/// "Häuser" and "Haus" share a base form in German; "maison" is French.
const QList<VocabEntry> threeWords{
    entry(u"Häuser"_s, u"(Haus)\nhouse\nhome"_s, u"Die Häuser sind alt."_s, u"de-DE"_s, u"Buch A"_s),
    entry(u"maison"_s, u"house"_s, u"La maison est belle."_s, u"fr-FR"_s, u"Livre"_s),
    entry(u"Haus"_s, u"house"_s, u"Das Haus ist klein."_s, u"de-DE"_s, u"Buch B"_s),
};

/// What Anki would find in a package, read with libzip and SQLite directly.
struct ReadPackage {
    // Every archive entry by its name, holding its raw bytes.
    QMap<QString, QByteArray> files;
    QJsonObject models;
    QJsonObject decks;
    int version = 0;
    struct Note {
        qint64 id;
        QString guid;
        qint64 mid;
        // The note's flds column split on the 0x1f separator, in the note type's field order.
        QStringList fields;
    };
    QList<Note> notes;
    struct Card {
        qint64 id;
        qint64 nid;
        qint64 did;
        // The template index within the note type.
        int ord;
    };
    QList<Card> cards;
};

QMap<QString, QByteArray> unzip(const QString &path)
{
    QMap<QString, QByteArray> files;
    int status = 0;
    // An archive that cannot be opened yields an empty map, so later lookups return empty byte
    // arrays instead of failing here.
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &status);
    if (!archive)
        return files;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        // The buffer is sized from the entry's uncompressed size so that zip_fread fills it in one
        // call.
        QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
        zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        files.insert(QString::fromUtf8(stat.name), bytes);
    }
    zip_close(archive);
    return files;
}

ReadPackage readPackage(const QString &path, const QString &scratch)
{
    ReadPackage package;
    package.files = unzip(path);
    // SQLite needs a file on disk, so the collection entry is written to a fixed name in the
    // scratch directory, and each call overwrites it.
    const QString collection = scratch + u"/read.anki2"_s;
    QFile::remove(collection);
    QFile out(collection);
    // If the copy cannot be written, the package comes back with only its files filled.
    if (!out.open(QIODevice::WriteOnly))
        return package;
    out.write(package.files.value(u"collection.anki2"_s));
    out.close();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(collection).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *row = nullptr;
    // Captures row by reference, so it reads from whichever statement is prepared at the moment it
    // is called.
    const auto text = [&](int column) { return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(row, column))); };
    sqlite3_prepare_v2(db, "SELECT ver, models, decks FROM col", -1, &row, nullptr);
    // The models and decks columns hold JSON text whose top-level keys are ids.
    if (sqlite3_step(row) == SQLITE_ROW) {
        package.version = sqlite3_column_int(row, 0);
        package.models = QJsonDocument::fromJson(text(1).toUtf8()).object();
        package.decks = QJsonDocument::fromJson(text(2).toUtf8()).object();
    }
    sqlite3_finalize(row);
    // Ordering by id keeps notes in the same order across reads.
    sqlite3_prepare_v2(db, "SELECT id, guid, mid, flds FROM notes ORDER BY id", -1, &row, nullptr);
    while (sqlite3_step(row) == SQLITE_ROW)
        package.notes.append({sqlite3_column_int64(row, 0), text(1), sqlite3_column_int64(row, 2), text(3).split(u'\x1f')});
    sqlite3_finalize(row);
    sqlite3_prepare_v2(db, "SELECT id, nid, did, ord FROM cards", -1, &row, nullptr);
    while (sqlite3_step(row) == SQLITE_ROW)
        package.cards.append({sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1), sqlite3_column_int64(row, 2),
                              sqlite3_column_int(row, 3)});
    sqlite3_finalize(row);
    sqlite3_close(db);
    return package;
}

/// The loudest sample of a 16-bit mono PCM WAV file; -1 when the bytes are no such file.
int loudestSample(const QByteArray &wav)
{
    // Accepts only a 44-byte canonical header: RIFF, then "WAVEfmt ", audio format 1 (PCM) at
    // offset 20, 16 bits per sample at offset 34, a data chunk at offset 36, and a data size at
    // offset 40 equal to everything after the header. Files with extra chunks therefore give -1.
    if (wav.size() < 44 || !wav.startsWith("RIFF") || wav.mid(8, 8) != "WAVEfmt "
        || qFromLittleEndian<quint16>(wav.constData() + 20) != 1 || qFromLittleEndian<quint16>(wav.constData() + 34) != 16
        || wav.mid(36, 4) != "data" || qFromLittleEndian<quint32>(wav.constData() + 40) != quint32(wav.size() - 44))
        return -1;
    int loudest = 0;
    // Reads each little-endian 16-bit sample and ignores a trailing odd byte; abs is taken on int,
    // so -32768 gives 32768 without overflow.
    for (qsizetype at = 44; at + 1 < wav.size(); at += 2)
        loudest = std::max(loudest, std::abs(int(qFromLittleEndian<qint16>(wav.constData() + at))));
    return loudest;
}

const ReadPackage::Note *noteWithWord(const ReadPackage &package, const QString &word)
{
    for (const auto &note : package.notes) {
        // Matches on the first field, Word; value(0) gives an empty string for a note without
        // fields.
        if (note.fields.value(0) == word)
            return &note;
    }
    return nullptr;
}

Result<QByteArray> builtInAudio(const QString &text, const QString &locale)
{
    // Audio source for writeAnkiPackage that synthesizes the given text with SentenceAudio in the
    // given locale.
    return SentenceAudio().wav(text, locale);
}

} // namespace

class AnkiPackageTest : public QObject {
    Q_OBJECT
private slots:
    void baseForms_data();
    void baseForms();
    void sentencesMarkTheWord_data();
    void sentencesMarkTheWord();
    void packageReadsBackAsAnAnkiCollection();
    void exportingAgainKeepsEveryNotesIdentity();
    void cancelLeavesTheOldFile();

private:
    // Holds every package and scratch collection the tests write, and is removed along with the
    // test object.
    QTemporaryDir m_dir;
};

void AnkiPackageTest::baseForms_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("meaning");
    QTest::addColumn<QString>("baseForm");
    // The bracketed text counts as the base form only when it opens the first line of the meaning.
    QTest::addRow("the dictionary form in brackets") << u"Häuser"_s << u"(Haus)\nhouse"_s << u"Haus"_s;
    QTest::addRow("no brackets: the word") << u"Haus"_s << u"house\nhome"_s << u"Haus"_s;
    QTest::addRow("a guess from parts names no form") << u"Fensterscheibe"_s << u"(guess: fenster + scheibe)\npane"_s
                                                      << u"Fensterscheibe"_s;
    QTest::addRow("brackets on a later line do not count") << u"lief"_s << u"ran\n(laufen)"_s << u"lief"_s;
    // When the word stands as its own base form it is trimmed.
    QTest::addRow("no meaning") << u" Katze "_s << QString() << u"Katze"_s;
}

void AnkiPackageTest::baseForms()
{
    QFETCH(QString, word);
    QFETCH(QString, meaning);
    QFETCH(QString, baseForm);
    QCOMPARE(baseFormOf(entry(word, meaning, {}, u"de-DE"_s, {})), baseForm);
}

void AnkiPackageTest::sentencesMarkTheWord_data()
{
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("marked");
    QTest::addColumn<QString>("cloze");
    // For scripts with spaces, matching respects word boundaries, so "Haus" inside "Haustür" is
    // left alone.
    QTest::addRow("the form as a word, not inside another")
        << u"Die Haustür und das Haus."_s << u"Haus"_s << u"Die Haustür und das <b>Haus</b>."_s
        << u"Die Haustür und das […]."_s;
    QTest::addRow("case-insensitive, the sentence's own spelling kept")
        << u"Haus am See."_s << u"haus"_s << u"<b>Haus</b> am See."_s << u"[…] am See."_s;
    QTest::addRow("text is escaped as HTML") << u"a < b & Haus"_s << u"Haus"_s << u"a &lt; b &amp; <b>Haus</b>"_s
                                             << u"a &lt; b &amp; […]"_s;
    // In a script written without spaces, the form is found as a plain substring.
    QTest::addRow("no space between words") << u"我喜欢猫。"_s << u"喜欢"_s << u"我<b>喜欢</b>猫。"_s << u"我[…]猫。"_s;
    QTest::addRow("a form not in the sentence marks nothing") << u"Der Hund."_s << u"Katze"_s << u"Der Hund."_s
                                                              << u"Der Hund."_s;
}

void AnkiPackageTest::sentencesMarkTheWord()
{
    QFETCH(QString, sentence);
    QFETCH(QString, form);
    QFETCH(QString, marked);
    QFETCH(QString, cloze);
    QCOMPARE(markedSentence({sentence, form}), marked);
    QCOMPARE(clozeSentence({sentence, form}), cloze);
}

void AnkiPackageTest::packageReadsBackAsAnAnkiCollection()
{
    const QString path = m_dir.filePath(u"words.apkg"_s);
    QList<int> progress;
    // The callback encodes each (done, total) pair as done*10+total, so one report after each of
    // two notes gives 12 then 22; returning true lets the export go on.
    const auto written = writeAnkiPackage(path, ankiNotes(threeWords), builtInAudio, [&](int done, int total) {
        progress.append(done * 10 + total);
        return true;
    });
    QVERIFY2(written, qPrintable(written ? QString() : written.error().message));
    QCOMPARE(progress, (QList<int>{12, 22}));
    const ReadPackage package = readPackage(path, m_dir.path());

    QCOMPARE(package.version, 11);
    QCOMPARE(package.models.size(), 1);
    // With exactly one note type, the first entry of models is the one the notes use.
    const QJsonObject model = package.models.begin()->toObject();
    QStringList fieldNames;
    for (const QJsonValue &field : model[u"flds"_s].toArray())
        fieldNames.append(field[u"name"_s].toString());
    QCOMPARE(fieldNames, (QStringList{u"Word"_s, u"Base form"_s, u"Meaning"_s, u"Sentence"_s, u"Cloze"_s,
                                      u"Book language"_s, u"Source"_s, u"Audio"_s}));
    const QJsonObject card = model[u"tmpls"_s].toArray().first().toObject();
    QVERIFY(card[u"qfmt"_s].toString().contains(u"{{Sentence}}"_s) && card[u"qfmt"_s].toString().contains(u"{{Word}}"_s));
    QVERIFY(card[u"afmt"_s].toString().contains(u"{{Meaning}}"_s) && card[u"afmt"_s].toString().contains(u"{{Audio}}"_s));

    // Two notes: the German forms merged under "Haus", their sentences and books kept.
    QCOMPARE(package.notes.size(), 2);
    // The merged German note lists its words in input order joined by ", ", and its second field
    // holds the shared base form.
    const auto *haus = noteWithWord(package, u"Häuser, Haus"_s);
    QVERIFY(haus);
    QCOMPARE(haus->fields.size(), 8);
    QCOMPARE(haus->fields[1], u"Haus"_s);
    // Each meaning keeps its own line breaks as <br>, and meanings are separated by <hr>;
    // sentences are joined by <br>.
    QCOMPARE(haus->fields[2], u"(Haus)<br>house<br>home<hr>house"_s);
    QCOMPARE(haus->fields[3], u"Die <b>Häuser</b> sind alt.<br>Das <b>Haus</b> ist klein."_s);
    QCOMPARE(haus->fields[4], u"Die […] sind alt.<br>Das […] ist klein."_s);
    QCOMPARE(haus->fields[5], u"de-DE"_s);
    QCOMPARE(haus->fields[6], u"Buch A; Buch B"_s);
    QVERIFY(noteWithWord(package, u"maison"_s));

    // One new card per note, in the note type's deck.
    QCOMPARE(package.cards.size(), 2);
    for (const auto &note : package.notes) {
        // toInteger reads the model id as a 64-bit number, and it must equal every note's mid.
        QCOMPARE(note.mid, model[u"id"_s].toInteger());
        const auto card = std::find_if(package.cards.cbegin(), package.cards.cend(),
                                       [&](const ReadPackage::Card &c) { return c.nid == note.id; });
        QVERIFY(card != package.cards.cend());
        QCOMPARE(card->ord, 0);
        QVERIFY(package.decks.contains(QString::number(card->did)));
    }

    // Every sound a card plays is in the media map, packed under its number, and is audible.
    const QJsonObject media = QJsonDocument::fromJson(package.files.value(u"media"_s)).object();
    // The media entry maps each packed file name to the name that cards refer to in [sound:...]
    // tags, which come from the eighth field, Audio.
    QCOMPARE(media.size(), 3);
    QStringList played;
    static const QRegularExpression sound(u"\\[sound:([^\\]]+)\\]"_s);
    for (const auto &note : package.notes) {
        for (const auto &match : sound.globalMatch(note.fields.value(7)))
            played.append(match.captured(1));
    }
    QCOMPARE(played.size(), 3);
    // Each media value must be played by some note, its key must be a file in the archive, and
    // that file must be a valid WAV whose loudest sample exceeds 1000.
    for (auto it = media.begin(); it != media.end(); ++it) {
        QVERIFY2(played.contains(it->toString()), qPrintable(it->toString()));
        QVERIFY2(package.files.contains(it.key()), qPrintable(it.key()));
        QVERIFY2(loudestSample(package.files.value(it.key())) > 1000, qPrintable(it.key()));
    }
}

void AnkiPackageTest::exportingAgainKeepsEveryNotesIdentity()
{
    const QString path = m_dir.filePath(u"again.apkg"_s);
    // Exported without an audio source; this first export holds only "Häuser" and "maison".
    QVERIFY(writeAnkiPackage(path, ankiNotes(threeWords.first(2)), {}));
    const ReadPackage first = readPackage(path, m_dir.path());
    // More words saved since, one of them a form of a word exported before.
    QVERIFY(writeAnkiPackage(path, ankiNotes(QList<VocabEntry>{threeWords[2]} + threeWords.first(2)
                                             + QList<VocabEntry>{entry(u"chat"_s, u"cat"_s, {}, u"fr-FR"_s, {})}),
                             {}));
    const ReadPackage second = readPackage(path, m_dir.path());
    QCOMPARE(first.notes.size(), 2);
    QCOMPARE(second.notes.size(), 3);
    // Every note from the first export must reappear with the same guid, the same id and the same
    // base form.
    for (const auto &before : first.notes) {
        const auto after = std::find_if(second.notes.cbegin(), second.notes.cend(),
                                        [&](const ReadPackage::Note &n) { return n.guid == before.guid; });
        QVERIFY2(after != second.notes.cend(), qPrintable(before.fields.value(0)));
        QCOMPARE(after->id, before.id);
        QCOMPARE(after->fields.value(1), before.fields.value(1));
    }
    // The note type's key stays the same, so the re-export reuses the same note type.
    QCOMPARE(second.models.keys(), first.models.keys());
}

void AnkiPackageTest::cancelLeavesTheOldFile()
{
    const QString path = m_dir.filePath(u"kept.apkg"_s);
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an earlier deck");
    }
    // The callback returns done < 1, so the export is cancelled at its first progress report,
    // where done is already 1, as the reported progress in the earlier test shows.
    const auto written = writeAnkiPackage(path, ankiNotes(threeWords), {}, [](int done, int) { return done < 1; });
    QVERIFY(!written);
    QCOMPARE(written.error().message, ankiExportCancelledMessage());
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("an earlier deck"));
    // Only the original file remains; no other file starting with kept.apkg is left beside it.
    QCOMPARE(QDir(m_dir.path()).entryList({u"kept.apkg*"_s}, QDir::Files), QStringList{u"kept.apkg"_s});
}

QTEST_GUILESS_MAIN(AnkiPackageTest)
#include "anki_package_test.moc"

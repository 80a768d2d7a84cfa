// tavro-store: look into and edit store files while the program is not running.

#include "models/json_value.h"
#include "store/store_codec.h"
#include "store/store_file.h"
#include "store/store_format.h"
#include "store/store_lock.h"
#include "tools/store/store_json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavro;

namespace {

// These values are also the process exit statuses, and fail() returns them so that callers can
// write return fail(...).
enum Exit { Success = 0, Failure = 1, Usage = 2 };

const char kUsage[] = R"(Usage: tavro-store [--int] COMMAND FILE [KEY [JSON]]
Look into and edit Tavro's store files while Tavro is not running.

  dump FILE            every live record as one JSON line {"key": ..., "value": ...}, in key order
  get FILE KEY         the value under KEY as JSON
  put FILE KEY JSON    store the JSON value under KEY
  delete FILE KEY      remove the record under KEY
  compact FILE         rewrite the file with only its live records
  check FILE           frame count, live records, superseded frames and any damage, without
                       changing the file
  recover FILE OUT     copy every intact frame of a damaged FILE (any name) into the new file OUT,
                       skipping past damage to the next frame whose length and checksum hold

FILE is a store file (NAME.tavrolog), a regular file. KEY is a text key; with --int it is an integer key
(0 to 4294967295). JSON integers stay integers, numbers with a fraction or exponent become reals.
Byte strings are {"$bytes": BASE64}, dates {"$date": ISO-8601}, and a list of record references
{"$references": {"store": NAME, "keys": [...]}}, printed without expanding it.
  --help               show this help and exit
  --version            show the version and exit

Exit status: 0 success, 1 not found, damaged or locked, 2 usage.
)";

// Prefixes the message with the tool's name. Only a Usage error adds the pointer to --help. It
// returns the code unchanged, so the caller's return value becomes the exit status.
int fail(Exit code, const QString &message)
{
    std::cerr << "tavro-store: " << message.toStdString() << '\n';
    if (code == Usage)
        std::cerr << "Try 'tavro-store --help'.\n";
    return code;
}

// The directory and the bare store name, without its extension. path() joins them back into NAME
// plus the store extension, and readOnly builds the lock file's path from the same two parts.
struct Location {
    QString directory;
    QString name;
    QString path() const { return QDir(directory).filePath(name + QLatin1String(format::kStoreExtension)); }
};

// A regular file mapped for reading: only the pages that are read cost memory, so a huge or
// sparse file is read no further than its frames reach.
class MappedFile {
public:
    // m_data stays null when the file is empty or the mapping failed, so only a successful mapping
    // is unmapped.
    ~MappedFile()
    {
        if (m_data)
            ::munmap(m_data, size_t(m_size));
    }
    // Fails with a message for anything but a regular file, without waiting on a FIFO.
    std::optional<QString> open(const QString &path)
    {
        // O_NONBLOCK keeps the open from waiting for a writer when the path names a FIFO; fstat
        // below then rejects the FIFO as not a regular file.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        struct stat st;
        std::optional<QString> failure;
        if (::fstat(fd, &st) != 0)
            failure = QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        else if (!S_ISREG(st.st_mode))
            failure = QStringLiteral("%1 is not a regular file").arg(path);
        else if ((m_size = st.st_size) > 0) {
            void *mapped = ::mmap(nullptr, size_t(m_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped == MAP_FAILED)
                failure = QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            else
                m_data = static_cast<char *>(mapped);
        }
        ::close(fd);
        return failure;
    }
    QByteArrayView bytes() const { return m_data ? QByteArrayView(m_data, m_size) : QByteArrayView(); }

private:
    char *m_data = nullptr;
    qint64 m_size = 0;
};

// A store file: the contents as read, without any repair. Values are checked, not built: each
// record keeps its value's bytes in the mapped file, printed from there when asked for.
struct Snapshot {
    // Only the last written value of each key that was not later deleted. The views point into the
    // MappedFile, so that file must outlive the Snapshot.
    std::map<StoreKey, QByteArrayView> records;
    int frames = 0;
    // Counts frames whose value a later put replaced or a later delete removed. For put a, put a,
    // delete a: frames 3, superseded 2, no records. A delete of an absent key adds 0.
    int superseded = 0;
    codec::ScanEnd end;
};

Snapshot readSnapshot(QByteArrayView bytes)
{
    Snapshot s;
    s.end = codec::scanFrames(bytes, [&](codec::Frame &&frame) {
        ++s.frames;
        if (!frame.isDeletion()) {
            // inserted is false when the key already had a value, which makes that older value
            // superseded.
            auto [it, inserted] = s.records.insert_or_assign(std::move(frame.key), frame.encodedValue);
            s.superseded += inserted ? 0 : 1;
        } else {
            // erase returns 1 only if the key was live, so deleting a missing key counts nothing.
            s.superseded += int(s.records.erase(frame.key));
        }
    }, false);
    return s;
}

// Only the Undecodable end kind is labelled "undecodable"; every other kind is labelled "damaged".
QString damageText(const codec::ScanEnd &end)
{
    return QStringLiteral("%1 frame at offset %2: %3")
        .arg(end.kind == codec::ScanEnd::Undecodable ? u"undecodable" : u"damaged")
        .arg(end.offset)
        .arg(end.reason);
}

int readOnly(const QString &command, const Location &where, const std::optional<StoreKey> &key)
{
    // Reading happens under the store's lock file, NAME plus the lock extension in the same
    // directory, so a locked store fails here before the file is read.
    auto lock = StoreLock::acquire(QDir(where.directory).filePath(where.name + QLatin1String(format::kLockExtension)),
                                   where.name);
    if (!lock)
        return fail(Failure, lock.error().message);
    MappedFile file;
    if (const auto failure = file.open(where.path()))
        return fail(Failure, *failure);
    const Snapshot s = readSnapshot(file.bytes());
    // Any scan end other than End counts as damage.
    const bool damaged = s.end.kind != codec::ScanEnd::End;

    if (command == u"check") {
        std::cout << "frames: " << s.frames << "\nlive records: " << s.records.size()
                  << "\nsuperseded: " << s.superseded << '\n';
        if (!damaged) {
            std::cout << "damage: none\n";
            return Success;
        }
        std::cout << "damage: " << damageText(s.end).toStdString() << " ("
                  << (file.bytes().size() - s.end.offset) << " bytes from there to the end)\n";
        // A damaged file makes check exit 1, even though it printed a full report.
        return Failure;
    }
    if (command == u"dump") {
        // Values were checked as the file was read, so printing them cannot fail.
        for (const auto &[k, value] : s.records) {
            std::cout << "{\"key\": " << tool::toJson(k) << ", \"value\": ";
            tool::printJson(std::cout, value);
            std::cout << "}\n";
        }
        // The records printed before the damage stay on stdout; the exit status is still Failure.
        return damaged ? fail(Failure, damageText(s.end) + QStringLiteral("; the records above precede it"))
                       : Success;
    }
    // get
    if (s.end.kind == codec::ScanEnd::Undecodable)
        return fail(Failure, damageText(s.end));
    if (damaged)
        std::cerr << "tavro-store: warning: " << damageText(s.end).toStdString() << '\n';
    // The arity table gives get two arguments, so key is always set here.
    const auto it = s.records.find(*key);
    if (it == s.records.end())
        return fail(Failure, QStringLiteral("no record under the key %1").arg(key->toDisplayString()));
    tool::printJson(std::cout, it->second);
    std::cout << '\n';
    return Success;
}

void warn(const QString &message)
{
    std::cerr << "tavro-store: warning: " << message.toStdString() << '\n';
}

int writing(const QString &command, const Location &where, const std::optional<StoreKey> &key,
            const std::optional<Value> &value)
{
    // Writes go through StoreFile rather than the mapped file. It can report damage it found on
    // opening, along with how many records it kept and where it left the damaged copy.
    auto opened = StoreFile::open(where.directory, where.name);
    if (!opened)
        return fail(Failure, opened.error().message);
    StoreFile &store = *opened.value();
    if (const auto &damage = store.damage())
        warn(QStringLiteral("the store was damaged; %1 records were kept and the damaged file is at %2 "
                            "(tavro-store recover reads past the damage)")
                 .arg(damage->recordsKept)
                 .arg(damage->copyPath));
    Result<void> done;
    if (command == u"compact") {
        done = store.compact();
    } else if (command == u"delete") {
        // A delete of a missing key fails before anything is written, so no deletion frame is
        // added.
        if (!store.records().contains(*key))
            return fail(Failure, QStringLiteral("no record under the key %1").arg(key->toDisplayString()));
        // A deletion is written as the key with no value.
        done = store.write({{*key, std::nullopt}});
    } else {
        done = store.write({{*key, value}});
    }
    if (!done)
        return fail(Failure, done.error().message);
    // The write has already succeeded, so a failed compaction is only a warning and the exit
    // status stays Success.
    if (const auto &failure = store.compactionFailure())
        warn(QStringLiteral("the change was stored, but compacting the file failed: %1").arg(failure->message));
    return Success;
}

// Every frame whose length and checksum hold and whose content decodes, in file order; past
// damage the scan goes on at the next such frame. OUT is created new, never overwritten.
int recover(const QString &from, const QString &to)
{
    MappedFile file;
    if (const auto failure = file.open(from))
        return fail(Failure, *failure);
    QFile out(to);
    // NewOnly makes the open fail if OUT already exists.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(Failure, QStringLiteral("cannot create %1: %2").arg(to, out.errorString()));
    const QByteArrayView bytes = file.bytes();
    int frames = 0;
    qint64 skipped = 0;
    // Once a short write sets this to false it stays false, and the single check after the loop
    // reports it.
    bool written = true;
    for (qint64 pos = 0; pos < bytes.size();) {
        // Each pass scans from pos up to the first damage. The window is given pos and the file
        // size, and the callback copies each frame's raw bytes at frame.offset, which is used as
        // an offset into the whole file.
        const auto end = codec::scanWindow(bytes.sliced(pos), pos, bytes.size(), [&](codec::Frame &&frame) {
            ++frames;
            written = written && out.write(bytes.data() + frame.offset, frame.length) == frame.length;
        }, false);
        if (end.kind == codec::ScanEnd::End)
            break;
        // The search starts one byte past the damaged frame so that the same offset is not found
        // again. A negative result means there is no intact frame left. Example: in a 1000-byte
        // file with damage at 400 and an intact frame at 520, skipped grows by 120; with no intact
        // frame it grows by 600 and the loop ends.
        const qint64 next = codec::nextIntactFrame(bytes, end.offset + 1);
        skipped += (next < 0 ? bytes.size() : next) - end.offset;
        pos = next < 0 ? bytes.size() : next;
    }
    if (!written || !out.flush())
        return fail(Failure, QStringLiteral("cannot write %1: %2").arg(to, out.errorString()));
    std::cout << "recovered " << frames << " frames into " << to.toStdString() << "; skipped " << skipped
              << " damaged bytes\n";
    return Success;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Only streams write here; unsynchronised, a long dump is not written piece by piece.
    std::ios::sync_with_stdio(false);
    // Drops the program's own name.
    QStringList args = app.arguments().mid(1);
    // --help, -h and --version win wherever they appear, before any other argument is checked.
    if (args.contains(u"--help"_qs) || args.contains(u"-h"_qs)) {
        std::cout << kUsage;
        return Success;
    }
    if (args.contains(u"--version"_qs)) {
        std::cout << "tavro-store " TAVRO_VERSION "\n";
        return Success;
    }
    // --int is accepted anywhere in the arguments and removed before the command is taken.
    const bool integerKey = args.removeAll(u"--int"_qs) > 0;
    if (args.isEmpty())
        return fail(Usage, QStringLiteral("no command given"));
    const QString command = args.takeFirst();
    // The number of arguments after the command, FILE included: put takes FILE KEY JSON, so 3.
    static const std::map<QString, int> arity{{u"dump"_qs, 1}, {u"get"_qs, 2}, {u"put"_qs, 3},
                                              {u"delete"_qs, 2}, {u"compact"_qs, 1}, {u"check"_qs, 1},
                                              {u"recover"_qs, 2}};
    const auto expected = arity.find(command);
    if (expected == arity.end())
        return fail(Usage, QStringLiteral("unknown command \"%1\"").arg(command));
    if (args.size() != expected->second)
        return fail(Usage, QStringLiteral("%1 takes %2 argument(s)").arg(command).arg(expected->second));
    // recover takes any file name, so it skips the store-name checks below.
    if (command == u"recover")
        return recover(args[0], args[1]);

    const QFileInfo info(args[0]);
    const QString extension = QLatin1String(format::kStoreExtension);
    // A file name that is only the extension would give an empty store name, so it is rejected.
    if (!info.fileName().endsWith(extension) || info.fileName().size() == extension.size())
        return fail(Usage, QStringLiteral("%1 is no store file (NAME%2)").arg(args[0], extension));
    const Location where{info.absolutePath(), info.fileName().chopped(extension.size())};
    if (where.name != where.name.toLower())
        return fail(Usage, QStringLiteral("store file names are lower case: %1").arg(info.fileName()));
    // Existence is checked only after the name is valid; a missing file is a Failure, not a usage
    // error.
    if (!info.exists())
        return fail(Failure, QStringLiteral("no store file at %1").arg(args[0]));

    std::optional<StoreKey> key;
    // Only get, put and delete reach here with a second argument, which is the key.
    if (args.size() > 1) {
        if (integerKey) {
            bool ok = false;
            // toUInt fails for negative or larger numbers, which keeps the key within 0 to
            // 4294967295.
            const quint32 k = args[1].toUInt(&ok);
            if (!ok)
                return fail(Usage, QStringLiteral("an integer key is a whole number from 0 to 4294967295"));
            key = StoreKey(k);
        } else {
            key = StoreKey(args[1]);
        }
        // The key is checked against the codec's rules before the store is locked or opened.
        if (const auto checked = codec::checkKey(*key); !checked)
            return fail(Usage, checked.error().message);
    }
    std::optional<Value> value;
    if (args.size() > 2) {
        // With exceptions off, invalid JSON comes back as a discarded value instead of throwing.
        const auto json = Json::parse(args[2].toStdString(), nullptr, false);
        if (json.is_discarded())
            return fail(Usage, QStringLiteral("the value is not valid JSON: %1").arg(args[2]));
        value = valueFromJson(json, JsonValueForm::Typed);
    }

    // dump, get and check only read, under the lock; compact, delete and put go through StoreFile.
    if (command == u"dump" || command == u"get" || command == u"check")
        return readOnly(command, where, key);
    return writing(command, where, key, value);
}

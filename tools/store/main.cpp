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

#include <cstdio>
#include <iostream>
#include <map>

using namespace tavro;

namespace {

enum Exit { Success = 0, Failure = 1, Usage = 2 };

const char kUsage[] = R"(usage: tavro-store [--int] COMMAND FILE [KEY [JSON]]

  dump FILE            every live record as one JSON line {"key": ..., "value": ...}, in key order
  get FILE KEY         the value under KEY as JSON
  put FILE KEY JSON    store the JSON value under KEY
  delete FILE KEY      remove the record under KEY
  compact FILE         rewrite the file with only its live records
  check FILE           frame count, live records, superseded frames and any damage, without
                       changing the file

FILE is a store file (NAME.tavrolog). KEY is a text key; with --int it is an integer key
(0 to 4294967295). JSON integers stay integers, numbers with a fraction or exponent become reals.
Exit status: 0 success, 1 not found, damaged or locked, 2 usage.
)";

int fail(Exit code, const QString &message)
{
    std::cerr << "tavro-store: " << message.toStdString() << '\n';
    if (code == Usage)
        std::cerr << "Try 'tavro-store --help'.\n";
    return code;
}

struct Location {
    QString directory;
    QString name;
    QString path() const { return QDir(directory).filePath(name + QLatin1String(format::kStoreExtension)); }
};

// A store file: the contents as read, without any repair.
struct Snapshot {
    std::map<StoreKey, Value> records;
    int frames = 0;
    int superseded = 0;
    codec::ScanEnd end;
};

Snapshot readSnapshot(const QByteArray &bytes)
{
    Snapshot s;
    s.end = codec::scanFrames(bytes, [&](codec::Frame &&frame) {
        ++s.frames;
        if (frame.value) {
            auto [it, inserted] = s.records.insert_or_assign(std::move(frame.key), std::move(*frame.value));
            s.superseded += inserted ? 0 : 1;
        } else {
            s.superseded += int(s.records.erase(frame.key));
        }
    });
    return s;
}

QString damageText(const codec::ScanEnd &end)
{
    return QStringLiteral("%1 frame at offset %2: %3")
        .arg(end.kind == codec::ScanEnd::Undecodable ? u"undecodable" : u"damaged")
        .arg(end.offset)
        .arg(end.reason);
}

int readOnly(const QString &command, const Location &where, const std::optional<StoreKey> &key)
{
    auto lock = StoreLock::acquire(QDir(where.directory).filePath(where.name + QLatin1String(format::kLockExtension)),
                                   where.name);
    if (!lock)
        return fail(Failure, lock.error().message);
    QFile file(where.path());
    if (!file.open(QIODevice::ReadOnly))
        return fail(Failure, QStringLiteral("cannot read %1: %2").arg(where.path(), file.errorString()));
    const Snapshot s = readSnapshot(file.readAll());
    const bool damaged = s.end.kind != codec::ScanEnd::End;

    if (command == u"check") {
        std::cout << "frames: " << s.frames << "\nlive records: " << s.records.size()
                  << "\nsuperseded: " << s.superseded << '\n';
        if (!damaged) {
            std::cout << "damage: none\n";
            return Success;
        }
        std::cout << "damage: " << damageText(s.end).toStdString() << " ("
                  << (file.size() - s.end.offset) << " bytes from there to the end)\n";
        return Failure;
    }
    if (command == u"dump") {
        for (const auto &[k, value] : s.records)
            std::cout << "{\"key\": " << tool::toJson(k) << ", \"value\": " << tool::toJson(value) << "}\n";
        return damaged ? fail(Failure, damageText(s.end) + QStringLiteral("; the records above precede it"))
                       : Success;
    }
    // get
    if (s.end.kind == codec::ScanEnd::Undecodable)
        return fail(Failure, damageText(s.end));
    if (damaged)
        std::cerr << "tavro-store: warning: " << damageText(s.end).toStdString() << '\n';
    const auto it = s.records.find(*key);
    if (it == s.records.end())
        return fail(Failure, QStringLiteral("no record under the key %1").arg(key->toDisplayString()));
    std::cout << tool::toJson(it->second) << '\n';
    return Success;
}

int writing(const QString &command, const Location &where, const std::optional<StoreKey> &key,
            const std::optional<Value> &value)
{
    auto opened = StoreFile::open(where.directory, where.name);
    if (!opened)
        return fail(Failure, opened.error().message);
    StoreFile &store = *opened.value();
    Result<void> done;
    if (command == u"compact") {
        done = store.compact();
    } else if (command == u"delete") {
        if (!store.records().contains(*key))
            return fail(Failure, QStringLiteral("no record under the key %1").arg(key->toDisplayString()));
        done = store.write({{*key, std::nullopt}});
    } else {
        done = store.write({{*key, value}});
    }
    return done ? Success : fail(Failure, done.error().message);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.contains(u"--help"_qs) || args.contains(u"-h"_qs)) {
        std::cout << kUsage;
        return Success;
    }
    const bool integerKey = args.removeAll(u"--int"_qs) > 0;
    if (args.isEmpty())
        return fail(Usage, QStringLiteral("no command given"));
    const QString command = args.takeFirst();
    static const std::map<QString, int> arity{{u"dump"_qs, 1}, {u"get"_qs, 2}, {u"put"_qs, 3},
                                              {u"delete"_qs, 2}, {u"compact"_qs, 1}, {u"check"_qs, 1}};
    const auto expected = arity.find(command);
    if (expected == arity.end())
        return fail(Usage, QStringLiteral("unknown command \"%1\"").arg(command));
    if (args.size() != expected->second)
        return fail(Usage, QStringLiteral("%1 takes %2 argument(s)").arg(command).arg(expected->second));

    const QFileInfo info(args[0]);
    const QString extension = QLatin1String(format::kStoreExtension);
    if (!info.fileName().endsWith(extension) || info.fileName().size() == extension.size())
        return fail(Usage, QStringLiteral("%1 is no store file (NAME%2)").arg(args[0], extension));
    const Location where{info.absolutePath(), info.fileName().chopped(extension.size())};
    if (where.name != where.name.toLower())
        return fail(Usage, QStringLiteral("store file names are lower case: %1").arg(info.fileName()));
    if (!info.exists())
        return fail(Failure, QStringLiteral("no store file at %1").arg(args[0]));

    std::optional<StoreKey> key;
    if (args.size() > 1) {
        if (integerKey) {
            bool ok = false;
            const quint32 k = args[1].toUInt(&ok);
            if (!ok)
                return fail(Usage, QStringLiteral("an integer key is a whole number from 0 to 4294967295"));
            key = StoreKey(k);
        } else {
            key = StoreKey(args[1]);
        }
        if (const auto checked = codec::checkKey(*key); !checked)
            return fail(Usage, checked.error().message);
    }
    std::optional<Value> value;
    if (args.size() > 2) {
        const auto json = Json::parse(args[2].toStdString(), nullptr, false);
        if (json.is_discarded())
            return fail(Usage, QStringLiteral("the value is not valid JSON: %1").arg(args[2]));
        value = valueFromJson(json, JsonValueForm::Typed);
    }

    if (command == u"dump" || command == u"get" || command == u"check")
        return readOnly(command, where, key);
    return writing(command, where, key, value);
}

// Any bytes as a store file: opened as the program opens its stores, every record then read once
// (a map also a few fields at a time, as the shelf reads them), and the store opened a second time. Opening either fails with an error or yields records that
// all decode (the check at open and the decoding must agree), and opening again after a repair
// finds the same records. Each input runs twice: as it is, and with the checksum of every frame
// made right, since a mutation almost always breaks the checksum and would otherwise never reach
// the decoding of keys and values.

#include "store/little_endian.h"
#include "store/store_codec.h"
#include "store/store_fields.h"
#include "store/store_file.h"
#include "store/store_format.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tavro;

namespace {

QTemporaryDir *directory;
QString storePath;

void require(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "store_open_fuzz: %s\n", what);
        std::abort();
    }
}

std::vector<StoreKey> readEveryRecord(const StoreFile &file)
{
    std::vector<StoreKey> keys;
    for (const auto &[key, record] : file.records()) {
        if (!record.encoded.isEmpty()) {
            const auto whole = codec::decodeValue(record.encoded);
            require(whole.ok(), "a record checked at open does not decode");
            // A few fields read through what the check noted agree with the whole value.
            if (const ValueMap *map = whole->asMap()) {
                // Every other key, so that wanted and unwanted entries alternate, and one absent.
                QStringList fields{QStringLiteral("not a key of the map")};
                bool wanted = true;
                for (const auto &[entryKey, entryValue] : *map) {
                    if (const QString *text = entryKey.textRef(); text && wanted)
                        fields.append(*text);
                    wanted = !wanted;
                }
                const auto some = codec::decodeMapFields(record.encoded, fields, record.outline);
                require(some.ok(), "the fields of a record checked at open do not decode");
                require(*some == codec::selectMapFields(*whole, fields), "fields read through the outline differ");
            }
        }
        // Writing the value again exercises the encoder on whatever the decoder produced.
        const QByteArray again = codec::encodeValue(file.value(record));
        require(!again.isEmpty(), "a decoded value encodes to nothing");
        keys.push_back(key);
    }
    return keys;
}

// Rewrites the checksum of each frame that its length field delimits, up to the first length that
// cannot be a frame.
QByteArray withRightChecksums(QByteArray bytes)
{
    qsizetype pos = 0;
    while (bytes.size() - pos >= 4) {
        const std::uint32_t length = le::readU32(bytes.constData() + pos);
        if (length < format::kMinFrameLength || qsizetype(length) > bytes.size() - pos)
            break;
        const qsizetype checksumAt = pos + length - format::kChecksumSize;
        const std::uint32_t crc = codec::crc32(QByteArrayView(bytes.constData() + pos, checksumAt - pos));
        le::putU32(bytes.data() + checksumAt, crc);
        pos += length;
    }
    return bytes;
}

void openAndRead(const QByteArray &bytes)
{
    QFile file(storePath);
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the store file");
    require(file.write(bytes) == bytes.size(), "short write");
    file.close();

    std::vector<StoreKey> keys;
    {
        auto opened = StoreFile::open(directory->path(), QStringLiteral("f"));
        if (!opened)
            return;
        keys = readEveryRecord(*opened.value());
    }
    auto reopened = StoreFile::open(directory->path(), QStringLiteral("f"));
    require(reopened.ok(), "a store that opened once does not open again");
    require(readEveryRecord(*reopened.value()) == keys, "opening again finds other records");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Every damaged input would log its repair.
    QLoggingCategory::setFilterRules(QStringLiteral("tavro.store=false"));
    directory = new QTemporaryDir;
    require(directory->isValid(), "no temporary directory");
    storePath = QDir(directory->path()).filePath(QLatin1String("f") + QLatin1String(format::kStoreExtension));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    openAndRead(bytes);
    const QByteArray repaired = withRightChecksums(bytes);
    if (repaired != bytes)
        openAndRead(repaired);
    return 0;
}

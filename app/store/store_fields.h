#pragma once

// Reading a few fields of a stored map without decoding the rest of it: a list of books needs
// the titles, not the page texts that make up almost every byte of a record.

#include "core/result.h"
#include "store/value.h"

#include <QByteArrayView>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavro::codec {

/// What checking a stored map at open notes of it, so that reading a few of its fields later need
/// not touch the mapped file: a store of books is mostly page texts, and stepping through them to
/// the title would fault in every page of the file. Notes only maps with long entry values.
struct MapOutline {
    struct LongEntry {
        std::uint32_t index;  // of the entry in the map
        std::uint32_t offset; // of its value, from the map's first byte
        std::uint32_t length; // of its value
    };
    std::vector<LongEntry> longEntries;
    /// The map with every long value written as a null: what a few fields are read from. Left
    /// empty when it would be larger than kMaxShortCopyBytes; then the long values are jumped over.
    QByteArray shortCopy;
};

/// Entry values at least this long are noted; shorter ones cost less to step over than to note.
inline constexpr std::uint32_t kLongEntryBytes = 1024;
inline constexpr qsizetype kMaxShortCopyBytes = 4096;

/// The length of the encoded value (tag and payload) at the start of data, found from its tags and
/// counts alone, without checking or building anything; nothing when it runs past the end.
std::optional<qsizetype> encodedValueLength(QByteArrayView data);

/// An encoded map with only the entries under the named text keys decoded, in the record's
/// order; the other entries are stepped over unbuilt. With an outline noted at open, the entries are
/// read from its copy and the long values found where it says. Any other value is decoded whole.
Result<Value> decodeMapFields(QByteArrayView data, const QStringList &keys, const MapOutline &outline = {});

/// A decoded map cut down to the entries under the named text keys; any other value as it is.
Value selectMapFields(const Value &value, const QStringList &keys);

} // namespace tavro::codec

#pragma once

// Reading a few fields of a stored map without decoding the rest of it: a list of books needs
// the titles, not the page texts that make up almost every byte of a record.

#include "result.h"
#include "value.h"

#include <QByteArrayView>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavro::codec {

/// Where the long entry values of a stored map lie, from the value's first byte; learned while the
/// map is checked at open. Reading a few fields then jumps over a list of page texts at once, where
/// stepping through it element by element would touch every page of the mapped file.
struct LongEntry {
    std::uint32_t offset;
    std::uint32_t length;
};
using LongEntries = std::vector<LongEntry>;

/// Entry values at least this long are noted; shorter ones cost less to step over than to note.
inline constexpr std::uint32_t kLongEntryBytes = 1024;

/// The length of the encoded value (tag and payload) at the start of data, found from its tags and
/// counts alone, without checking or building anything; nothing when it runs past the end.
std::optional<qsizetype> encodedValueLength(QByteArrayView data);

/// An encoded map with only the entries under the named text keys decoded, in the record's
/// order; the other entries are stepped over unbuilt, those in longEntries in one jump. Any other
/// value is decoded whole.
Result<Value> decodeMapFields(QByteArrayView data, const QStringList &keys, const LongEntries &longEntries = {});

/// A decoded map cut down to the entries under the named text keys; any other value as it is.
Value selectMapFields(const Value &value, const QStringList &keys);

} // namespace tavro::codec

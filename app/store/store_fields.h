#pragma once

// Reading a few fields of a stored map without decoding the rest of it: a list of books needs
// the titles, not the page texts that make up almost every byte of a record.

#include "result.h"
#include "value.h"

#include <QByteArrayView>
#include <QStringList>

#include <optional>

namespace tavro::codec {

/// The length of the encoded value (tag and payload) at the start of data, found from its tags and
/// counts alone, without checking or building anything; nothing when it runs past the end.
std::optional<qsizetype> encodedValueLength(QByteArrayView data);

/// An encoded map with only the entries under the named text keys decoded, in the record's
/// order; the other entries are stepped over unbuilt. Any other value is decoded whole.
Result<Value> decodeMapFields(QByteArrayView data, const QStringList &keys);

/// A decoded map cut down to the entries under the named text keys; any other value as it is.
Value selectMapFields(const Value &value, const QStringList &keys);

} // namespace tavro::codec

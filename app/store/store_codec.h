#pragma once

// Encoding and decoding of store frames, independent of files: the store engine, the
// tavro-store tool and the tests all go through these.

#include "core/result.h"
#include "store/crc32.h"
#include "store/store.h"
#include "store/store_fields.h"
#include "store/value.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <functional>
#include <optional>

namespace tavro::codec {


/// Fails when the key encoding cannot hold the key (a text over 255 UTF-8 bytes, or not valid
/// Unicode); nothing else refuses a key.
Result<void> checkKey(const StoreKey &key);

/// Appends one frame to out and returns its length. A null value pointer makes a deletion frame.
/// The key must have passed checkKey.
std::uint32_t appendFrame(QByteArray &out, const StoreKey &key, const Value *value);

/// One frame as read from a file.
struct Frame {
    StoreKey key;
    std::optional<Value> value;  // absent in a deletion frame, and when values are not decoded
    QByteArrayView encodedValue; // the value's tag and payload; empty in a deletion frame
    MapOutline outline;          // of a map, when its value was only checked
    bool isDeletion() const { return encodedValue.isEmpty(); }
    qint64 offset = 0;
    std::uint32_t length = 0;
};

/// Why reading frames stopped.
struct ScanEnd {
    enum Kind { End, Damaged, Undecodable, Incomplete } kind = End;
    // Where the damaged, undecodable or incomplete frame starts (the data size at End).
    qint64 offset = 0;
    QString reason;    // empty at End
};

/// Reads frames from offset 0 and hands each well-formed one to onFrame, in file order. Stops at
/// the end, at the first damaged frame (short, bad length, bad checksum) or at the first frame
/// whose checksum matches but whose content cannot be decoded. Without decodeValues the values
/// are only checked, and each frame carries its value's bytes for decoding later.
ScanEnd scanFrames(QByteArrayView data, const std::function<void(Frame &&)> &onFrame, bool decodeValues = true);

/// The same over a window of a file read piece by piece: data holds the file's bytes from offset
/// start on, and the file is fileSize bytes long. Offsets are the file's. A frame that runs past
/// the window but not past the file stops the scan as Incomplete, at the frame's start, so that
/// the caller can read on from there; frame views point into data.
ScanEnd scanWindow(QByteArrayView data, qint64 start, qint64 fileSize, const std::function<void(Frame &&)> &onFrame,
                   bool decodeValues);

/// The offset of the first frame at or after from whose length fits in data and whose checksum
/// holds; -1 when there is none. Used to find intact frames past damage.
qint64 nextIntactFrame(QByteArrayView data, qint64 from);

/// Decodes one value (tag and payload) from the start of data; for tests and tools.
Result<Value> decodeValue(QByteArrayView data);
QByteArray encodeValue(const Value &value);

} // namespace tavro::codec

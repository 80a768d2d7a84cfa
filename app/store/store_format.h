#pragma once

// Constants of the store file layout (described in docs/store_format.md). Every byte of a store
// file is fixed by these numbers; files written by any build must stay readable by every other.

#include <cstddef>
#include <cstdint>

namespace tavro::format {

// File names: the lower-cased store name followed by one of these.
inline constexpr char kStoreExtension[] = ".tavrolog";
inline constexpr char kCompactionExtension[] = ".tavronew";
inline constexpr char kLockExtension[] = ".tavrolock";
// A damaged store file is kept whole as NAME.tavrolog.damaged-YYYYMMDD-HHMMSS (UTC).
inline constexpr char kDamagedInfix[] = ".damaged-";

// A frame: length (u32) | key | value (absent in a deletion) | CRC-32 of everything before it.
inline constexpr std::size_t kLengthSize = 4;
inline constexpr std::size_t kChecksumSize = 4;
inline constexpr std::size_t kMinFrameLength = kLengthSize + kChecksumSize;
inline constexpr std::size_t kCountSize = 4;
inline constexpr std::size_t kRealSize = 8;

// Key encodings (first byte).
inline constexpr std::uint8_t kIntegerKey = 0;
inline constexpr std::uint8_t kTextKey = 1;
inline constexpr std::size_t kMaxTextKeyBytes = 255;
inline constexpr std::size_t kMaxBigIntegerDigits = 255;

// Value tags. 5-8, 12, 16 and 17 are read but (apart from 5 and 17) never written.
enum Tag : std::uint8_t {
    Null = 0,
    Integer = 1,
    Real = 2,
    Bool = 3,
    Text = 4,
    Bytes = 5,
    IntegerList = 6,
    RealList = 7,
    BoolList = 8,
    TextList = 9,
    MixedList = 10,
    Map = 11,
    ReferenceList = 12,
    LocalDateTime = 16,
    BigInteger = 17,
    DateTime = 18,
};

// Compaction: when more than kCompactMinSuperseded frames are superseded and they outnumber the
// live records by more than kCompactMinRatio; live frames are copied in chunks of kCopyChunk.
inline constexpr std::uint32_t kCompactMinSuperseded = 60;
inline constexpr double kCompactMinRatio = 0.15;
inline constexpr std::size_t kCopyChunk = 64000;

static_assert(kMinFrameLength == 8, "a frame holds at least its length and its checksum");
static_assert(sizeof(double) == kRealSize, "reals are IEEE-754 binary64");
static_assert(kMaxTextKeyBytes == UINT8_MAX, "a text key has a one-byte length");
static_assert(kMaxBigIntegerDigits == UINT8_MAX, "a big integer has a one-byte length");
static_assert(sizeof(std::uint32_t) == kLengthSize && sizeof(std::uint32_t) == kCountSize);
static_assert(DateTime == 18 && MixedList == 10 && Map == 11, "tags are part of the file format");

} // namespace tavro::format

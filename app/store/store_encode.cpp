/*
 * Turns values and frames into the bytes that the codec's reader checks and decodes. appendValue
 * writes a one-byte tag and then that kind's payload, recursing into lists and maps. appendFrame
 * wraps a key and an optional value in a leading length and a trailing CRC-32. Counts and lengths
 * whose size is known only after encoding are first written as zero placeholders and patched
 * afterwards. A key must pass checkKey first, because a text key's length is stored in one byte.
 */
#include "store/little_endian.h"
#include "store/store_codec.h"
#include "store/store_format.h"

#include <QStringEncoder>

// Writing frames and values. Tags are chosen as the format requires: a whole real stays a real (2),
// a list of texts is 9 and every other list 10, dates 18.

namespace tavro::codec {

using namespace tavro::format;

namespace {

using le::appendF64;
using le::appendU32;
using le::appendU8;
using le::putU32;

// Appends the UTF-8 form of s without an intermediate QByteArray; returns its byte count.
qsizetype appendUtf8(QByteArray &out, QStringView s)
{
    const qsizetype start = out.size();
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    // Sizing out to the encoder's upper bound, then truncating to where it stopped, encodes
    // straight into out with no temporary buffer.
    out.resize(start + encoder.requiredSpace(s.size()));
    char *end = encoder.appendToBuffer(out.data() + start, s);
    out.truncate(end - out.constData());
    return out.size() - start;
}

void appendCountedText(QByteArray &out, QStringView s)
{
    // The byte count is known only after encoding, so a zero is written here and overwritten
    // below.
    const qsizetype countAt = out.size();
    appendU32(out, 0);
    const qsizetype n = appendUtf8(out, s);
    putU32(out.data() + countAt, std::uint32_t(n));
}

void appendValue(QByteArray &out, const Value &value)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        appendU8(out, Null);
        return;
    case Value::Kind::Integer:
        appendU8(out, Integer);
        // Integers are stored as binary64, the form the reader's number() expects; it converts
        // them back by truncating toward zero.
        appendF64(out, double(*value.asInteger()));
        return;
    case Value::Kind::Real:
        appendU8(out, Real);
        appendF64(out, *value.asReal());
        return;
    case Value::Kind::Bool:
        appendU8(out, Bool);
        appendU8(out, *value.asBool() ? 1 : 0);
        return;
    case Value::Kind::Text:
        appendU8(out, Text);
        appendCountedText(out, *value.textRef());
        return;
    case Value::Kind::Bytes:
        appendU8(out, Bytes);
        appendU32(out, std::uint32_t(value.asBytes()->size()));
        out.append(*value.asBytes());
        return;
    case Value::Kind::DateTime: {
        const QDateTime dt = *value.asDateTime();
        // An invalid date is written as Null, so it reads back as a null Value.
        if (!dt.isValid()) {
            appendU8(out, Null);
            return;
        }
        appendU8(out, DateTime);
        appendF64(out, double(dt.toMSecsSinceEpoch()));
        // Any time spec other than UTC, including offsets and zones, gets the flag 0 and reads
        // back as local time.
        appendU8(out, dt.timeSpec() == Qt::UTC ? 1 : 0);
        return;
    }
    case Value::Kind::BigInteger: {
        const QByteArray digits = value.asBigInteger()->digits.toLatin1();
        // For example, a 300-digit number cannot fit the one-byte length, so it reads back as a
        // Text, not a BigInteger.
        if (digits.size() > qsizetype(kMaxBigIntegerDigits)) {
            // Too long for the one-byte length: kept as its text rather than cut down.
            appendU8(out, Text);
            appendCountedText(out, value.asBigInteger()->digits);
            return;
        }
        appendU8(out, format::BigInteger);
        appendU8(out, std::uint8_t(digits.size()));
        out.append(digits);
        return;
    }
    case Value::Kind::TextList: {
        const QStringList &list = *value.asTextList();
        appendU8(out, TextList);
        appendU32(out, std::uint32_t(list.size()));
        for (const QString &text : list)
            appendCountedText(out, text);
        return;
    }
    case Value::Kind::List: {
        const ValueList &list = *value.asList();
        appendU8(out, MixedList);
        appendU32(out, std::uint32_t(list.size()));
        for (const Value &element : list)
            appendValue(out, element);
        return;
    }
    case Value::Kind::Map: {
        const ValueMap &map = *value.asMap();
        appendU8(out, Map);
        appendU32(out, std::uint32_t(map.size()));
        // Keys are full tagged values, written in the map's iteration order; the reader inserts
        // the pairs back in that same order.
        for (const auto &[key, element] : map) {
            appendValue(out, key);
            appendValue(out, element);
        }
        return;
    }
    }
}

} // namespace

Result<void> checkKey(const StoreKey &key)
{
    if (key.isInteger())
        return {};
    const QString text = key.text();
    if (!QStringView(text).isValidUtf16())
        return Error{QStringLiteral("The key is not valid Unicode text.")};
    const qsizetype bytes = text.toUtf8().size();
    if (bytes > qsizetype(kMaxTextKeyBytes))
        return Error{QStringLiteral("The key \"%1…\" is %2 bytes long in UTF-8; a store key holds at most %3.")
                         .arg(text.left(20))
                         .arg(bytes)
                         .arg(kMaxTextKeyBytes)};
    return {};
}

std::uint32_t appendFrame(QByteArray &out, const StoreKey &key, const Value *value)
{
    const qsizetype start = out.size();
    appendU32(out, 0); // the length, filled in below
    if (key.isInteger()) {
        appendU8(out, kIntegerKey);
        appendU32(out, key.integer());
    } else {
        appendU8(out, kTextKey);
        const qsizetype lengthAt = out.size();
        appendU8(out, 0);
        const qsizetype n = appendUtf8(out, key.text());
        // Only the low byte of n is kept, so this relies on checkKey having limited n to
        // kMaxTextKeyBytes.
        out[lengthAt] = char(std::uint8_t(n));
    }
    if (value)
        appendValue(out, *value);
    // The length counts its own four bytes and the checksum. For example, a deletion of integer
    // key 7 takes 4 + 1 + 4 + 4 = 13 bytes.
    const auto length = std::uint32_t(out.size() - start + kChecksumSize);
    putU32(out.data() + start, length);
    // The checksum covers the length field and the body, the same span that scanWindow and
    // nextIntactFrame check.
    appendU32(out, crc32(QByteArrayView(out.constData() + start, length - kChecksumSize)));
    return length;
}

QByteArray encodeValue(const Value &value)
{
    QByteArray out;
    appendValue(out, value);
    return out;
}

} // namespace tavro::codec

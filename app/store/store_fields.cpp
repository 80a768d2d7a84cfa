/*
 * Measures stored values and decodes selected fields of a stored map without building the rest. A
 * bounds-checked skipper walks tags and u32 counts to find where each encoded value ends.
 * encodedValueLength reports that length. decodeMapFields uses the skipper to step over map
 * entries, decoding only those whose encoded key bytes equal a wanted key; it takes long values
 * from data at the offsets an outline noted. selectMapFields applies the same key filter to a map
 * that is already decoded.
 */
#include "store/store_fields.h"

#include "store/little_endian.h"
#include "store/store_codec.h"
#include "store/store_format.h"

namespace tavro::codec {

using namespace tavro::format;

namespace {

// Steps through encoded bytes by their lengths. Every step is bounds-checked, so a value that
// was never checked cannot make it read outside the data; it only fails.
class Skipper {
public:
    explicit Skipper(QByteArrayView data) : m_p(data.data()), m_end(data.data() + data.size()) {}

    const char *position() const { return m_p; }

    // Comparing the remaining distance rather than computing m_p + n keeps a huge or negative n
    // from forming a pointer past the end; on failure the position does not move.
    bool skip(qsizetype n)
    {
        if (n < 0 || m_end - m_p < n)
            return false;
        m_p += n;
        return true;
    }
    bool u8(std::uint8_t &v)
    {
        if (m_end - m_p < 1)
            return false;
        v = static_cast<unsigned char>(*m_p++);
        return true;
    }
    bool u32(std::uint32_t &v)
    {
        if (m_end - m_p < 4)
            return false;
        v = le::readU32(m_p);
        m_p += 4;
        return true;
    }
    // A count of n elements of `size` bytes each.
    bool elements(qsizetype size)
    {
        std::uint32_t n;
        // The count is widened to qsizetype before the multiply, so a large count times the
        // element size is checked by skip() rather than wrapping.
        return u32(n) && skip(qsizetype(n) * size);
    }
    // A u32 length and as many bytes.
    bool sized()
    {
        std::uint32_t n;
        return u32(n) && skip(qsizetype(n));
    }

    bool key()
    {
        std::uint8_t kind, n;
        if (!u8(kind))
            return false;
        if (kind == kIntegerKey)
            return skip(4);
        // An integer key is its kind byte plus 4 bytes; a text key is its kind byte, a one-byte
        // length, then that many bytes. Any other kind fails.
        return kind == kTextKey && u8(n) && skip(n);
    }

    bool value(int depth = 0)
    {
        std::uint8_t tag, n8;
        std::uint32_t n;
        // The depth cap bounds recursion through nested lists and maps, so input nested too deeply
        // fails instead of exhausting the stack.
        if (depth > 256 || !u8(tag))
            return false;
        switch (tag) {
        case Null:
            return true;
        case Integer:
        case Real:
        case LocalDateTime:
            return skip(kRealSize);
        case Bool:
            return skip(1);
        case DateTime:
            return skip(kRealSize + 1);
        case Text:
        case Bytes:
            return sized();
        case IntegerList:
        case RealList:
            return elements(kRealSize);
        case BoolList:
            return elements(1);
        case TextList:
            if (!u32(n))
                return false;
            for (std::uint32_t i = 0; i < n; ++i) {
                if (!sized())
                    return false;
            }
            return true;
        case MixedList:
        case Map:
            if (!u32(n))
                return false;
            // A map of n entries holds 2n values, alternating keys and values; for example, a
            // count of 3 means 6 values are stepped over.
            for (qsizetype i = 0; i < (tag == Map ? 2 * qsizetype(n) : qsizetype(n)); ++i) {
                if (!value(depth + 1))
                    return false;
            }
            return true;
        case ReferenceList:
            // Reads a count, then a one-byte length followed by that many bytes, then count keys.
            if (!u32(n) || !u8(n8) || !skip(n8))
                return false;
            for (std::uint32_t i = 0; i < n; ++i) {
                if (!key())
                    return false;
            }
            return true;
        case format::BigInteger:
            return u8(n8) && skip(n8);
        default:
            return false;
        }
    }

private:
    const char *m_p;
    const char *m_end;
};

Error undecodable()
{
    return Error{QStringLiteral("a stored value runs past its end or has an unknown tag")};
}

} // namespace

std::optional<qsizetype> encodedValueLength(QByteArrayView data)
{
    Skipper skipper(data);
    if (!skipper.value())
        return std::nullopt;
    // The length is how far the skipper moved; for example, a Bool tag plus its byte gives 2.
    return skipper.position() - data.data();
}

Result<Value> decodeMapFields(QByteArrayView data, const QStringList &keys, const MapOutline &outline)
{
    // The entries are read from the outline's copy when there is one: there each long value is
    // a null standing in for the value in data, and nothing else of data is touched.
    const bool fromCopy = !outline.shortCopy.isEmpty();
    const QByteArrayView entries = fromCopy ? QByteArrayView(outline.shortCopy) : data;
    // An empty value, or one that is not a map, has no fields to pick, so it is decoded whole from
    // data.
    if (entries.isEmpty() || static_cast<unsigned char>(entries[0]) != Map)
        return decodeValue(data);

    // Wanted keys as the bytes of their encoding, so that unwanted keys are never built.
    QList<QByteArray> wanted;
    for (const QString &key : keys)
        wanted.append(encodeValue(Value(key)));
    Skipper skipper(entries);
    std::uint8_t tag;
    std::uint32_t count;
    if (!skipper.u8(tag) || !skipper.u32(count))
        return undecodable();
    ValueMap map;
    auto nextLong = outline.longEntries.begin();
    for (std::uint32_t i = 0; i < count; ++i) {
        const char *keyStart = skipper.position();
        if (!skipper.value())
            return undecodable();
        const QByteArrayView key(keyStart, skipper.position() - keyStart);
        const char *valueStart = skipper.position();
        QByteArrayView value;
        // nextLong only advances on a match, so longEntries must be in ascending index order.
        if (nextLong != outline.longEntries.end() && nextLong->index == i) {
            // Offset and length are checked against data before slicing. In the copy, the long
            // value is a null to step over; in data itself, its bytes are jumped by their noted
            // length.
            if (qsizetype(nextLong->offset) > data.size() || qsizetype(nextLong->length) > data.size() - nextLong->offset
                || !(fromCopy ? skipper.value() : skipper.skip(nextLong->length)))
                return undecodable();
            value = data.sliced(nextLong->offset, nextLong->length);
            ++nextLong;
        } else {
            if (!skipper.value())
                return undecodable();
            value = QByteArrayView(valueStart, skipper.position() - valueStart);
        }
        // Unwanted entries are rejected by comparing bytes, before anything is decoded, so their
        // values are never built.
        if (!wanted.contains(key))
            continue;
        auto decodedKey = decodeValue(key);
        auto decodedValue = decodeValue(value);
        if (!decodedKey)
            return decodedKey.error();
        if (!decodedValue)
            return decodedValue.error();
        map.insert(decodedKey.value(), std::move(decodedValue.value()));
    }
    return Value(map);
}

Value selectMapFields(const Value &value, const QStringList &keys)
{
    const ValueMap *map = value.asMap();
    // A value that is not a map is returned unchanged.
    if (!map)
        return value;
    ValueMap selected;
    for (const auto &[key, element] : *map) {
        const QString *text = key.textRef();
        // Keys that are not text never match.
        if (text && keys.contains(*text))
            selected.insert(key, element);
    }
    return selected;
}

} // namespace tavro::codec

#include "store_codec.h"
#include "store_format.h"

// Reading frames and values: checking them at open, decoding them when first read.

#include <cmath>
#include <cstring>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tavro::codec {

using namespace tavro::format;

namespace {

std::uint32_t readU32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 | std::uint32_t(u[3]) << 24;
}

double readF64(const char *p)
{
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | static_cast<unsigned char>(p[i]);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Truncation toward zero, saturating instead of overflowing on values no integer can hold.
qint64 toInteger(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

bool isValidUtf8Slow(const char *data, qsizetype size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const auto *end = p + size;
    auto cont = [&](int n) {
        if (end - p <= n)
            return false;
        for (int i = 1; i <= n; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return false;
        return true;
    };
    while (p < end) {
        // Runs of ASCII, the bulk of any book, are skipped 32 and then 8 bytes at a time.
#ifdef __SSE2__
        while (end - p >= 32) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
            if (_mm_movemask_epi8(_mm_or_si128(a, b)) != 0)
                break;
            p += 32;
        }
#endif
        while (end - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            if (w & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned c = *p;
        int n;
        if (c < 0x80)
            n = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            n = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            n = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            n = 3;
        else
            return false;
        if (n > 0 && !cont(n))
            return false;
        // Overlong forms, UTF-16 surrogates and code points past U+10FFFF.
        if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] > 0x9F) || (c == 0xF0 && p[1] < 0x90)
            || (c == 0xF4 && p[1] > 0x8F))
            return false;
        p += n + 1;
    }
    return true;
}

// Most texts of a record are short and pure ASCII: one pass that the compiler vectorises.
inline bool isValidUtf8(const char *data, qsizetype size)
{
    if (size <= 64) {
        unsigned char any = 0;
        for (qsizetype i = 0; i < size; ++i)
            any |= static_cast<unsigned char>(data[i]);
        if (any < 0x80)
            return true;
    }
    return isValidUtf8Slow(data, size);
}

class Reader {
public:
    Reader(const char *begin, const char *end) : m_p(begin), m_end(end) {}

    bool atEnd() const { return m_p == m_end; }
    const char *position() const { return m_p; }
    const QString &error() const { return m_error; }

    bool fail(const QString &reason)
    {
        if (m_error.isEmpty())
            m_error = reason;
        return false;
    }

    bool take(qsizetype n, const char *&out)
    {
        if (m_end - m_p < n)
            return fail(QStringLiteral("content runs past the end of the frame"));
        out = m_p;
        m_p += n;
        return true;
    }
    bool u8(std::uint8_t &v)
    {
        const char *p;
        if (!take(1, p))
            return false;
        v = static_cast<unsigned char>(*p);
        return true;
    }
    bool u32(std::uint32_t &v)
    {
        const char *p;
        if (!take(4, p))
            return false;
        v = readU32(p);
        return true;
    }
    bool f64(double &v)
    {
        const char *p;
        if (!take(8, p))
            return false;
        v = readF64(p);
        return true;
    }
    // Checks the bytes as UTF-8 and, when building, converts them.
    template<bool Build>
    bool utf8(qsizetype n, QString &out)
    {
        const char *p;
        if (!take(n, p))
            return false;
        if (!isValidUtf8(p, n))
            return fail(QStringLiteral("text is not well-formed UTF-8"));
        if constexpr (Build)
            out = QString::fromUtf8(p, n);
        return true;
    }
    // A count of elements each at least minSize bytes long; refusing impossible counts up front
    // keeps a corrupt count from reserving gigabytes.
    bool count(std::uint32_t &n, qsizetype minSize)
    {
        if (!u32(n))
            return false;
        if (qsizetype(n) > (m_end - m_p) / minSize)
            return fail(QStringLiteral("element count runs past the end of the frame"));
        return true;
    }

    bool key(StoreKey &out);
    template<bool Build>
    bool value(Value &out, int depth = 0);

private:
    const char *m_p;
    const char *m_end;
    QString m_error;
};

bool Reader::key(StoreKey &out)
{
    std::uint8_t kind;
    if (!u8(kind))
        return false;
    if (kind == kIntegerKey) {
        std::uint32_t k;
        if (!u32(k))
            return false;
        out = StoreKey(quint32(k));
        return true;
    }
    if (kind == kTextKey) {
        std::uint8_t n;
        QString text;
        if (!u8(n) || !utf8<true>(n, text))
            return false;
        out = StoreKey(text);
        return true;
    }
    return fail(QStringLiteral("unknown key kind %1").arg(kind));
}

// With Build false the value is only checked (tags, lengths, UTF-8), which is what opening a
// store needs; the records are decoded when first read.
template<bool Build>
bool Reader::value(Value &out, int depth)
{
    // Nesting this deep is no record of ours; refusing it keeps a crafted file from
    // exhausting the stack.
    if (depth > 256)
        return fail(QStringLiteral("values nested too deeply"));
    std::uint8_t tag;
    if (!u8(tag))
        return false;
    std::uint32_t n = 0;
    double d = 0;
    std::uint8_t b = 0;
    const char *p = nullptr;
    switch (tag) {
    case Null:
        if constexpr (Build)
            out = Value();
        return true;
    case Integer:
    case Real:
        if (!f64(d))
            return false;
        if constexpr (Build)
            out = tag == Integer ? Value(toInteger(d)) : Value(d);
        return true;
    case Bool:
        if (!u8(b))
            return false;
        if constexpr (Build)
            out = Value(b != 0);
        return true;
    case Text: {
        QString text;
        if (!u32(n) || !utf8<Build>(n, text))
            return false;
        if constexpr (Build)
            out = Value(std::move(text));
        return true;
    }
    case Bytes:
        if (!u32(n) || !take(n, p))
            return false;
        if constexpr (Build)
            out = Value(QByteArray(p, n));
        return true;
    case IntegerList:
    case RealList:
    case BoolList: {
        const qsizetype size = tag == BoolList ? 1 : 8;
        if (!count(n, size))
            return false;
        if constexpr (!Build) {
            m_p += qsizetype(n) * size;
        } else {
            ValueList list;
            list.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                if (tag == BoolList) {
                    u8(b);
                    list.append(Value(b != 0));
                } else {
                    f64(d);
                    list.append(tag == IntegerList ? Value(toInteger(d)) : Value(d));
                }
            }
            out = Value(list);
        }
        return true;
    }
    case TextList: {
        if (!count(n, 4))
            return false;
        QStringList list;
        if constexpr (Build)
            list.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t bytes;
            QString text;
            if (!u32(bytes) || !utf8<Build>(bytes, text))
                return false;
            if constexpr (Build)
                list.append(std::move(text));
        }
        if constexpr (Build)
            out = Value(list);
        return true;
    }
    case MixedList: {
        if (!count(n, 1))
            return false;
        if constexpr (!Build) {
            // Only checking: out is never written, so it serves every element.
            for (std::uint32_t i = 0; i < n; ++i) {
                if (!value<false>(out, depth + 1))
                    return false;
            }
        } else {
            ValueList list;
            list.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                Value element;
                if (!value<true>(element, depth + 1))
                    return false;
                list.append(std::move(element));
            }
            out = Value(list);
        }
        return true;
    }
    case Map: {
        if (!count(n, 2))
            return false;
        if constexpr (!Build) {
            for (std::uint32_t i = 0; i < 2 * n; ++i) {
                if (!value<false>(out, depth + 1))
                    return false;
            }
        } else {
            ValueMap map;
            map.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                Value key, element;
                if (!value<true>(key, depth + 1) || !value<true>(element, depth + 1))
                    return false;
                map.insert(key, std::move(element));
            }
            out = Value(map);
        }
        return true;
    }
    case ReferenceList: {
        // References to records of another store; read as maps {"store": name, "key": key}.
        std::uint8_t nameLength;
        if (!u32(n) || !u8(nameLength) || !take(nameLength, p))
            return false;
        const QString storeName = QString::fromLatin1(p, nameLength);
        if (qsizetype(n) > m_end - m_p)
            return fail(QStringLiteral("element count runs past the end of the frame"));
        ValueList list;
        list.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            StoreKey k(0u);
            if (!key(k))
                return false;
            const Value keyValue = k.isInteger() ? Value(qint64(k.integer())) : Value(k.text());
            list.append(Value(ValueMap{{QStringLiteral("store"), storeName}, {QStringLiteral("key"), keyValue}}));
        }
        if constexpr (Build)
            out = Value(list);
        return true;
    }
    case LocalDateTime:
        if (!f64(d))
            return false;
        if constexpr (Build)
            out = Value(QDateTime::fromMSecsSinceEpoch(toInteger(d), Qt::LocalTime));
        return true;
    case format::BigInteger: {
        std::uint8_t digits;
        if (!u8(digits) || !take(digits, p))
            return false;
        const QString text = QString::fromLatin1(p, digits);
        const qsizetype first = text.startsWith(QLatin1Char('-')) ? 1 : 0;
        bool ok = text.size() > first;
        for (qsizetype i = first; ok && i < text.size(); ++i)
            ok = text[i].isDigit() && text[i].unicode() < 0x80;
        if (!ok)
            return fail(QStringLiteral("big integer is no decimal number"));
        if constexpr (Build)
            out = Value(tavro::BigInteger{text});
        return true;
    }
    case DateTime:
        if (!f64(d) || !u8(b))
            return false;
        if constexpr (Build)
            out = Value(QDateTime::fromMSecsSinceEpoch(toInteger(d), b ? Qt::UTC : Qt::LocalTime));
        return true;
    default:
        return fail(QStringLiteral("unknown value tag %1").arg(tag));
    }
}

} // namespace

ScanEnd scanFrames(QByteArrayView data, const std::function<void(Frame &&)> &onFrame, bool decodeValues)
{
    const char *base = data.data();
    const qsizetype size = data.size();
    qsizetype pos = 0;
    while (pos < size) {
        const auto damaged = [&](const QString &reason) { return ScanEnd{ScanEnd::Damaged, pos, reason}; };
        if (size - pos < qsizetype(kLengthSize))
            return damaged(QStringLiteral("%1 stray bytes at the end").arg(size - pos));
        const std::uint32_t length = readU32(base + pos);
        if (length < kMinFrameLength)
            return damaged(QStringLiteral("frame length %1 is below the minimum of 8").arg(length));
        if (qsizetype(length) > size - pos)
            return damaged(QStringLiteral("frame of %1 bytes runs past the end of the file").arg(length));
        const qsizetype bodyEnd = pos + length - kChecksumSize;
        if (crc32(QByteArrayView(base + pos, bodyEnd - pos)) != readU32(base + bodyEnd))
            return damaged(QStringLiteral("checksum mismatch"));

        Reader reader(base + pos + kLengthSize, base + bodyEnd);
        Frame frame{StoreKey(0u), std::nullopt, {}, pos, length};
        if (!reader.key(frame.key))
            return ScanEnd{ScanEnd::Undecodable, pos, reader.error()};
        if (!reader.atEnd()) {
            const char *valueStart = reader.position();
            Value value;
            const bool ok = decodeValues ? reader.value<true>(value) : reader.value<false>(value);
            if (!ok)
                return ScanEnd{ScanEnd::Undecodable, pos, reader.error()};
            frame.encodedValue = QByteArrayView(valueStart, reader.position() - valueStart);
            if (decodeValues)
                frame.value = std::move(value);
        }
        onFrame(std::move(frame));
        pos += length;
    }
    return ScanEnd{ScanEnd::End, size, {}};
}

Result<Value> decodeValue(QByteArrayView data)
{
    Reader reader(data.data(), data.data() + data.size());
    Value value;
    if (!reader.value<true>(value))
        return Error{reader.error()};
    return value;
}

} // namespace tavro::codec

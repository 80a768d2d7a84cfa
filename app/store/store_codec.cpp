#include "store/store_codec.h"
#include "store/little_endian.h"
#include "store/store_format.h"
#include "store/utf8_check.h"

// Reading frames and values: checking them at open, decoding them when first read.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace tavro::codec {

using namespace tavro::format;

namespace {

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

// Sets out to what make() builds, when building; checking builds nothing.
template<bool Build, class Make>
bool produce(Value &out, Make &&make)
{
    if constexpr (Build)
        out = make();
    return true;
}

// The encoded map with each of its long values written as a null; empty when it has none, or when
// the rest is too large to be worth keeping beside the file.
QByteArray shortCopyOf(QByteArrayView map, const std::vector<MapOutline::LongEntry> &longEntries)
{
    if (longEntries.empty())
        return {};
    qsizetype size = map.size();
    for (const MapOutline::LongEntry &entry : longEntries)
        size -= qsizetype(entry.length) - 1;
    if (size > kMaxShortCopyBytes)
        return {};
    QByteArray copy;
    copy.reserve(size);
    qsizetype from = 0;
    for (const MapOutline::LongEntry &entry : longEntries) {
        copy.append(map.sliced(from, entry.offset - from));
        copy.append(char(Null));
        from = entry.offset + entry.length;
    }
    copy.append(map.sliced(from));
    return copy;
}

// Reads one frame's content. Every step comes in two forms: with Build false it only checks
// (tags, lengths, UTF-8), which is all that opening a store needs; with Build true it also
// decodes, which happens when a record is first read.
class Reader {
public:
    Reader(const char *begin, const char *end) : m_p(begin), m_end(end) {}

    bool atEnd() const { return m_p == m_end; }
    /// Outlines the map at the top of the value read next, if it has long entries.
    void outlineInto(MapOutline *into)
    {
        m_outline = into;
        m_valueStart = m_p;
    }
    const char *position() const { return m_p; }
    const QString &error() const { return m_error; }

    template<bool Build = true>
    bool key(StoreKey &out);
    template<bool Build>
    bool value(Value &out, int depth = 0);

private:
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
        const char *p = nullptr;
        if (!take(1, p))
            return false;
        v = static_cast<unsigned char>(*p);
        return true;
    }
    bool u32(std::uint32_t &v)
    {
        const char *p = nullptr;
        if (!take(4, p))
            return false;
        v = le::readU32(p);
        return true;
    }
    bool f64(double &v)
    {
        const char *p = nullptr;
        if (!take(8, p))
            return false;
        v = le::readF64(p);
        return true;
    }
    // n bytes checked as UTF-8 and, when building, converted.
    template<bool Build>
    bool utf8(qsizetype n, QString &out)
    {
        const char *p = nullptr;
        if (!take(n, p))
            return false;
        if (!isValidUtf8(p, n))
            return fail(QStringLiteral("text is not well-formed UTF-8"));
        if constexpr (Build)
            out = QString::fromUtf8(p, n);
        return true;
    }
    // Refusing a count of elements that cannot fit in what is left (each at least minSize bytes)
    // keeps a corrupt count from reserving gigabytes.
    bool fits(std::uint32_t n, qsizetype minSize)
    {
        if (qsizetype(n) > (m_end - m_p) / minSize)
            return fail(QStringLiteral("element count runs past the end of the frame"));
        return true;
    }
    bool count(std::uint32_t &n, qsizetype minSize) { return u32(n) && fits(n, minSize); }

    // One step per kind of value, after its tag.
    template<bool Build>
    bool number(std::uint8_t tag, Value &out);
    template<bool Build>
    bool truthValue(Value &out);
    template<bool Build>
    bool text(Value &out);
    template<bool Build>
    bool bytes(Value &out);
    template<bool Build>
    bool fixedWidthList(std::uint8_t tag, Value &out);
    template<bool Build>
    bool textList(Value &out);
    template<bool Build>
    bool mixedList(Value &out, int depth);
    template<bool Build>
    bool map(Value &out, int depth);
    template<bool Build>
    bool referenceList(Value &out);
    template<bool Build>
    bool bigInteger(Value &out);
    template<bool Build>
    bool dateTime(Value &out);

    const char *m_p;
    const char *m_end;
    QString m_error;
    MapOutline *m_outline = nullptr;
    const char *m_valueStart = nullptr;
};

template<bool Build>
bool Reader::key(StoreKey &out)
{
    std::uint8_t kind;
    if (!u8(kind))
        return false;
    if (kind == kIntegerKey) {
        std::uint32_t k;
        if (!u32(k))
            return false;
        if constexpr (Build)
            out = StoreKey(quint32(k));
        return true;
    }
    if (kind == kTextKey) {
        std::uint8_t n;
        QString text;
        if (!u8(n) || !utf8<Build>(n, text))
            return false;
        if constexpr (Build)
            out = StoreKey(text);
        return true;
    }
    return fail(QStringLiteral("unknown key kind %1").arg(kind));
}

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
    switch (tag) {
    case Null: return produce<Build>(out, [] { return Value(); });
    case Integer:
    case Real:
    case LocalDateTime: return number<Build>(tag, out);
    case Bool: return truthValue<Build>(out);
    case Text: return text<Build>(out);
    case Bytes: return bytes<Build>(out);
    case IntegerList:
    case RealList:
    case BoolList: return fixedWidthList<Build>(tag, out);
    case TextList: return textList<Build>(out);
    case MixedList: return mixedList<Build>(out, depth);
    case Map: return map<Build>(out, depth);
    case ReferenceList: return referenceList<Build>(out);
    case format::BigInteger: return bigInteger<Build>(out);
    case DateTime: return dateTime<Build>(out);
    default: return fail(QStringLiteral("unknown value tag %1").arg(tag));
    }
}

// An integer, a real or a local date: one binary64 each.
template<bool Build>
bool Reader::number(std::uint8_t tag, Value &out)
{
    double d;
    if (!f64(d))
        return false;
    return produce<Build>(out, [&] {
        if (tag == Integer)
            return Value(toInteger(d));
        if (tag == Real)
            return Value(d);
        return Value(QDateTime::fromMSecsSinceEpoch(toInteger(d), Qt::LocalTime));
    });
}

template<bool Build>
bool Reader::truthValue(Value &out)
{
    std::uint8_t b;
    return u8(b) && produce<Build>(out, [&] { return Value(b != 0); });
}

template<bool Build>
bool Reader::text(Value &out)
{
    std::uint32_t n;
    QString text;
    return u32(n) && utf8<Build>(n, text) && produce<Build>(out, [&] { return Value(std::move(text)); });
}

template<bool Build>
bool Reader::bytes(Value &out)
{
    std::uint32_t n;
    const char *p = nullptr;
    return u32(n) && take(n, p) && produce<Build>(out, [&] { return Value(QByteArray(p, n)); });
}

// Lists of integers, reals or truth values: a count, then 8, 8 or 1 bytes per element.
template<bool Build>
bool Reader::fixedWidthList(std::uint8_t tag, Value &out)
{
    const qsizetype width = tag == BoolList ? 1 : 8;
    std::uint32_t n;
    const char *p = nullptr;
    if (!count(n, width) || !take(qsizetype(n) * width, p))
        return false;
    return produce<Build>(out, [&] {
        ValueList list;
        list.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i, p += width) {
            if (tag == BoolList)
                list.append(Value(*p != 0));
            else if (tag == IntegerList)
                list.append(Value(toInteger(le::readF64(p))));
            else
                list.append(Value(le::readF64(p)));
        }
        return Value(list);
    });
}

template<bool Build>
bool Reader::textList(Value &out)
{
    std::uint32_t n;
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
    return produce<Build>(out, [&] { return Value(list); });
}

template<bool Build>
bool Reader::mixedList(Value &out, int depth)
{
    std::uint32_t n;
    if (!count(n, 1))
        return false;
    ValueList list;
    if constexpr (Build)
        list.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        Value element;
        if (!value<Build>(element, depth + 1))
            return false;
        if constexpr (Build)
            list.append(std::move(element));
    }
    return produce<Build>(out, [&] { return Value(list); });
}

// Pairs of a tagged key and a tagged value, in entry order.
template<bool Build>
bool Reader::map(Value &out, int depth)
{
    std::uint32_t n;
    if (!count(n, 2))
        return false;
    ValueMap map;
    if constexpr (Build)
        map.reserve(n);
    MapOutline *outline = depth == 0 ? m_outline : nullptr;
    for (std::uint32_t i = 0; i < n; ++i) {
        Value key, element;
        if (!value<Build>(key, depth + 1))
            return false;
        const char *elementStart = m_p;
        if (!value<Build>(element, depth + 1))
            return false;
        if constexpr (Build)
            map.insert(key, std::move(element));
        if (outline && m_p - elementStart >= kLongEntryBytes)
            outline->longEntries.push_back(
                {i, std::uint32_t(elementStart - m_valueStart), std::uint32_t(m_p - elementStart)});
    }
    if (outline)
        outline->shortCopy = shortCopyOf(QByteArrayView(m_valueStart, m_p - m_valueStart), outline->longEntries);
    return produce<Build>(out, [&] { return Value(map); });
}

// References to records of another store: a count, the store's name (one byte per character),
// then keys; read as maps {"store": name, "key": key}. Checking reads the keys without building
// anything, as for every other kind.
template<bool Build>
bool Reader::referenceList(Value &out)
{
    std::uint32_t n;
    std::uint8_t nameLength;
    const char *name = nullptr;
    if (!u32(n) || !u8(nameLength) || !take(nameLength, name) || !fits(n, 2))
        return false;
    ValueList list;
    if constexpr (Build)
        list.reserve(n);
    const QString storeName = Build ? QString::fromLatin1(name, nameLength) : QString();
    // A reference takes as little as two bytes in the file but a map of its own in memory; one
    // map per distinct key, shared by every element that repeats it, keeps a long list of
    // repeated references near its encoded size.
    std::unordered_map<std::string_view, Value> decoded;
    for (std::uint32_t i = 0; i < n; ++i) {
        StoreKey k(0u);
        const char *keyStart = m_p;
        if (!key<Build>(k))
            return false;
        if constexpr (Build) {
            auto [it, isNew] = decoded.try_emplace(std::string_view(keyStart, size_t(m_p - keyStart)));
            if (isNew) {
                const Value keyValue = k.isInteger() ? Value(qint64(k.integer())) : Value(k.text());
                it->second = Value(ValueMap{{QStringLiteral("store"), storeName}, {QStringLiteral("key"), keyValue}});
            }
            list.append(it->second);
        }
    }
    return produce<Build>(out, [&] { return Value(list); });
}

// Decimal digits with an optional leading "-".
template<bool Build>
bool Reader::bigInteger(Value &out)
{
    std::uint8_t n;
    const char *p = nullptr;
    if (!u8(n) || !take(n, p))
        return false;
    const qsizetype first = n > 0 && p[0] == '-' ? 1 : 0;
    bool ok = n > first;
    for (qsizetype i = first; ok && i < n; ++i)
        ok = p[i] >= '0' && p[i] <= '9';
    if (!ok)
        return fail(QStringLiteral("big integer is no decimal number"));
    return produce<Build>(out, [&] { return Value(tavro::BigInteger{QString::fromLatin1(p, n)}); });
}

// Milliseconds as binary64, then 1 for a UTC time or 0 for a local one.
template<bool Build>
bool Reader::dateTime(Value &out)
{
    double d;
    std::uint8_t utc;
    if (!f64(d) || !u8(utc))
        return false;
    return produce<Build>(out, [&] {
        return Value(QDateTime::fromMSecsSinceEpoch(toInteger(d), utc ? Qt::UTC : Qt::LocalTime));
    });
}

} // namespace

ScanEnd scanFrames(QByteArrayView data, const std::function<void(Frame &&)> &onFrame, bool decodeValues)
{
    return scanWindow(data, 0, data.size(), onFrame, decodeValues);
}

ScanEnd scanWindow(QByteArrayView data, qint64 start, qint64 fileSize, const std::function<void(Frame &&)> &onFrame,
                   bool decodeValues)
{
    const char *base = data.data();
    const qsizetype size = data.size();
    // Bytes of the file from the window's start on, whether or not the window holds them.
    const qint64 fileLeft = fileSize - start;
    qsizetype pos = 0;
    while (pos < fileLeft) {
        const qint64 offset = start + pos;
        const auto damaged = [&](const QString &reason) { return ScanEnd{ScanEnd::Damaged, offset, reason}; };
        if (fileLeft - pos < qint64(kLengthSize))
            return damaged(QStringLiteral("%1 stray bytes at the end").arg(fileLeft - pos));
        if (size - pos < qsizetype(kLengthSize))
            return ScanEnd{ScanEnd::Incomplete, offset, {}};
        const std::uint32_t length = le::readU32(base + pos);
        if (length < kMinFrameLength)
            return damaged(QStringLiteral("frame length %1 is below the minimum of 8").arg(length));
        if (qint64(length) > fileLeft - pos)
            return damaged(QStringLiteral("frame of %1 bytes runs past the end of the file").arg(length));
        if (qsizetype(length) > size - pos)
            return ScanEnd{ScanEnd::Incomplete, offset, {}};
        const qsizetype bodyEnd = pos + length - kChecksumSize;
        if (crc32(QByteArrayView(base + pos, bodyEnd - pos)) != le::readU32(base + bodyEnd))
            return damaged(QStringLiteral("checksum mismatch"));

        Reader reader(base + pos + kLengthSize, base + bodyEnd);
        Frame frame{StoreKey(0u), std::nullopt, {}, {}, offset, length};
        if (!reader.key(frame.key))
            return ScanEnd{ScanEnd::Undecodable, offset, reader.error()};
        if (!reader.atEnd()) {
            const char *valueStart = reader.position();
            if (!decodeValues)
                reader.outlineInto(&frame.outline);
            Value value;
            const bool ok = decodeValues ? reader.value<true>(value) : reader.value<false>(value);
            if (!ok)
                return ScanEnd{ScanEnd::Undecodable, offset, reader.error()};
            frame.encodedValue = QByteArrayView(valueStart, reader.position() - valueStart);
            if (decodeValues)
                frame.value = std::move(value);
        }
        onFrame(std::move(frame));
        pos += length;
    }
    return ScanEnd{ScanEnd::End, fileSize, {}};
}

qint64 nextIntactFrame(QByteArrayView data, qint64 from)
{
    const char *base = data.data();
    const qint64 size = data.size();
    // A frame holds a key, so it is longer than the minimum and its first body byte is a key kind;
    // both are checked before the checksum, which rules out most positions in a byte or two.
    for (qint64 pos = std::max<qint64>(from, 0); pos + qint64(kMinFrameLength) < size; ++pos) {
        const std::uint32_t length = le::readU32(base + pos);
        if (length <= kMinFrameLength || qint64(length) > size - pos)
            continue;
        const auto kind = static_cast<std::uint8_t>(base[pos + kLengthSize]);
        if (kind != kIntegerKey && kind != kTextKey)
            continue;
        const qint64 bodyEnd = pos + length - kChecksumSize;
        if (crc32(QByteArrayView(base + pos, bodyEnd - pos)) == le::readU32(base + bodyEnd))
            return pos;
    }
    return -1;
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

#include "store_codec.h"
#include "store_format.h"

#include <QStringEncoder>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace tavro::codec {

using namespace tavro::format;

namespace {

// Eight 256-entry tables: table 0 is the usual byte-at-a-time table; the others let the loop
// consume eight bytes per step ("slicing by eight"), which keeps opening a large store fast.
constexpr std::array<std::array<std::uint32_t, 256>, 8> makeCrcTables()
{
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (std::size_t i = 0; i < 256; ++i)
        for (std::size_t s = 1; s < 8; ++s)
            t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    return t;
}
constexpr auto kCrc = makeCrcTables();
static_assert(kCrc[0][1] == 0x77073096u, "CRC-32 table of ISO-HDLC");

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

void putU32(char *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

void appendU8(QByteArray &out, std::uint8_t v) { out.append(char(v)); }

void appendU32(QByteArray &out, std::uint32_t v)
{
    char b[4];
    putU32(b, v);
    out.append(b, 4);
}

void appendF64(QByteArray &out, double d)
{
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = char((bits >> (8 * i)) & 0xFF);
    out.append(b, 8);
}

// Appends the UTF-8 form of s without an intermediate QByteArray; returns its byte count.
qsizetype appendUtf8(QByteArray &out, QStringView s)
{
    const qsizetype start = out.size();
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    out.resize(start + encoder.requiredSpace(s.size()));
    char *end = encoder.appendToBuffer(out.data() + start, s);
    out.truncate(end - out.constData());
    return out.size() - start;
}

void appendCountedText(QByteArray &out, QStringView s)
{
    const qsizetype countAt = out.size();
    appendU32(out, 0);
    const qsizetype n = appendUtf8(out, s);
    putU32(out.data() + countAt, std::uint32_t(n));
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

bool isValidUtf8(const char *data, qsizetype size)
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
    bool utf8(qsizetype n, QString &out)
    {
        const char *p;
        if (!take(n, p))
            return false;
        if (!isValidUtf8(p, n))
            return fail(QStringLiteral("text is not well-formed UTF-8"));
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
        if (!u8(n) || !utf8(n, text))
            return false;
        out = StoreKey(text);
        return true;
    }
    return fail(QStringLiteral("unknown key kind %1").arg(kind));
}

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
        out = Value();
        return true;
    case Integer:
        if (!f64(d))
            return false;
        out = Value(toInteger(d));
        return true;
    case Real:
        if (!f64(d))
            return false;
        out = Value(d);
        return true;
    case Bool:
        if (!u8(b))
            return false;
        out = Value(b != 0);
        return true;
    case Text: {
        QString text;
        if (!u32(n) || !utf8(n, text))
            return false;
        out = Value(text);
        return true;
    }
    case Bytes:
        if (!u32(n) || !take(n, p))
            return false;
        out = Value(QByteArray(p, n));
        return true;
    case IntegerList:
    case RealList:
    case BoolList: {
        if (!count(n, tag == BoolList ? 1 : 8))
            return false;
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
        return true;
    }
    case TextList: {
        if (!count(n, 4))
            return false;
        QStringList list;
        list.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t bytes;
            QString text;
            if (!u32(bytes) || !utf8(bytes, text))
                return false;
            list.append(std::move(text));
        }
        out = Value(list);
        return true;
    }
    case MixedList: {
        if (!count(n, 1))
            return false;
        ValueList list;
        list.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            Value element;
            if (!value(element, depth + 1))
                return false;
            list.append(std::move(element));
        }
        out = Value(list);
        return true;
    }
    case Map: {
        if (!count(n, 2))
            return false;
        ValueMap map;
        map.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            Value key, element;
            if (!value(key, depth + 1) || !value(element, depth + 1))
                return false;
            map.insert(key, std::move(element));
        }
        out = Value(map);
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
        out = Value(list);
        return true;
    }
    case LocalDateTime:
        if (!f64(d))
            return false;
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
        out = Value(tavro::BigInteger{text});
        return true;
    }
    case DateTime:
        if (!f64(d) || !u8(b))
            return false;
        out = Value(QDateTime::fromMSecsSinceEpoch(toInteger(d), b ? Qt::UTC : Qt::LocalTime));
        return true;
    default:
        return fail(QStringLiteral("unknown value tag %1").arg(tag));
    }
}

void appendValue(QByteArray &out, const Value &value)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        appendU8(out, Null);
        return;
    case Value::Kind::Integer:
        appendU8(out, Integer);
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
        if (!dt.isValid()) {
            appendU8(out, Null);
            return;
        }
        appendU8(out, DateTime);
        appendF64(out, double(dt.toMSecsSinceEpoch()));
        appendU8(out, dt.timeSpec() == Qt::UTC ? 1 : 0);
        return;
    }
    case Value::Kind::BigInteger: {
        const QByteArray digits = value.asBigInteger()->digits.toLatin1();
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
        for (const auto &[key, element] : map) {
            appendValue(out, key);
            appendValue(out, element);
        }
        return;
    }
    }
}

} // namespace

std::uint32_t crc32(QByteArrayView data)
{
    std::uint32_t c = 0xFFFFFFFFu;
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    qsizetype n = data.size();
    while (n >= 8) {
        std::uint32_t lo = c ^ (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
                                | std::uint32_t(p[3]) << 24);
        c = kCrc[7][lo & 0xFF] ^ kCrc[6][(lo >> 8) & 0xFF] ^ kCrc[5][(lo >> 16) & 0xFF] ^ kCrc[4][lo >> 24]
            ^ kCrc[3][p[4]] ^ kCrc[2][p[5]] ^ kCrc[1][p[6]] ^ kCrc[0][p[7]];
        p += 8;
        n -= 8;
    }
    while (n-- > 0)
        c = kCrc[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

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
        out[lengthAt] = char(std::uint8_t(n));
    }
    if (value)
        appendValue(out, *value);
    const auto length = std::uint32_t(out.size() - start + kChecksumSize);
    putU32(out.data() + start, length);
    appendU32(out, crc32(QByteArrayView(out.constData() + start, length - kChecksumSize)));
    return length;
}

ScanEnd scanFrames(QByteArrayView data, const std::function<void(Frame &&)> &onFrame)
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
        Frame frame{StoreKey(0u), std::nullopt, pos, length};
        if (!reader.key(frame.key))
            return ScanEnd{ScanEnd::Undecodable, pos, reader.error()};
        if (!reader.atEnd()) {
            Value value;
            if (!reader.value(value))
                return ScanEnd{ScanEnd::Undecodable, pos, reader.error()};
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
    if (!reader.value(value))
        return Error{reader.error()};
    return value;
}

QByteArray encodeValue(const Value &value)
{
    QByteArray out;
    appendValue(out, value);
    return out;
}

} // namespace tavro::codec

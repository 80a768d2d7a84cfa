#include "tools/store/store_json.h"

#include "store/little_endian.h"
#include "store/store_codec.h"
#include "store/store_format.h"

#include <QLocale>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string_view>

namespace tavro::tool {

namespace {

using namespace tavro::format;

void appendString(std::string &out, std::string_view utf8)
{
    out += nlohmann::json(std::string(utf8)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void appendString(std::string &out, const QString &text)
{
    appendString(out, text.toStdString());
}

void appendReal(std::string &out, double d)
{
    if (!std::isfinite(d)) {
        out += "null"; // JSON has no form for NaN or infinity
        return;
    }
    QString text = QString::number(d, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QLatin1String(".0");
    out += text.toStdString();
}

// A value that holds no other values, as the codec decodes it.
void appendScalar(std::string &out, const Value &value)
{
    switch (value.kind()) {
    case Value::Kind::Integer: out += std::to_string(*value.asInteger()); return;
    case Value::Kind::Real: appendReal(out, *value.asReal()); return;
    case Value::Kind::Bool: out += *value.asBool() ? "true" : "false"; return;
    case Value::Kind::Text: appendString(out, *value.textRef()); return;
    case Value::Kind::Bytes:
        out += "{\"$bytes\": ";
        appendString(out, value.asBytes()->toBase64().toStdString());
        out += '}';
        return;
    case Value::Kind::DateTime:
        out += "{\"$date\": ";
        appendString(out, value.asDateTime()->toString(Qt::ISODateWithMs));
        out += '}';
        return;
    case Value::Kind::BigInteger: out += value.asBigInteger()->digits.toStdString(); return;
    default: out += "null"; return;
    }
}

// Walks an encoded value and prints it as it goes. Scalars are decoded one at a time by the codec,
// so they read exactly as the program reads them; only lists and maps are walked here.
class Printer {
public:
    Printer(std::ostream &out, QByteArrayView encoded)
        : m_out(out), m_p(encoded.data()), m_end(encoded.data() + encoded.size())
    {
    }

    bool value(int depth = 0);

private:
    bool take(qsizetype n, const char *&at)
    {
        if (n < 0 || m_end - m_p < n)
            return false;
        at = m_p;
        m_p += n;
        return true;
    }
    bool u8(std::uint8_t &v)
    {
        const char *at = nullptr;
        return take(1, at) && (v = std::uint8_t(*at), true);
    }
    bool u32(std::uint32_t &v)
    {
        const char *at = nullptr;
        return take(4, at) && (v = le::readU32(at), true);
    }
    // The bytes from `from` to here, one tagged scalar, printed as the codec reads it.
    bool scalar(const char *from)
    {
        const auto decoded = codec::decodeValue(QByteArrayView(from, m_p - from));
        if (!decoded)
            return false;
        m_line.clear();
        appendScalar(m_line, decoded.value());
        m_out << m_line;
        return true;
    }
    // An element of a fixed-width list, printed as a tagged scalar of the element's kind.
    bool element(std::uint8_t tag, const char *at, qsizetype width)
    {
        char tagged[1 + kRealSize];
        tagged[0] = char(tag);
        std::memcpy(tagged + 1, at, size_t(width));
        const char *saved = m_p;
        m_p = tagged + 1 + width;
        const bool ok = scalar(tagged);
        m_p = saved;
        return ok;
    }
    void separator(std::uint32_t i) { m_out << (i == 0 ? "" : ", "); }

    bool sized(qsizetype header);
    bool fixedWidthList(std::uint8_t tag);
    bool textList();
    bool mixedList(int depth);
    bool map(int depth);
    bool mapKey(int depth);
    bool references();

    std::ostream &m_out;
    const char *m_p;
    const char *m_end;
    std::string m_line;
};

bool Printer::value(int depth)
{
    if (depth > 256)
        return false;
    const char *start = m_p;
    const char *skipped = nullptr;
    std::uint8_t tag;
    if (!u8(tag))
        return false;
    switch (tag) {
    case Null: m_out << "null"; return true;
    case Integer:
    case Real:
    case LocalDateTime: return take(kRealSize, skipped) && scalar(start);
    case Bool: return take(1, skipped) && scalar(start);
    case DateTime: return take(kRealSize + 1, skipped) && scalar(start);
    case Text:
    case Bytes: return sized(4) && scalar(start);
    case format::BigInteger: return sized(1) && scalar(start);
    case IntegerList:
    case RealList:
    case BoolList: return fixedWidthList(tag);
    case TextList: return textList();
    case MixedList: return mixedList(depth);
    case Map: return map(depth);
    case ReferenceList: return references();
    default: return false;
    }
}

// A byte count of `header` bytes, then that many bytes.
bool Printer::sized(qsizetype header)
{
    std::uint32_t n = 0;
    std::uint8_t n8 = 0;
    const char *skipped = nullptr;
    if (header == 1)
        return u8(n8) && take(n8, skipped);
    return u32(n) && take(qsizetype(n), skipped);
}

bool Printer::fixedWidthList(std::uint8_t tag)
{
    const qsizetype width = tag == BoolList ? 1 : qsizetype(kRealSize);
    std::uint32_t n;
    if (!u32(n) || qsizetype(n) > (m_end - m_p) / width)
        return false;
    m_out << '[';
    for (std::uint32_t i = 0; i < n; ++i, m_p += width) {
        separator(i);
        // Truth values and reals print directly: one element costs no more than its text.
        if (tag == BoolList) {
            m_out << (*m_p != 0 ? "true" : "false");
        } else if (tag == RealList) {
            m_line.clear();
            appendReal(m_line, le::readF64(m_p));
            m_out << m_line;
        } else if (!element(Integer, m_p, width)) { // read as the codec reads an integer
            return false;
        }
    }
    m_out << ']';
    return true;
}

bool Printer::textList()
{
    std::uint32_t n;
    if (!u32(n))
        return false;
    m_out << '[';
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t bytes;
        const char *text = nullptr;
        if (!u32(bytes) || !take(qsizetype(bytes), text))
            return false;
        separator(i);
        m_line.clear();
        appendString(m_line, std::string_view(text, bytes));
        m_out << m_line;
    }
    m_out << ']';
    return true;
}

bool Printer::mixedList(int depth)
{
    std::uint32_t n;
    if (!u32(n))
        return false;
    m_out << '[';
    for (std::uint32_t i = 0; i < n; ++i) {
        separator(i);
        if (!value(depth + 1))
            return false;
    }
    m_out << ']';
    return true;
}

bool Printer::map(int depth)
{
    std::uint32_t n;
    if (!u32(n))
        return false;
    m_out << '{';
    for (std::uint32_t i = 0; i < n; ++i) {
        separator(i);
        if (!mapKey(depth + 1))
            return false;
        m_out << ": ";
        if (!value(depth + 1))
            return false;
    }
    m_out << '}';
    return true;
}

// JSON object keys are strings: a text key prints as itself, any other key as the string of its
// JSON form (the integer key 3 as "3", a list key [1, 2] as "[1, 2]").
bool Printer::mapKey(int depth)
{
    if (m_p < m_end && std::uint8_t(*m_p) == Text) {
        const char *start = m_p++;
        return sized(4) && scalar(start);
    }
    std::ostringstream key;
    Printer inner(key, QByteArrayView(m_p, m_end - m_p));
    if (!inner.value(depth))
        return false;
    m_p = inner.m_p;
    m_line.clear();
    appendString(m_line, key.str());
    m_out << m_line;
    return true;
}

// A reference list names its store once and then holds only keys; printing it the same way keeps
// the output near its encoded size, where one map per element would repeat the store's name.
bool Printer::references()
{
    std::uint32_t n;
    std::uint8_t nameLength;
    const char *name = nullptr;
    if (!u32(n) || !u8(nameLength) || !take(nameLength, name))
        return false;
    m_line.clear();
    appendString(m_line, QString::fromLatin1(name, nameLength));
    m_out << "{\"$references\": {\"store\": " << m_line << ", \"keys\": [";
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint8_t kind;
        const char *key = nullptr;
        if (!u8(kind))
            return false;
        separator(i);
        if (kind == kIntegerKey) {
            if (!take(4, key))
                return false;
            m_out << le::readU32(key);
            continue;
        }
        std::uint8_t length;
        if (kind != kTextKey || !u8(length) || !take(length, key))
            return false;
        m_line.clear();
        appendString(m_line, std::string_view(key, length));
        m_out << m_line;
    }
    m_out << "]}}";
    return true;
}

} // namespace

bool printJson(std::ostream &out, QByteArrayView encoded)
{
    return Printer(out, encoded).value();
}

std::string toJson(const StoreKey &key)
{
    if (key.isInteger())
        return std::to_string(key.integer());
    std::string out;
    appendString(out, key.text());
    return out;
}

} // namespace tavro::tool

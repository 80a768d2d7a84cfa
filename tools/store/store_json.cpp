#include "store_json.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tavro::tool {

namespace {

void appendString(std::string &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += c;
            }
        }
    }
    out += '"';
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

void append(std::string &out, const Value &value)
{
    switch (value.kind()) {
    case Value::Kind::Null: out += "null"; return;
    case Value::Kind::Integer: out += std::to_string(*value.asInteger()); return;
    case Value::Kind::Real: appendReal(out, *value.asReal()); return;
    case Value::Kind::Bool: out += *value.asBool() ? "true" : "false"; return;
    case Value::Kind::Text: appendString(out, *value.textRef()); return;
    case Value::Kind::Bytes:
        out += "{\"$bytes\": ";
        appendString(out, QString::fromLatin1(value.asBytes()->toBase64()));
        out += '}';
        return;
    case Value::Kind::DateTime:
        out += "{\"$date\": ";
        appendString(out, value.asDateTime()->toString(Qt::ISODateWithMs));
        out += '}';
        return;
    case Value::Kind::BigInteger: out += value.asBigInteger()->digits.toStdString(); return;
    case Value::Kind::TextList: {
        out += '[';
        bool first = true;
        for (const QString &text : *value.asTextList()) {
            out += first ? "" : ", ";
            first = false;
            appendString(out, text);
        }
        out += ']';
        return;
    }
    case Value::Kind::List: {
        out += '[';
        bool first = true;
        for (const Value &element : *value.asList()) {
            out += first ? "" : ", ";
            first = false;
            append(out, element);
        }
        out += ']';
        return;
    }
    case Value::Kind::Map: {
        out += '{';
        bool first = true;
        for (const auto &[key, element] : *value.asMap()) {
            out += first ? "" : ", ";
            first = false;
            // JSON object keys are strings: other keys print in their text form.
            appendString(out, key.textRef() ? *key.textRef() : key.toDisplayString());
            out += ": ";
            append(out, element);
        }
        out += '}';
        return;
    }
    }
}

QString qtext(const nlohmann::ordered_json &json)
{
    return QString::fromStdString(json.get<std::string>());
}

} // namespace

std::string toJson(const Value &value)
{
    std::string out;
    append(out, value);
    return out;
}

std::string toJson(const StoreKey &key)
{
    if (key.isInteger())
        return std::to_string(key.integer());
    std::string out;
    appendString(out, key.text());
    return out;
}

Value fromJson(const nlohmann::ordered_json &json)
{
    using Type = nlohmann::ordered_json::value_t;
    switch (json.type()) {
    case Type::null: return Value();
    case Type::boolean: return Value(json.get<bool>());
    case Type::number_integer: return Value(qint64(json.get<std::int64_t>()));
    case Type::number_unsigned: {
        const auto u = json.get<std::uint64_t>();
        if (u <= std::uint64_t(std::numeric_limits<qint64>::max()))
            return Value(qint64(u));
        return Value(BigInteger{QString::number(u)});
    }
    case Type::number_float: return Value(json.get<double>());
    case Type::string: return Value(qtext(json));
    case Type::array: {
        const bool texts = std::all_of(json.begin(), json.end(), [](const auto &e) { return e.is_string(); });
        if (texts) {
            QStringList list;
            list.reserve(qsizetype(json.size()));
            for (const auto &e : json)
                list.append(qtext(e));
            return Value(list);
        }
        ValueList list;
        list.reserve(qsizetype(json.size()));
        for (const auto &e : json)
            list.append(fromJson(e));
        return Value(list);
    }
    case Type::object: {
        if (json.size() == 1 && json.contains("$bytes") && json["$bytes"].is_string())
            return Value(QByteArray::fromBase64(QByteArray::fromStdString(json["$bytes"].get<std::string>())));
        if (json.size() == 1 && json.contains("$date") && json["$date"].is_string()) {
            const QDateTime date = QDateTime::fromString(qtext(json["$date"]), Qt::ISODateWithMs);
            if (date.isValid())
                return Value(date);
        }
        ValueMap map;
        map.reserve(qsizetype(json.size()));
        for (const auto &[key, element] : json.items())
            map.insert(QString::fromStdString(key), fromJson(element));
        return Value(map);
    }
    default: return Value();
    }
}

} // namespace tavro::tool

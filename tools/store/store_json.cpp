#include "tools/store/store_json.h"

#include <QLocale>

#include <nlohmann/json.hpp>

#include <cmath>

namespace tavro::tool {

namespace {

void appendString(std::string &out, const QString &text)
{
    out += nlohmann::json(text.toStdString()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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

} // namespace tavro::tool

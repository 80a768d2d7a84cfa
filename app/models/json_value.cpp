/*
 * Converts nlohmann ordered JSON into store Values and reads typed members out of JSON objects.
 * valueFromJson dispatches on the JSON kind and recurses through listFromJson and mapFromJson.
 * Only the Typed form treats string-only arrays as text lists and the tagged objects as bytes,
 * dates or references, and any tag that does not fit is read as a plain map. JsonFieldReader wraps
 * one object, routes every accessor through member() and sends wrong kinds to fail(), which keeps
 * only the first Error for the caller to check after all reads.
 */
#include "models/json_value.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace tavro {

namespace {

QString textOf(const Json &json)
{
    return QString::fromStdString(json.get_ref<const std::string &>());
}

// The one member of an object such as {"$bytes": ...} when it is a string; null otherwise.
const Json *tagged(const Json &object, const char *tag)
{
    // Exactly one member is required, so {"$bytes": "...", "x": 1} stays an ordinary map.
    if (object.size() != 1)
        return nullptr;
    const auto it = object.find(tag);
    return it != object.end() && it->is_string() ? &*it : nullptr;
}

Value listFromJson(const Json &array, JsonValueForm form)
{
    // An empty array passes all_of, so in Typed form [] becomes an empty text list rather than an
    // empty mixed list.
    const bool texts = std::all_of(array.begin(), array.end(), [](const Json &e) { return e.is_string(); });
    if (form == JsonValueForm::Typed && texts) {
        QStringList list;
        list.reserve(qsizetype(array.size()));
        for (const Json &element : array)
            list.append(textOf(element));
        return list;
    }
    ValueList list;
    list.reserve(qsizetype(array.size()));
    for (const Json &element : array)
        list.append(valueFromJson(element, form));
    return list;
}

// {"$references": {"store": NAME, "keys": [...]}}, as tavro-store prints a list of record
// references, is what the program reads from one: a list of maps {"store", "key"}. Null for any
// other object.
std::optional<Value> referencesFromJson(const Json &object)
{
    if (object.size() != 1 || !object.contains("$references"))
        return std::nullopt;
    const Json &references = object["$references"];
    if (!references.is_object() || references.size() != 2 || !references.contains("store")
        || !references["store"].is_string() || !references.contains("keys") || !references["keys"].is_array())
        return std::nullopt;
    const QString store = textOf(references["store"]);
    ValueList list;
    list.reserve(qsizetype(references["keys"].size()));
    for (const Json &key : references["keys"]) {
        // Any key that is neither a string nor an unsigned number rejects the whole object, which
        // is then read as a plain map.
        if (!key.is_string() && !key.is_number_unsigned())
            return std::nullopt;
        // Keys are converted in the Plain form: a string stays text, and an unsigned number
        // becomes an integer, or a big integer above the qint64 range.
        list.append(ValueMap{{u"store"_s, store}, {u"key"_s, valueFromJson(key)}});
    }
    return Value(list);
}

Value mapFromJson(const Json &object, JsonValueForm form)
{
    if (form == JsonValueForm::Typed) {
        if (const Json *bytes = tagged(object, "$bytes"))
            return QByteArray::fromBase64(QByteArray::fromStdString(bytes->get_ref<const std::string &>()));
        if (const Json *date = tagged(object, "$date")) {
            // An unparsable date does not fail the read: the object falls through to the reference
            // check and then becomes a map holding the string.
            const QDateTime parsed = QDateTime::fromString(textOf(*date), Qt::ISODateWithMs);
            if (parsed.isValid())
                return parsed;
        }
        if (auto references = referencesFromJson(object))
            return *references;
    }
    ValueMap map;
    map.reserve(qsizetype(object.size()));
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(QString::fromStdString(it.key()), valueFromJson(it.value(), form));
    return map;
}

} // namespace

Value valueFromJson(const Json &json, JsonValueForm form)
{
    switch (json.type()) {
    case Json::value_t::boolean:
        return json.get<bool>();
    case Json::value_t::number_integer:
        return qint64(json.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
        const auto n = json.get<std::uint64_t>();
        // Unsigned values up to 9223372036854775807 stay qint64, while 18446744073709551615 is
        // kept as the decimal text of a BigInteger.
        if (n <= std::uint64_t(std::numeric_limits<qint64>::max()))
            return qint64(n);
        return BigInteger{QString::number(n)};
    }
    case Json::value_t::number_float:
        return json.get<double>();
    case Json::value_t::string:
        return textOf(json);
    case Json::value_t::array:
        return listFromJson(json, form);
    case Json::value_t::object:
        return mapFromJson(json, form);
    default:
        return Value();
    }
}

QString jsonTextForm(const Json &json)
{
    if (json.is_string())
        return QString::fromStdString(json.get_ref<const std::string &>());
    // Non-strings are dumped with no indentation, and invalid UTF-8 is replaced instead of
    // throwing, so 1.5 gives "1.5".
    return QString::fromStdString(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

JsonFieldReader::JsonFieldReader(const Json &object, QString what) : m_object(object), m_what(std::move(what)) {}

const Json *JsonFieldReader::member(const char *key) const
{
    if (!m_object.is_object())
        return nullptr;
    const auto it = m_object.find(key);
    // A null member counts as absent, so every accessor gives its fallback for it and records no
    // failure.
    if (it == m_object.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<QString> JsonFieldReader::optionalText(const char *key)
{
    const Json *value = member(key);
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return QString::fromStdString(value->get_ref<const std::string &>());
    fail(key, u"a text"_s);
    return std::nullopt;
}

QString JsonFieldReader::text(const char *key, const QString &fallback)
{
    return optionalText(key).value_or(fallback);
}

qint64 JsonFieldReader::integer(const char *key, qint64 fallback)
{
    const Json *value = member(key);
    if (!value)
        return fallback;
    if (value->is_number_integer()) {
        // An unsigned value above the qint64 maximum cannot fit the signed result, so it is
        // reported and the fallback is returned.
        if (value->is_number_unsigned() && value->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max())) {
            fail(key, u"an integer of at most 64 bits"_s);
            return fallback;
        }
        return qint64(value->get<std::int64_t>());
    }
    fail(key, u"an integer"_s);
    return fallback;
}

const Json *JsonFieldReader::object(const char *key)
{
    const Json *value = member(key);
    if (value && !value->is_object()) {
        fail(key, u"an object"_s);
        return nullptr;
    }
    return value;
}

const Json *JsonFieldReader::array(const char *key)
{
    const Json *value = member(key);
    if (value && !value->is_array()) {
        fail(key, u"an array"_s);
        return nullptr;
    }
    return value;
}

void JsonFieldReader::fail(const char *key, const QString &expected)
{
    // Only the first failure is kept, so the message names the earliest wrong field that was read.
    if (!m_error)
        m_error = Error{u"The field \"%1\" of the %2 is not %3."_s.arg(QString::fromUtf8(key), m_what, expected)};
}

} // namespace tavro

#pragma once

#include "core/result.h"
#include "store/value.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace tavro {

/// JSON with members kept in the order they were written or received.
using Json = nlohmann::ordered_json;

/// Which store values JSON stands for, beyond what every form shares.
enum class JsonValueForm {
    /// JSON as received (backend replies): every array is a mixed list, every object a map.
    Plain,
    /// JSON as tavro-store prints and takes values: an array of only strings is a list of texts,
    /// the objects {"$bytes": base64} and {"$date": ISO-8601} are a byte string and a date, and
    /// {"$references": {"store": NAME, "keys": [...]}} a list of maps {"store": NAME, "key": KEY}.
    Typed,
};

/// A JSON value as a store value: integers stay integers (beyond 64 bits: big integers), reals
/// stay reals, arrays become lists and objects maps in member order.
Value valueFromJson(const Json &json, JsonValueForm form = JsonValueForm::Plain);

/// A JSON value in its text form: a string as it is, anything else as compact JSON text
/// (a number as its digits).
QString jsonTextForm(const Json &json);

/// Reads members of a JSON object by kind. An absent or null member gives the fallback; a member
/// of another kind also gives the fallback and records a failure naming it (the first one wins).
class JsonFieldReader {
public:
    /// `what` names the object in failure messages, e.g. "document reply".
    JsonFieldReader(const Json &object, QString what);

    std::optional<QString> optionalText(const char *key);
    QString text(const char *key, const QString &fallback = {});
    qint64 integer(const char *key, qint64 fallback = 0);
    /// The member when it is an object; null when absent or null.
    const Json *object(const char *key);
    /// The member when it is an array; null when absent or null.
    const Json *array(const char *key);

    void fail(const char *key, const QString &expected);
    std::optional<Error> error() const { return m_error; }

private:
    const Json *member(const char *key) const;

    const Json &m_object;
    QString m_what;
    std::optional<Error> m_error;
};

} // namespace tavro

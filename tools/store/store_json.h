#pragma once

// JSON forms of store values for tavro-store. Integers print without a fraction and reals always
// with one (or an exponent), so 18 and 18.0 stay apart; maps keep their entry order.

#include "store.h"
#include "value.h"

#include <nlohmann/json.hpp>

#include <string>

namespace tavro::tool {

/// One line of JSON for a value: byte strings as {"$bytes": base64}, dates as {"$date": ISO-8601}.
std::string toJson(const Value &value);
/// A key as JSON: a text key as a string, an integer key as a number.
std::string toJson(const StoreKey &key);

/// The value a JSON document stands for: integers stay integers, numbers with a fraction or an
/// exponent become reals, arrays of only strings become lists of texts, objects maps in order.
Value fromJson(const nlohmann::ordered_json &json);

} // namespace tavro::tool

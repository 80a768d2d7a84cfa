#pragma once

// JSON forms of store values for tavro-store. Integers print without a fraction and reals always
// with one (or an exponent), so 18 and 18.0 stay apart; maps keep their entry order. The way back,
// from JSON to a value, is valueFromJson with JsonValueForm::Typed (json_value.h).

#include "store/store.h"
#include "store/value.h"

#include <string>

namespace tavro::tool {

/// One line of JSON for a value: byte strings as {"$bytes": base64}, dates as {"$date": ISO-8601}.
std::string toJson(const Value &value);
/// A key as JSON: a text key as a string, an integer key as a number.
std::string toJson(const StoreKey &key);

} // namespace tavro::tool

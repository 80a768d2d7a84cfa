#pragma once

// JSON forms of store values for tavro-store. Integers print without a fraction and reals always
// with one (or an exponent), so 18 and 18.0 stay apart; maps keep their entry order. The way back,
// from JSON to a value, is valueFromJson with JsonValueForm::Typed (json_value.h).

#include "store/store.h"

#include <QByteArrayView>

#include <ostream>
#include <string>

namespace tavro::tool {

/// Prints one encoded value (its tag and payload, as the codec checked it) as one line of JSON,
/// straight from its bytes: nothing is built beyond the element being printed, so printing costs
/// a few times the value's encoded size whatever it holds. Byte strings print as
/// {"$bytes": base64}, dates as {"$date": ISO-8601}, and a list of record references as
/// {"$references": {"store": NAME, "keys": [...]}}, the store named once (the program reads it as a
/// list of maps {"store", "key"}). False, with what was printed so far, when the bytes are no value.
bool printJson(std::ostream &out, QByteArrayView encoded);
/// A key as JSON: a text key as a string, an integer key as a number.
std::string toJson(const StoreKey &key);

} // namespace tavro::tool

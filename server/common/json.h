#pragma once
// The one JSON type of the server: members keep the order they were written in, so replies read
// as the API documents them.

#include <nlohmann/json.hpp>

namespace tavro::server {

using Json = nlohmann::ordered_json;

} // namespace tavro::server

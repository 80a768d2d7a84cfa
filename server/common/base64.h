#pragma once
// Base64 of RFC 4648 (standard alphabet, padding required).

#include <optional>
#include <string>
#include <string_view>

namespace tavro::server {

/// Decodes strictly: only the standard alphabet, length a multiple of four, padding only at the
/// end and unused bits zero. Whitespace is not accepted. Returns nothing on any violation.
std::optional<std::string> decodeBase64(std::string_view text);

std::string encodeBase64(std::string_view bytes);

/// Length of the decoded form of a well-formed text of `encodedLength` characters (upper bound).
inline std::size_t decodedLengthBound(std::size_t encodedLength) { return encodedLength / 4 * 3; }

} // namespace tavro::server

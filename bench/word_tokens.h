#pragma once

// The word a benchmark looks up for a token of prose, cleaned as the reader cleans a tapped word.

#include "common/utf8_text.h"

#include <string>
#include <string_view>

namespace tavro::bench {

/// `token` without the punctuation at its ends ("«Y" -> "Y", "l'air," -> "l'air"); empty when it
/// holds no letter (numbers, dashes).
inline std::string cleanToken(std::string_view token)
{
    using namespace tavro::server;
    std::size_t first = std::string_view::npos, end = 0;
    bool letter = false;
    for (std::size_t pos = 0; pos < token.size();) {
        const std::size_t start = pos;
        const char32_t cp = nextCodePoint(token, pos);
        if (!isLetterOrDigit(cp))
            continue;
        letter = letter || !(cp >= '0' && cp <= '9');
        if (first == std::string_view::npos)
            first = start;
        end = pos;
    }
    return letter ? std::string(token.substr(first, end - first)) : std::string();
}

} // namespace tavro::bench

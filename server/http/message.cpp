/*
 * Looks up header fields by name without regard to ASCII case, keeping their order and duplicates.
 */
#include "http/message.h"

#include <algorithm>

namespace tavro::server {

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // Only A–Z are folded; every other byte must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string_view headerValue(const HeaderFields &fields, std::string_view name)
{
    // The first match wins; headerCount tells whether a name occurs more than once.
    for (const auto &[fieldName, value] : fields) {
        if (equalIgnoringAsciiCase(fieldName, name))
            return value;
    }
    // An absent field and an empty one both give an empty view.
    return {};
}

std::size_t headerCount(const HeaderFields &fields, std::string_view name)
{
    return static_cast<std::size_t>(std::count_if(fields.begin(), fields.end(), [&](const auto &field) {
        return equalIgnoringAsciiCase(field.first, name);
    }));
}

} // namespace tavro::server

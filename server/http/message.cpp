#include "http/message.h"

#include <algorithm>

namespace tavro::server {

namespace {

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

std::string_view headerValue(const HeaderFields &fields, std::string_view name)
{
    for (const auto &[fieldName, value] : fields) {
        if (equalIgnoringAsciiCase(fieldName, name))
            return value;
    }
    return {};
}

} // namespace tavro::server

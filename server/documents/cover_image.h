#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavro::server {

/// A book's cover image (JPEG or PNG) as a cover of the size PDF covers are drawn at: a PNG 600
/// pixels high, at most 1,200 wide, the picture's proportions kept. Nothing for another format,
/// a damaged image or one of more than 50 million pixels: a book without a cover still reads.
std::optional<std::string> coverFromImage(std::string_view bytes);

} // namespace tavro::server

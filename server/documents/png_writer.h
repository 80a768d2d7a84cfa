#pragma once

#include <cstdint>
#include <string>

namespace tavro::server {

/// Encodes 8-bit RGB rows (3 bytes a pixel, `stride` bytes a row) as a PNG file.
std::string encodePng(const std::uint8_t *rgb, int width, int height, int stride);

} // namespace tavro::server

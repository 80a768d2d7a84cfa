#include "documents/png_writer.h"

#include <zlib.h>

#include <stdexcept>
#include <vector>

namespace tavro::server {

namespace {

void appendBigEndian(std::string &out, std::uint32_t v)
{
    out += static_cast<char>(v >> 24);
    out += static_cast<char>((v >> 16) & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
}

void appendChunk(std::string &out, const char type[4], const std::string &data)
{
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.append(type, 4);
    out += data;
    // The CRC covers the chunk type and its data, not the length.
    const auto *crcStart = reinterpret_cast<const Bytef *>(out.data() + typeAt);
    appendBigEndian(out, static_cast<std::uint32_t>(crc32(0, crcStart, static_cast<uInt>(4 + data.size()))));
}

} // namespace

std::string encodePng(const std::uint8_t *rgb, int width, int height, int stride)
{
    // Every row starts with filter type 0 (none) and zlib runs at its fastest level: the cover is
    // made once per import, and a few kilobytes more matter less than the time.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> raw;
    raw.reserve((rowBytes + 1) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        const std::uint8_t *row = rgb + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        raw.insert(raw.end(), row, row + rowBytes);
    }
    uLongf compressedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string compressed(compressedSize, '\0');
    if (compress2(reinterpret_cast<Bytef *>(compressed.data()), &compressedSize, raw.data(),
                  static_cast<uLong>(raw.size()), Z_BEST_SPEED) != Z_OK)
        throw std::runtime_error("PNG compression failed");
    compressed.resize(compressedSize);

    std::string header;
    appendBigEndian(header, static_cast<std::uint32_t>(width));
    appendBigEndian(header, static_cast<std::uint32_t>(height));
    header += '\x08'; // bit depth
    header += '\x02'; // colour type RGB
    header.append(3, '\0'); // compression, filter, interlace

    std::string png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", std::string());
    return png;
}

} // namespace tavro::server

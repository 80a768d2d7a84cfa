/*
 * Turns an uploaded cover picture into the PNG drawn as a book's cover. coverFromImage picks a
 * decoder by the leading signature bytes, libjpeg or libpng's simplified API, and either yields a
 * packed 8-bit RGB image or nothing. The image is then scaled with a box filter, and its pixels
 * are handed to encodePng. A decoding failure becomes an empty result.
 */
#include "documents/cover_image.h"

#include "documents/png_writer.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <memory>
#include <vector>

namespace tavro::server {

namespace {

constexpr int coverHeight = 600;
constexpr int coverMaxWidth = 1200;
// At 3 bytes a pixel this caps a decoded picture at 150 MB.
constexpr std::uint64_t maxPixels = 50'000'000;

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; ///< 3 bytes a pixel, rows without padding
};

bool acceptableSize(std::uint64_t width, std::uint64_t height)
{
    // The product is taken in 64 bits, so header dimensions cannot wrap before the comparison.
    return width > 0 && height > 0 && width * height <= maxPixels;
}

struct JpegErrors {
    // Comes first, so the pointer libjpeg holds in info.err, which points at it, can be cast back
    // to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void leaveJpeg(j_common_ptr info)
{
    // Jumps with 1, so setjmp in decodeJpeg returns non-zero and takes the failure path.
    std::longjmp(reinterpret_cast<JpegErrors *>(info->err)->jump, 1);
}

// Keeps libjpeg's warnings and error texts from being written to stderr.
void ignoreJpegMessage(j_common_ptr) {}

// libjpeg reports errors by calling back, and a callback that returns is not allowed: it jumps
// back here. Nothing with a destructor is made between setjmp and the jump but through `image`,
// which lives on the heap.
std::optional<RgbImage> decodeJpeg(std::string_view bytes)
{
    const auto image = std::make_unique<RgbImage>();
    jpeg_decompress_struct info {};
    JpegErrors errors {};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = leaveJpeg;
    errors.manager.output_message = ignoreJpegMessage;
    // Any libjpeg error from here on, in header reading, decompression or scanlines, lands here.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    // The size check comes before any pixel memory is allocated.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !acceptableSize(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    // Asks libjpeg for three-component RGB output, whatever colour space the file stores.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image->width = static_cast<int>(info.output_width);
    image->height = static_cast<int>(info.output_height);
    image->pixels.resize(static_cast<std::size_t>(image->width) * image->height * 3);
    while (info.output_scanline < info.output_height) {
        // Scanlines are read one at a time, straight into their row of the packed buffer.
        JSAMPROW row = image->pixels.data() + static_cast<std::size_t>(info.output_scanline) * image->width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // Moves the pixels out of the heap object, which is freed on return.
    return std::move(*image);
}

std::optional<RgbImage> decodePng(std::string_view bytes)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        return std::nullopt;
    if (!acceptableSize(png.width, png.height)) {
        png_image_free(&png);
        return std::nullopt;
    }
    png.format = PNG_FORMAT_RGB;
    RgbImage image{static_cast<int>(png.width), static_cast<int>(png.height), {}};
    // The buffer is sized for the RGB format set above; stride 0 in the finishing read means
    // tightly packed rows, matching RgbImage.
    image.pixels.resize(PNG_IMAGE_SIZE(png));
    const png_color white{255, 255, 255}; // what a transparent cover shows through on a card
    // Alpha is blended onto the white background during this read, so the result has no alpha
    // channel.
    if (!png_image_finish_read(&png, &white, image.pixels.data(), 0, nullptr))
        return std::nullopt;
    return image;
}

/// Each cover pixel the average of the picture's pixels it covers (the nearest one when enlarging).
std::vector<std::uint8_t> resized(const RgbImage &image, int width, int height)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 3);
    // Maps a target index to a source index by integer proportion, in 64 bits so i * source cannot
    // overflow.
    const auto from = [](int i, int target, int source) { return static_cast<int>(static_cast<std::int64_t>(i) * source / target); };
    for (int y = 0; y < height; ++y) {
        // Shrinking 4000 rows to 600, row 0 spans source rows 0 up to 6. Enlarging 100 rows to
        // 600, from gives 0 for both row 0 and row 1, and max widens that to one row, the nearest.
        const int top = from(y, height, image.height), bottom = std::max(top + 1, from(y + 1, height, image.height));
        for (int x = 0; x < width; ++x) {
            const int left = from(x, width, image.width), right = std::max(left + 1, from(x + 1, width, image.width));
            std::uint64_t sum[3] = {0, 0, 0};
            for (int sy = top; sy < bottom; ++sy)
                for (int sx = left; sx < right; ++sx)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += image.pixels[(static_cast<std::size_t>(sy) * image.width + sx) * 3 + c];
            // Never zero: each span covers at least one source row and one column.
            const auto count = static_cast<std::uint64_t>(bottom - top) * (right - left);
            for (int c = 0; c < 3; ++c)
                out[(static_cast<std::size_t>(y) * width + x) * 3 + c] = static_cast<std::uint8_t>(sum[c] / count);
        }
    }
    return out;
}

} // namespace

std::optional<std::string> coverFromImage(std::string_view bytes)
{
    std::optional<RgbImage> image;
    if (bytes.starts_with("\xFF\xD8\xFF"))
        image = decodeJpeg(bytes);
    else if (bytes.starts_with("\x89PNG\r\n\x1A\n"))
        image = decodePng(bytes);
    if (!image)
        return std::nullopt;
    // The smaller ratio wins: 3000×4000 gives min(0.15, 0.4), a 450×600 cover; 6000×1000 gives
    // min(0.6, 0.2), 1200×200.
    const double scale = std::min(double(coverHeight) / image->height, double(coverMaxWidth) / image->width);
    // Rounded to nearest and kept at least 1, so a very thin picture still yields a cover one
    // pixel wide.
    const int width = std::max(1, static_cast<int>(image->width * scale + 0.5));
    const int height = std::max(1, static_cast<int>(image->height * scale + 0.5));
    const std::vector<std::uint8_t> rgb = resized(*image, width, height);
    // Rows are packed, so the stride is three bytes a pixel.
    return encodePng(rgb.data(), width, height, width * 3);
}

} // namespace tavro::server

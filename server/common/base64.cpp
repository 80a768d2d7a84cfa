/*
 * Converts between bytes and standard base64 text with the alphabet below and '=' padding.
 * Decoding works through a 256-entry lookup table built at compile time and is strict: the length
 * must be a multiple of 4, '=' may appear only as the last one or two characters, and unused bits
 * must be zero, so each byte string has exactly one accepted text. Encoding always pads to a
 * multiple of four characters, so its output decodes back to the same bytes.
 */
#include "common/base64.h"

#include <array>
#include <cstdint>

namespace tavro::server {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps each byte to its 6-bit value, or to -1 for any character outside the alphabet, '='
// included.
constexpr std::array<std::int8_t, 256> decodeTable()
{
    std::array<std::int8_t, 256> table{};
    for (auto &v : table)
        v = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto table = decodeTable();

} // namespace

std::optional<std::string> decodeBase64(std::string_view text)
{
    // Any length that is not a multiple of 4 is rejected; an empty text decodes to an empty
    // string.
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    // A nonempty text here has at least four characters, so text[size - 2] exists; "QQ==" gives
    // padding 2 and "QUI=" gives padding 1.
    if (!text.empty() && text.back() == '=')
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::uint32_t quad = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            // '=' is skipped only in the last quad's final `padding` places; anywhere else its
            // table entry is -1, so "QQ=A" fails.
            if (c == '=' && last && j >= 4 - padding) {
                // A padding place still shifts in six zero bits, keeping the quad at 24 bits.
                quad <<= 6;
                continue;
            }
            const std::int8_t v = table[static_cast<unsigned char>(c)];
            if (v < 0)
                return std::nullopt;
            quad = (quad << 6) | static_cast<std::uint32_t>(v);
        }
        const char bytes[3] = {static_cast<char>(quad >> 16), static_cast<char>((quad >> 8) & 0xFF),
                               static_cast<char>(quad & 0xFF)};
        if (last && padding > 0) {
            // Bits below the last kept byte must be zero, or two texts would decode alike.
            if ((padding == 1 && (quad & 0xFF) != 0) || (padding == 2 && (quad & 0xFFFF) != 0))
                return std::nullopt;
            out.append(bytes, 3 - padding);
        } else {
            out.append(bytes, 3);
        }
    }
    return out;
}

std::string encodeBase64(std::string_view bytes)
{
    std::string out;
    // The exact output size: 4 input bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Whole 3-byte groups, each becoming four characters.
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16)
                              | (static_cast<unsigned char>(bytes[i + 1]) << 8)
                              | static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // One leftover byte becomes two characters plus "==", and two leftover bytes become three
    // characters plus "="; e.g. the single byte 0x41 gives "QQ==".
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

} // namespace tavro::server

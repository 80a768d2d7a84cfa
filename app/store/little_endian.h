#pragma once

// Fixed-width little-endian numbers as the store file holds them. The one home of this coding:
// the codec, the encoder, the tools and the tests all read and write numbers through it.

#include <QByteArray>

#include <cstdint>
#include <cstring>

namespace tavro::le {

inline std::uint32_t readU32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 | std::uint32_t(u[3]) << 24;
}

inline double readF64(const char *p)
{
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | static_cast<unsigned char>(p[i]);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

inline void putU32(char *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

inline void appendU8(QByteArray &out, std::uint8_t v)
{
    out.append(char(v));
}

inline void appendU32(QByteArray &out, std::uint32_t v)
{
    char b[4];
    putU32(b, v);
    out.append(b, 4);
}

inline void appendF64(QByteArray &out, double d)
{
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = char((bits >> (8 * i)) & 0xFF);
    out.append(b, 8);
}

/// The four bytes of v, for building file contents by hand.
inline QByteArray u32Bytes(std::uint32_t v)
{
    QByteArray out;
    appendU32(out, v);
    return out;
}

/// The eight bytes of d as binary64.
inline QByteArray f64Bytes(double d)
{
    QByteArray out;
    appendF64(out, d);
    return out;
}

} // namespace tavro::le

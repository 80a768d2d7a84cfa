#include "store/crc32.h"

#include <array>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TAVRO_CRC_CLMUL 1
#endif

namespace tavro::codec {

namespace {

// Eight 256-entry tables: table 0 is the usual byte-at-a-time table; the others let the portable
// loop consume eight bytes per step.
constexpr std::array<std::array<std::uint32_t, 256>, 8> makeTables()
{
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (std::size_t i = 0; i < 256; ++i)
        for (std::size_t s = 1; s < 8; ++s)
            t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    return t;
}
constexpr auto kTables = makeTables();
static_assert(kTables[0][1] == 0x77073096u, "CRC-32 table of ISO-HDLC");

// These work on the running register (before the final XOR).
std::uint32_t bytewise(std::uint32_t c, const unsigned char *p, std::size_t n)
{
    while (n-- > 0)
        c = kTables[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c;
}

std::uint32_t sliced(std::uint32_t c, const unsigned char *p, std::size_t n)
{
    const auto &t = kTables;
    while (n >= 8) {
        const std::uint32_t lo = c ^ (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
                                      | std::uint32_t(p[3]) << 24);
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][p[4]]
            ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        p += 8;
        n -= 8;
    }
    return bytewise(c, p, n);
}

#ifdef TAVRO_CRC_CLMUL
// Folding with carry-less multiplication and a Barrett reduction, after Gopal et al., "Fast CRC
// Computation for Generic Polynomials Using PCLMULQDQ" (Intel, 2009), with the constants of the
// reflected polynomial 0xEDB88320. n is at least 64 and a multiple of 16.
#define TAVRO_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

TAVRO_CLMUL_TARGET inline __m128i load(const unsigned char *q)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
}

// x times the two folding constants in k, plus next.
TAVRO_CLMUL_TARGET inline __m128i fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

TAVRO_CLMUL_TARGET std::uint32_t folded(std::uint32_t crc, const unsigned char *p, std::size_t n)
{
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);

    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(crc)));
    __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
    p += 64;
    n -= 64;
    while (n >= 64) {
        x1 = fold(x1, k1k2, load(p));
        x2 = fold(x2, k1k2, load(p + 16));
        x3 = fold(x3, k1k2, load(p + 32));
        x4 = fold(x4, k1k2, load(p + 48));
        p += 64;
        n -= 64;
    }
    x1 = fold(x1, k3k4, x2);
    x1 = fold(x1, k3k4, x3);
    x1 = fold(x1, k3k4, x4);
    while (n >= 16) {
        x1 = fold(x1, k3k4, load(p));
        p += 16;
        n -= 16;
    }

    // 128 bits to 64, then to 32 by Barrett reduction.
    const __m128i mask32 = _mm_setr_epi32(~0, 0, ~0, 0);
    __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), k5, 0x00), _mm_srli_si128(x, 4));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
    return std::uint32_t(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

bool hasClmul()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
#endif

} // namespace

std::uint32_t crc32(QByteArrayView data)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    std::size_t n = std::size_t(data.size());
    std::uint32_t c = 0xFFFFFFFFu;
#ifdef TAVRO_CRC_CLMUL
    if (n >= 64 && hasClmul()) {
        const std::size_t bulk = n & ~std::size_t(15);
        c = folded(c, p, bulk);
        p += bulk;
        n -= bulk;
    }
#endif
    return sliced(c, p, n) ^ 0xFFFFFFFFu;
}

std::uint32_t crc32Reference(QByteArrayView data)
{
    return bytewise(0xFFFFFFFFu, reinterpret_cast<const unsigned char *>(data.data()), std::size_t(data.size()))
        ^ 0xFFFFFFFFu;
}

} // namespace tavro::codec

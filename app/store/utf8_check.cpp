#include "utf8_check.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tavro::codec {

namespace {

// Advances p past the ASCII bytes at its start: 32 bytes at a time with SSE2, then 8 at a time.
const unsigned char *skipAscii(const unsigned char *p, const unsigned char *end)
{
#ifdef __SSE2__
    while (end - p >= 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
        if (_mm_movemask_epi8(_mm_or_si128(a, b)) != 0)
            break;
        p += 32;
    }
#endif
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if (w & 0x8080808080808080ull)
            break;
        p += 8;
    }
    return p;
}

// The length of the sequence a lead byte starts (1 to 4), or 0 for a byte that starts none.
int sequenceLength(unsigned c)
{
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return 2;
    if (c >= 0xE0 && c <= 0xEF)
        return 3;
    if (c >= 0xF0 && c <= 0xF4)
        return 4;
    return 0;
}

// The second byte decides overlong forms, surrogates and code points past U+10FFFF.
bool secondByteAllowed(unsigned lead, unsigned second)
{
    switch (lead) {
    case 0xE0: return second >= 0xA0;
    case 0xED: return second <= 0x9F;
    case 0xF0: return second >= 0x90;
    case 0xF4: return second <= 0x8F;
    default: return true;
    }
}

} // namespace

bool isValidUtf8Scan(const char *data, qsizetype size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const auto *end = p + size;
    while (p < end) {
        p = skipAscii(p, end);
        if (p == end)
            break;
        const int n = sequenceLength(*p);
        if (n == 0 || end - p < n)
            return false;
        for (int i = 1; i < n; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
        }
        if (n > 1 && !secondByteAllowed(p[0], p[1]))
            return false;
        p += n;
    }
    return true;
}

} // namespace tavro::codec

#include "store/utf8_check.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TAVRO_UTF8_AVX2 1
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

#ifdef TAVRO_UTF8_AVX2
// Checking 32 bytes at a time with table lookups, after Keiser and Lemire, "Validating UTF-8 in
// less than one instruction per byte" (2021). Every error of a pair of bytes is a bit in three
// 16-entry tables indexed by the high and low half of the first byte and the high half of the
// second; a byte is wrong when the three agree on a bit. Third and fourth bytes of a sequence are
// the only continuation bytes that may follow a continuation byte, which the lengths check.
#define TAVRO_AVX2_TARGET __attribute__((target("avx2")))

constexpr std::uint8_t kTooShort = 1 << 0;   // a lead byte followed by a lead byte or ASCII
constexpr std::uint8_t kTooLong = 1 << 1;    // ASCII followed by a continuation byte
constexpr std::uint8_t kOverlong3 = 1 << 2;  // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;   // F4 90..BF, F5.. 90..BF
constexpr std::uint8_t kSurrogate = 1 << 4;  // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;  // C0 and C1 as lead bytes
constexpr std::uint8_t kTooLarge1000 = 1 << 6; // F5.. 80..8F
constexpr std::uint8_t kOverlong4 = 1 << 6;  // F0 80..8F
constexpr std::uint8_t kTwoConts = 1 << 7;   // a continuation byte after a continuation byte
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

TAVRO_AVX2_TARGET inline __m256i table(const std::uint8_t (&t)[16])
{
    const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t));
    return _mm256_broadcastsi128_si256(half);
}

TAVRO_AVX2_TARGET inline __m256i highNibbles(__m256i v)
{
    return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
}

// The bytes of input shifted by n, with the last n of previous in front.
template<int N>
TAVRO_AVX2_TARGET inline __m256i before(__m256i input, __m256i previous)
{
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - N);
}

struct Avx2Checker {
    __m256i error;
    __m256i previous;
    __m256i previousIncomplete;

    TAVRO_AVX2_TARGET void block(__m256i input)
    {
        if (_mm256_movemask_epi8(input) == 0) {
            error = _mm256_or_si256(error, previousIncomplete);
            previous = input;
            return;
        }
        static constexpr std::uint8_t firstHigh[16] = {
            kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
            kTwoConts, kTwoConts, kTwoConts, kTwoConts,
            kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
            kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
        static constexpr std::uint8_t firstLow[16] = {
            kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
            kCarry | kTooLarge, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000 | kSurrogate, kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000};
        static constexpr std::uint8_t secondHigh[16] = {
            kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
            kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
            kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
            kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
            kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
            kTooShort, kTooShort, kTooShort, kTooShort};

        const __m256i prev1 = before<1>(input, previous);
        const __m256i special = _mm256_and_si256(
            _mm256_and_si256(_mm256_shuffle_epi8(table(firstHigh), highNibbles(prev1)),
                             _mm256_shuffle_epi8(table(firstLow), _mm256_and_si256(prev1, _mm256_set1_epi8(0x0F)))),
            _mm256_shuffle_epi8(table(secondHigh), highNibbles(input)));
        // Where a third (after E0..) or fourth (after F0..) byte must stand: only there may two
        // continuation bytes meet, and there they must.
        const __m256i third = _mm256_subs_epu8(before<2>(input, previous), _mm256_set1_epi8(char(0xE0 - 0x80)));
        const __m256i fourth = _mm256_subs_epu8(before<3>(input, previous), _mm256_set1_epi8(char(0xF0 - 0x80)));
        const __m256i must = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(char(0x80)));
        error = _mm256_or_si256(error, _mm256_xor_si256(must, special));
        // A sequence begun in the last three bytes needs the next block.
        const __m256i lastLeads = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                   -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, char(0xF0 - 1),
                                                   char(0xE0 - 1), char(0xC0 - 1));
        previousIncomplete = _mm256_subs_epu8(input, lastLeads);
        previous = input;
    }

    TAVRO_AVX2_TARGET bool finish() const
    {
        return _mm256_testz_si256(_mm256_or_si256(error, previousIncomplete), _mm256_set1_epi8(-1));
    }
};

TAVRO_AVX2_TARGET bool isValidUtf8Avx2(const unsigned char *p, std::size_t n)
{
    Avx2Checker checker{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        checker.block(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i)));
        // Stopping early costs a test per block; a wrong byte is rare, so every 32 blocks.
        if ((i & 1023) == 0 && !_mm256_testz_si256(checker.error, checker.error))
            return false;
    }
    if (i < n) {
        // The rest, padded with ASCII: a sequence cut short by the end then meets a byte that
        // cannot continue it.
        alignas(32) unsigned char last[32] = {};
        std::memcpy(last, p + i, n - i);
        checker.block(_mm256_load_si256(reinterpret_cast<const __m256i *>(last)));
    }
    return checker.finish();
}

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

} // namespace

bool isValidUtf8Scan(const char *data, qsizetype size)
{
#ifdef TAVRO_UTF8_AVX2
    if (size >= 32 && hasAvx2())
        return isValidUtf8Avx2(reinterpret_cast<const unsigned char *>(data), std::size_t(size));
#endif
    return isValidUtf8Bytewise(data, size);
}

bool isValidUtf8Bytewise(const char *data, qsizetype size)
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

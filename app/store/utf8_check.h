#pragma once

// Whether bytes are well-formed UTF-8: no overlong forms, no UTF-16 surrogates, nothing past
// U+10FFFF, no sequence cut short. Opening a store checks every text with it.

#include <QtGlobal>

namespace tavro::codec {

/// The general check: 32 bytes at a time where the processor has AVX2, else isValidUtf8Bytewise.
bool isValidUtf8Scan(const char *data, qsizetype size);

/// The check sequence by sequence, runs of ASCII skipped many bytes at a time; works everywhere.
bool isValidUtf8Bytewise(const char *data, qsizetype size);

/// Most texts of a record are short and pure ASCII: one pass that the compiler vectorises,
/// and the general check only when that pass finds a byte above 0x7F.
inline bool isValidUtf8(const char *data, qsizetype size)
{
    if (size <= 64) {
        unsigned char any = 0;
        for (qsizetype i = 0; i < size; ++i)
            any |= static_cast<unsigned char>(data[i]);
        if (any < 0x80)
            return true;
    }
    return isValidUtf8Scan(data, size);
}

} // namespace tavro::codec

#pragma once

#include <QList>
#include <QStringList>
#include <QStringView>

namespace tavro {

/// One page split into sentences, with the sentences that open a paragraph.
struct PageSplit {
    QStringList sentences;
    /// Indices into sentences of the paragraph openers, ascending and without repeats.
    QList<int> paragraphStarts;

    friend bool operator==(const PageSplit &, const PageSplit &) = default;
};

/// The white space of a JavaScript regular expression's \s (WhiteSpace and LineTerminator):
/// TAB, LF, VT, FF, CR, space, U+00A0, U+1680, U+2000–U+200A, U+2028, U+2029, U+202F, U+205F,
/// U+3000 and U+FEFF. Unlike PCRE's \s it takes in the no-break spaces and the BOM.
constexpr bool isSplitWhiteSpace(char16_t c)
{
    if (c <= 0x20)
        return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0xA0)
        return false;
    if (c == 0xA0 || c == 0x1680 || c == 0xFEFF || c == 0x3000)
        return true;
    if (c >= 0x2000 && c <= 0x200A)
        return true;
    return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F;
}

/// What trimming removes: Unicode White_Space plus U+FEFF, i.e. the split set and NEL (U+0085).
constexpr bool isTrimWhiteSpace(char16_t c)
{
    return c == 0x85 || isSplitWhiteSpace(c);
}

/// text without leading and trailing isTrimWhiteSpace characters.
QStringView trimmedText(QStringView text);

} // namespace tavro

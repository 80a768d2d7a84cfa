/*
 * Turns an ImportedDocument or an ImportError into one flat byte string and reads such a string
 * back without trusting it. Each encoder writes a tag byte, then fixed 8-byte numbers and
 * length-prefixed texts in a fixed field order, and decodeReply reads them through ReplyReader in
 * exactly that order, so the encoders and the decoder must change together. A refusal comes back
 * out as a thrown ImportError, and truncated, malformed or overlong input gives nullopt.
 */
#include "documents/parse_reply.h"

#include <cstdint>

namespace tavro::server {

namespace {

constexpr char documentTag = 'D';
constexpr char refusalTag = 'R';

// Least significant byte first, always eight bytes: 300 becomes 2C 01 and then six zero bytes.
void appendNumber(std::string &out, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void appendText(std::string &out, std::string_view text)
{
    appendNumber(out, text.size());
    out.append(text);
}

/// Reads the reply front to back; every read checks the bytes that are left.
class ReplyReader {
public:
    explicit ReplyReader(std::string_view bytes) : m_rest(bytes) {}

    // On false, value is left untouched and no bytes are consumed.
    bool number(std::uint64_t &value)
    {
        if (m_rest.size() < 8)
            return false;
        value = 0;
        for (int i = 0; i < 8; ++i)
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(m_rest[i])) << (8 * i);
        m_rest.remove_prefix(8);
        return true;
    }

    bool text(std::string &value)
    {
        std::uint64_t length = 0;
        // The length is checked against the bytes left before anything is copied, so a forged
        // length such as 2^63 fails without allocating.
        if (!number(length) || length > m_rest.size())
            return false;
        value.assign(m_rest.substr(0, length));
        m_rest.remove_prefix(length);
        return true;
    }

    bool atEnd() const { return m_rest.empty(); }

private:
    std::string_view m_rest;
};

} // namespace

std::string encodeDocumentReply(const ImportedDocument &document)
{
    std::string out(1, documentTag);
    // This field order is the wire order and must match the loop in decodeReply.
    for (const std::string *text : {&document.title, &document.author, &document.creator, &document.producer, &document.language})
        appendText(out, *text);
    appendNumber(out, document.rightToLeft ? 1 : 0);
    // The flag comes before the cover so that the reader knows whether a text follows.
    appendNumber(out, document.coverPng ? 1 : 0);
    if (document.coverPng)
        appendText(out, *document.coverPng);
    appendNumber(out, document.pageTexts.size());
    for (const std::string &page : document.pageTexts)
        appendText(out, page);
    return out;
}

std::string encodeRefusalReply(const ImportError &refusal)
{
    std::string out(1, refusalTag);
    appendNumber(out, static_cast<std::uint64_t>(refusal.kind()));
    appendText(out, refusal.what());
    return out;
}

std::optional<ImportedDocument> decodeReply(std::string_view bytes)
{
    if (bytes.empty())
        return std::nullopt;
    // Safe on a one-byte reply: substr(1) is then empty, and the first read fails.
    ReplyReader reader(bytes.substr(1));
    if (bytes[0] == refusalTag) {
        std::uint64_t kind = 0;
        std::string message;
        if (!reader.number(kind) || !reader.text(message) || !reader.atEnd())
            return std::nullopt;
        // The child only ever refuses a file; anything else it claims is read as unreadable.
        constexpr auto tooLarge = static_cast<std::uint64_t>(ImportError::Kind::tooLarge);
        throw ImportError(kind == tooLarge ? ImportError::Kind::tooLarge : ImportError::Kind::unreadable, message);
    }
    if (bytes[0] != documentTag)
        return std::nullopt;
    ImportedDocument document;
    std::uint64_t rightToLeft = 0, hasCover = 0, pages = 0;
    for (std::string *text : {&document.title, &document.author, &document.creator, &document.producer, &document.language})
        if (!reader.text(*text))
            return std::nullopt;
    // Only 0 and 1 are accepted for either flag, so a byte of 2 makes the whole reply malformed.
    if (!reader.number(rightToLeft) || rightToLeft > 1 || !reader.number(hasCover) || hasCover > 1)
        return std::nullopt;
    document.rightToLeft = rightToLeft == 1;
    if (hasCover && !reader.text(document.coverPng.emplace()))
        return std::nullopt;
    if (!reader.number(pages))
        return std::nullopt;
    for (std::uint64_t i = 0; i < pages; ++i) {
        // Each page costs at least its 8-byte length, so a lying count fails before it allocates.
        if (!reader.text(document.pageTexts.emplace_back()))
            return std::nullopt;
    }
    // Bytes left after the last page mean a malformed reply, not a shorter document.
    if (!reader.atEnd())
        return std::nullopt;
    return document;
}

} // namespace tavro::server

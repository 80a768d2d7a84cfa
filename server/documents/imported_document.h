#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavro::server {

/// What an import makes of a file: the page texts for the reader, metadata and an optional cover.
struct ImportedDocument {
    std::vector<std::string> pageTexts;
    std::string title;
    std::string author;
    std::string creator;
    std::string producer;
    std::string language;     ///< as the file states it ("de", "en-GB"); empty when it does not
    bool rightToLeft = false; ///< pages turn from right to left (an EPUB's spine says so)
    std::optional<std::string> coverPng;
};

/// The kinds of file an upload can hold.
enum class DocumentKind { pdf, text, epub };

/// A file that cannot be made a document, with a message for the user. Callers branch on the
/// kind, never on the text. The parse child reports only `tooLarge` and `unreadable`; the other
/// kinds come from checking an upload before it is read.
class ImportError : public std::runtime_error {
public:
    enum class Kind : std::uint8_t {
        unreadable,      ///< damaged, protected, without text, or its reading failed or took too long
        tooLarge,        ///< larger than the upload limit or than the reader takes
        empty,           ///< no bytes at all
        badEncoding,     ///< the upload's Base64 text is not valid
        unsupportedType, ///< neither a PDF, an EPUB nor a plain-text file
        busy,            ///< too many uploads wait for a parse child already
    };

    ImportError(Kind kind, const std::string &message) : std::runtime_error(message), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

} // namespace tavro::server

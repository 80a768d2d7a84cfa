#pragma once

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
    std::optional<std::string> coverPng;
};

/// The two kinds of file an upload can hold.
enum class DocumentKind { pdf, text };

/// A file that cannot be imported, with the HTTP status the upload is answered with (413, 422)
/// and a message for the user. Import code throws it instead of an HTTP error so that it can run
/// in the parse child, which knows nothing of HTTP.
class ImportError : public std::runtime_error {
public:
    ImportError(int status, const std::string &message) : std::runtime_error(message), m_status(status) {}
    int status() const { return m_status; }

private:
    int m_status;
};

} // namespace tavro::server

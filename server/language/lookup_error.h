#pragma once

#include <stdexcept>
#include <string>

namespace tavro::server {

/// A question a translator cannot answer, with a message for the reader. Callers branch on the
/// kind, never on the text.
class LookupError : public std::runtime_error {
public:
    enum class Kind {
        unsupportedLanguage, ///< the book's language or the reader's is not one the server knows
        noDictionary,        ///< no dictionary for the language pair is installed
        notFound,            ///< the dictionaries have no entry for the word
    };

    LookupError(Kind kind, const std::string &message) : std::runtime_error(message), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

} // namespace tavro::server

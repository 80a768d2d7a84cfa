#pragma once
// The reply the parse child writes to its parent: a document or a refusal, in a small binary
// form (a tag byte, then length-prefixed texts) that the parent reads without trusting it.

#include "documents/imported_document.h"

#include <string>
#include <string_view>

namespace tavro::server {

std::string encodeDocumentReply(const ImportedDocument &document);
std::string encodeRefusalReply(const ImportError &refusal);

/// Reads a reply: returns the document, or throws the refusal it carries as ImportError. Returns
/// nothing when the bytes are not a complete, well-formed reply.
std::optional<ImportedDocument> decodeReply(std::string_view bytes);

} // namespace tavro::server

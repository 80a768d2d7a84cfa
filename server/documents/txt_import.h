#pragma once

#include "documents/imported_document.h"

#include <string>
#include <string_view>

namespace tavro::server {

/// Reads a plain-text file into pages of about 1,500-2,500 characters cut between paragraphs,
/// with line ends normalised; in time and memory linear in the file's size. No title: the upload
/// takes it from the file name. Throws ImportError (unreadable) when the file holds no text or its
/// encoding cannot be recognised.
///
/// The encoding: a byte-order mark decides first (UTF-8, UTF-16). UTF-8 is kept when it fits:
/// valid, or with at least one valid multi-byte character and no more malformed sequences than
/// those, each malformed one replaced by U+FFFD. Otherwise it is detected (uchardet) and
/// converted, Latin-1 read as its superset Windows-1252, a few bytes invalid in it (at most 1 in
/// 16 of the non-ASCII ones) replaced by U+FFFD; when nothing fits, the file is refused.
ImportedDocument importTxt(std::string_view bytes);

/// `fileName` without directories and without its last extension.
std::string titleFromFileName(const std::string &fileName);

} // namespace tavro::server

#pragma once

#include "imported_document.h"

#include <string>

namespace tavro::server {

/// Reads a plain-text file: UTF-8 (BOM or not), UTF-16 with a BOM, else Windows-1252; line ends
/// normalised; pages of about 1,500-2,500 characters cut between paragraphs. The title is the
/// file name without its extension.
ImportedDocument importTxt(const std::string &bytes, const std::string &fileName);

/// `fileName` without directories and without its last extension.
std::string titleFromFileName(const std::string &fileName);

} // namespace tavro::server

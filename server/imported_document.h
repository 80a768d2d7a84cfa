#pragma once

#include <optional>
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

} // namespace tavro::server

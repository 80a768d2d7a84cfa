#pragma once
// The reading text of an XHTML content document: its blocks as paragraphs, as the reader shows
// them, without scripts, styles, images or ruby annotations.

#include <libxml/tree.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tavro::server {

struct XhtmlText {
    /// Headings, paragraphs, list items, quotes, cells of a table row: one paragraph each, white
    /// space collapsed; a <br> is kept as a line end inside its paragraph (verse keeps its lines).
    std::vector<std::string> paragraphs;
    /// Each element id with the paragraph it starts at or lies in, for links into the document.
    std::vector<std::pair<std::string, std::size_t>> anchors;
};

/// The text of the document whose root element is `root` (its body, when it has one).
XhtmlText xhtmlText(const xmlNode *root);

} // namespace tavro::server

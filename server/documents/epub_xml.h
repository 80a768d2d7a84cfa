#pragma once
// The XML of an EPUB book (container, package, navigation, XHTML) parsed without ever reaching
// out: no network, no external subset or entity loaded, no entity declared in the document
// accepted at all (which is what "billion laughs" and external-entity attacks need), and
// libxml2's own bound on nesting depth kept.

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::server {

class XmlDocument {
public:
    /// Parses `bytes`; throws ImportError (unreadable) naming `what` ("its package document")
    /// when they are not well-formed XML, declare entities, nest too deep or are badly encoded.
    XmlDocument(std::string_view bytes, const std::string &what);
    const xmlNode *root() const;

private:
    struct Freer {
        void operator()(xmlDoc *document) const { xmlFreeDoc(document); }
    };
    std::unique_ptr<xmlDoc, Freer> m_document;
};

/// The element's local name ("title" for <dc:title>).
std::string_view localName(const xmlNode *node);
bool isElement(const xmlNode *node, std::string_view name);

/// The attribute with this local name, any namespace; empty when absent.
std::string attribute(const xmlNode *element, std::string_view name);

/// Child elements with the local name `name` (all child elements when `name` is empty).
std::vector<const xmlNode *> childElements(const xmlNode *parent, std::string_view name = {});
/// The first element named `name` below `parent`, depth first; null when there is none.
const xmlNode *firstDescendant(const xmlNode *parent, std::string_view name);

/// The text below `node`, white space collapsed to single spaces and trimmed, entities decoded.
std::string collapsedText(const xmlNode *node);

/// Appends the text of an entity reference that the parser left unresolved (the HTML entities,
/// "&nbsp;", "&mdash;", which XHTML files name without their DTD being loaded).
void appendEntityText(std::string &out, const xmlNode *reference);

} // namespace tavro::server

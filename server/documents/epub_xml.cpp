#include "documents/epub_xml.h"

#include "common/utf8_text.h"
#include "documents/imported_document.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <limits>
#include <mutex>

namespace tavro::server {

namespace {

/// What the parser saw that makes a document refused whatever else it holds.
struct ParseWatch {
    bool declaredEntity = false;
};

void stopAtEntityDeclaration(void *context, const xmlChar *, int, const xmlChar *, const xmlChar *, xmlChar *)
{
    auto *parser = static_cast<xmlParserCtxtPtr>(context);
    static_cast<ParseWatch *>(parser->_private)->declaredEntity = true;
    xmlStopParser(parser);
}

void stopAtUnparsedEntity(void *context, const xmlChar *, const xmlChar *, const xmlChar *, const xmlChar *)
{
    stopAtEntityDeclaration(context, nullptr, 0, nullptr, nullptr, nullptr);
}

xmlParserInputPtr loadNothing(const char *, const char *, xmlParserCtxtPtr)
{
    return nullptr;
}

void quietly(void *, const char *, ...) {}

void setUpLibxml()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        // Nothing outside the book is ever read, whatever a document points at.
        xmlSetExternalEntityLoader(loadNothing);
        xmlSetGenericErrorFunc(nullptr, quietly);
    });
}

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void appendCollapsed(std::string &out, const xmlNode *node, bool &pendingSpace)
{
    for (const xmlNode *child = node->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            for (const char *c = reinterpret_cast<const char *>(child->content); c && *c; ++c) {
                if (isXmlSpace(*c)) {
                    pendingSpace = true;
                    continue;
                }
                if (pendingSpace && !out.empty())
                    out += ' ';
                pendingSpace = false;
                out += *c;
            }
        } else if (child->type == XML_ENTITY_REF_NODE) {
            if (pendingSpace && !out.empty())
                out += ' ';
            pendingSpace = false;
            appendEntityText(out, child);
        } else if (child->type == XML_ELEMENT_NODE) {
            appendCollapsed(out, child, pendingSpace);
        }
    }
}

} // namespace

XmlDocument::XmlDocument(std::string_view bytes, const std::string &what)
{
    setUpLibxml();
    const auto refuse = [&what] {
        throw ImportError(ImportError::Kind::unreadable, "The EPUB file is damaged and cannot be read: " + what + " is not valid XML.");
    };
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        refuse();
    const std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> parser(xmlNewParserCtxt(), xmlFreeParserCtxt);
    if (!parser)
        throw std::bad_alloc();
    ParseWatch watch;
    parser->_private = &watch;
    parser->sax->entityDecl = stopAtEntityDeclaration;
    parser->sax->unparsedEntityDecl = stopAtUnparsedEntity;
    // Not XML_PARSE_NOENT (which would substitute entities), not DTDLOAD, not HUGE: libxml2's
    // limits on depth and on the size of a text node stay in force.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    m_document.reset(xmlCtxtReadMemory(parser.get(), bytes.data(), static_cast<int>(bytes.size()), "book.xml", nullptr, options));
    if (watch.declaredEntity || !parser->wellFormed || !m_document || !xmlDocGetRootElement(m_document.get())) {
        if (watch.declaredEntity)
            throw ImportError(ImportError::Kind::unreadable,
                              "The EPUB file cannot be read: " + what + " declares entities, which books do not need and the server does not expand.");
        refuse();
    }
}

const xmlNode *XmlDocument::root() const
{
    return xmlDocGetRootElement(m_document.get());
}

std::string_view localName(const xmlNode *node)
{
    return node && node->name ? std::string_view(reinterpret_cast<const char *>(node->name)) : std::string_view();
}

bool isElement(const xmlNode *node, std::string_view name)
{
    return node && node->type == XML_ELEMENT_NODE && localName(node) == name;
}

std::string attribute(const xmlNode *element, std::string_view name)
{
    for (const xmlAttr *attr = element ? element->properties : nullptr; attr; attr = attr->next) {
        if (reinterpret_cast<const char *>(attr->name) != name)
            continue;
        std::string value;
        for (const xmlNode *part = attr->children; part; part = part->next)
            if (part->type == XML_TEXT_NODE && part->content)
                value += reinterpret_cast<const char *>(part->content);
        return value;
    }
    return {};
}

std::vector<const xmlNode *> childElements(const xmlNode *parent, std::string_view name)
{
    std::vector<const xmlNode *> found;
    for (const xmlNode *child = parent ? parent->children : nullptr; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && (name.empty() || localName(child) == name))
            found.push_back(child);
    return found;
}

const xmlNode *firstDescendant(const xmlNode *parent, std::string_view name)
{
    for (const xmlNode *child = parent ? parent->children : nullptr; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        if (localName(child) == name)
            return child;
        if (const xmlNode *below = firstDescendant(child, name))
            return below;
    }
    return nullptr;
}

std::string collapsedText(const xmlNode *node)
{
    std::string text;
    bool pendingSpace = false;
    if (node)
        appendCollapsed(text, node, pendingSpace);
    return text;
}

void appendEntityText(std::string &out, const xmlNode *reference)
{
    if (const htmlEntityDesc *entity = htmlEntityLookup(reference->name))
        appendUtf8(out, static_cast<char32_t>(entity->value));
}

} // namespace tavro::server

/*
 * Walks a parsed XHTML tree depth first and collects its text into paragraphs. Block elements
 * close the paragraph being built both before and after their content, inline elements and text
 * add to it, and skipped elements are left out with their whole subtree. White space is not
 * copied: it is remembered as one pending space, written only when more text follows on the same
 * line. xhtmlText starts the walk at the body and then calls finish once, which flushes the last
 * paragraph.
 */
#include "documents/xhtml_text.h"

#include "documents/epub_xml.h"

#include <array>
#include <string_view>

namespace tavro::server {

namespace {

using namespace std::string_view_literals;

// Elements that start a paragraph of their own and end it.
constexpr std::array blockElements{
    "address"sv, "article"sv, "aside"sv, "blockquote"sv, "body"sv, "caption"sv, "center"sv, "dd"sv, "div"sv,
    "dl"sv, "dt"sv, "figcaption"sv, "figure"sv, "footer"sv, "h1"sv, "h2"sv, "h3"sv, "h4"sv, "h5"sv, "h6"sv,
    "header"sv, "hr"sv, "li"sv, "main"sv, "nav"sv, "ol"sv, "p"sv, "pre"sv, "section"sv, "table"sv, "tbody"sv, "thead"sv, "tfoot"sv, "tr"sv, "ul"sv};
// Elements whose content is no reading text: code, presentation, media and annotations over the
// text (ruby readings), whose words would otherwise run into the words they annotate.
constexpr std::array skippedElements{
    "audio"sv, "button"sv, "canvas"sv, "embed"sv, "head"sv, "iframe"sv, "img"sv, "input"sv, "math"sv,
    "noscript"sv, "object"sv, "rp"sv, "rt"sv, "script"sv, "select"sv, "style"sv, "svg"sv, "template"sv, "textarea"sv, "video"sv};

template<std::size_t N>
bool isOneOf(std::string_view name, const std::array<std::string_view, N> &names)
{
    for (const std::string_view candidate : names)
        if (candidate == name)
            return true;
    return false;
}

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

class ParagraphCollector {
public:
    void walk(const xmlNode *element)
    {
        for (const xmlNode *node = element->children; node; node = node->next) {
            if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
                addText(reinterpret_cast<const char *>(node->content));
            else if (node->type == XML_ENTITY_REF_NODE)
                addEntity(node);
            else if (node->type == XML_ELEMENT_NODE)
                addElement(node);
        }
    }

    XhtmlText finish()
    {
        endParagraph();
        return std::move(m_text);
    }

private:
    void addElement(const xmlNode *node)
    {
        const std::string_view name = localName(node);
        if (isOneOf(name, skippedElements))
            return;
        // paragraphs.size() is the index the next pushed paragraph gets. Ids inside skipped
        // elements are never recorded, since those return above.
        if (const std::string id = attribute(node, "id"); !id.empty())
            m_text.anchors.emplace_back(id, m_text.paragraphs.size());
        if (name == "br") {
            lineBreak();
            return;
        }
        const bool block = isOneOf(name, blockElements);
        if (block)
            endParagraph();
        else if (name == "td" || name == "th")
            m_pendingSpace = true;
        walk(node);
        if (block)
            endParagraph();
    }

    void addText(const char *text)
    {
        for (const char *c = text; c && *c; ++c) {
            // White space only sets the flag, so "a \n  b" becomes "a b", and spaces at the start
            // of a paragraph are dropped by separate.
            if (isXmlSpace(*c)) {
                m_pendingSpace = true;
                continue;
            }
            separate();
            m_current += *c;
        }
    }

    void addEntity(const xmlNode *reference)
    {
        separate();
        appendEntityText(m_current, reference);
    }

    void separate()
    {
        // Writes no space at a paragraph's start or right after a line end from a br.
        if (m_pendingSpace && !m_current.empty() && m_current.back() != '\n')
            m_current += ' ';
        m_pendingSpace = false;
    }

    void lineBreak()
    {
        if (!m_current.empty() && m_current.back() != '\n')
            m_current += '\n';
        m_pendingSpace = false;
    }

    void endParagraph()
    {
        // Strips trailing br line ends and spaces so that a paragraph never ends in white space; a
        // paragraph that was only white space is not pushed.
        while (!m_current.empty() && (m_current.back() == '\n' || m_current.back() == ' '))
            m_current.pop_back();
        if (!m_current.empty())
            m_text.paragraphs.push_back(std::move(m_current));
        // Clearing after the move leaves m_current empty, whatever state the move left it in.
        m_current.clear();
        m_pendingSpace = false;
    }

    XhtmlText m_text;
    std::string m_current;
    bool m_pendingSpace = false;
};

} // namespace

XhtmlText xhtmlText(const xmlNode *root)
{
    // Without a body, the whole tree from root is walked.
    const xmlNode *body = isElement(root, "body") ? root : firstDescendant(root, "body");
    ParagraphCollector collector;
    collector.walk(body ? body : root);
    return collector.finish();
}

} // namespace tavro::server

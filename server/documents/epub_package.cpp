#include "documents/epub_package.h"

#include "documents/epub_xml.h"
#include "documents/imported_document.h"

#include <array>
#include <cctype>
#include <map>
#include <sstream>

namespace tavro::server {

namespace {

constexpr const char *containerEntry = "META-INF/container.xml";
constexpr const char *encryptionEntry = "META-INF/encryption.xml";

[[noreturn]] void refuse(const std::string &why)
{
    throw ImportError(ImportError::Kind::unreadable, "The EPUB file is damaged and cannot be read: " + why);
}

struct ManifestItem {
    std::string entry;
    std::string mediaType;
    std::string properties;
};

bool hasWord(const std::string &words, std::string_view word)
{
    std::istringstream in(words);
    for (std::string each; in >> each;)
        if (each == word)
            return true;
    return false;
}

std::string packageEntry(EpubArchive &archive)
{
    const std::optional<std::string> container = archive.read(containerEntry);
    if (!container)
        refuse("its container (META-INF/container.xml) is missing.");
    const XmlDocument document(*container, "its container");
    for (const xmlNode *rootfiles : childElements(document.root(), "rootfiles"))
        for (const xmlNode *rootfile : childElements(rootfiles, "rootfile")) {
            const std::string mediaType = attribute(rootfile, "media-type");
            if (!mediaType.empty() && mediaType != "application/oebps-package+xml")
                continue;
            if (const std::optional<std::string> entry = resolveEntryName("", attribute(rootfile, "full-path")))
                return *entry;
            refuse("its container names a package document outside the book.");
        }
    refuse("its container names no package document.");
}

bool looksLikeFont(const std::string &entry)
{
    static constexpr std::array extensions{".ttf", ".otf", ".woff", ".woff2", ".ttc"};
    std::string lower = entry;
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char *extension : extensions)
        if (lower.ends_with(extension))
            return true;
    return false;
}

void refuseIfProtected(EpubArchive &archive)
{
    const std::optional<std::string> encryption = archive.read(encryptionEntry);
    if (!encryption)
        return;
    const XmlDocument document(*encryption, "its encryption list");
    // Publishers obfuscate or encrypt embedded fonts against copying them out; the reader needs
    // no fonts, so only encryption of anything else (the text itself) keeps a book out.
    for (const xmlNode *data : childElements(document.root(), "EncryptedData")) {
        const std::optional<std::string> target = resolveEntryName("", attribute(firstDescendant(data, "CipherReference"), "URI"));
        if (!target || !looksLikeFont(*target))
            throw ImportError(ImportError::Kind::unreadable, protectedBookMessage);
    }
}

std::map<std::string, ManifestItem> manifestItems(const xmlNode *package, const std::string &packagePath)
{
    std::map<std::string, ManifestItem> items;
    for (const xmlNode *manifest : childElements(package, "manifest"))
        for (const xmlNode *item : childElements(manifest, "item")) {
            const std::string href = attribute(item, "href");
            // A link to the web (a remote font, say) is no file of the book and is never fetched.
            if (href.find("://") != std::string::npos)
                continue;
            const std::optional<std::string> entry = resolveEntryName(packagePath, href);
            if (!entry)
                refuse("its package links to a file outside the book.");
            items[attribute(item, "id")] = {*entry, attribute(item, "media-type"), attribute(item, "properties")};
        }
    return items;
}

/// The roles given to creators by EPUB 3 refinements: <meta refines="#id" property="role">aut</meta>.
std::map<std::string, std::string> refinedRoles(const xmlNode *metadata)
{
    std::map<std::string, std::string> roles;
    for (const xmlNode *meta : childElements(metadata, "meta"))
        if (attribute(meta, "property") == "role" && attribute(meta, "refines").starts_with("#"))
            roles[attribute(meta, "refines").substr(1)] = collapsedText(meta);
    return roles;
}

void readMetadata(const xmlNode *package, EpubPackage &result, std::string &coverId)
{
    const std::vector<const xmlNode *> metadatas = childElements(package, "metadata");
    if (metadatas.empty())
        return;
    const xmlNode *metadata = metadatas.front();
    const std::map<std::string, std::string> roles = refinedRoles(metadata);
    for (const xmlNode *element : childElements(metadata)) {
        const std::string_view name = localName(element);
        if (name == "title" && result.title.empty()) {
            result.title = collapsedText(element);
        } else if (name == "language" && result.language.empty()) {
            result.language = collapsedText(element);
        } else if (name == "creator") {
            const auto refined = roles.find(attribute(element, "id"));
            const std::string role = refined != roles.end() ? refined->second : attribute(element, "role");
            if ((role.empty() || role == "aut") && !collapsedText(element).empty())
                result.authors.push_back(collapsedText(element));
        } else if (name == "meta" && attribute(element, "name") == "cover") {
            coverId = attribute(element, "content");
        }
    }
}

void readSpine(const xmlNode *spine, const std::map<std::string, ManifestItem> &items, EpubArchive &archive,
               EpubPackage &result)
{
    result.rightToLeft = attribute(spine, "page-progression-direction") == "rtl";
    if (const auto ncx = items.find(attribute(spine, "toc")); ncx != items.end())
        result.ncxEntry = ncx->second.entry;
    for (const xmlNode *itemref : childElements(spine, "itemref")) {
        if (attribute(itemref, "linear") == "no")
            continue; // notes and the like, reached by links rather than read in turn
        const auto item = items.find(attribute(itemref, "idref"));
        if (item == items.end())
            refuse("its reading order names a document the package does not list.");
        if (!archive.contains(item->second.entry))
            refuse("a chapter it lists (" + item->second.entry + ") is missing.");
        result.spine.push_back(item->second.entry);
    }
    if (result.spine.empty())
        refuse("it lists no chapters to read.");
}

} // namespace

EpubPackage readEpubPackage(EpubArchive &archive)
{
    refuseIfProtected(archive);
    const std::string packagePath = packageEntry(archive);
    const std::optional<std::string> bytes = archive.read(packagePath);
    if (!bytes)
        refuse("its package document (" + packagePath + ") is missing.");
    const XmlDocument document(*bytes, "its package document");
    const xmlNode *package = document.root();
    if (!isElement(package, "package"))
        refuse("its package document is not an EPUB package.");

    EpubPackage result;
    std::string coverId;
    readMetadata(package, result, coverId);
    const std::map<std::string, ManifestItem> items = manifestItems(package, packagePath);
    for (const auto &[id, item] : items) {
        if (hasWord(item.properties, "cover-image") && result.coverEntry.empty())
            result.coverEntry = item.entry;
        if (hasWord(item.properties, "nav") && result.navEntry.empty())
            result.navEntry = item.entry;
    }
    if (const auto cover = items.find(coverId); result.coverEntry.empty() && cover != items.end())
        result.coverEntry = cover->second.entry;
    const std::vector<const xmlNode *> spines = childElements(package, "spine");
    if (spines.empty())
        refuse("its package document has no reading order.");
    readSpine(spines.front(), items, archive, result);
    return result;
}

} // namespace tavro::server

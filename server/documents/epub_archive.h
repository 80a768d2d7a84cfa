#pragma once
// The ZIP container of an EPUB book, read in memory only: nothing is ever written to disk, and
// every entry is inflated under limits, so that a hostile archive costs bounded time and memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct zip;

namespace tavro::server {

struct ArchiveLimits {
    std::size_t maxEntries = 10'000;               ///< a book has hundreds; more is refused
    std::size_t maxEntryBytes = std::size_t(64) << 20; ///< one entry inflated
    std::size_t maxTotalBytes = std::size_t(256) << 20; ///< all entries read, inflated
    /// An entry larger than `ratioFloorBytes` may inflate to at most this many times its packed size.
    std::size_t maxRatio = 200;
    std::size_t ratioFloorBytes = std::size_t(1) << 20;
};

/// An EPUB's ZIP container over bytes the caller keeps alive. Entry names are checked when it
/// opens: a name that is absolute or climbs out of the book with ".." refuses the whole file.
/// Throws ImportError (unreadable) from its constructor and from `read`; not thread-safe.
class EpubArchive {
public:
    EpubArchive(std::string_view bytes, const ArchiveLimits &limits = {});
    ~EpubArchive();
    EpubArchive(const EpubArchive &) = delete;
    EpubArchive &operator=(const EpubArchive &) = delete;

    bool contains(const std::string &name) const;
    /// The entry `name`, inflated; nothing when there is no such entry. Throws ImportError when it
    /// is encrypted ("protected") or passes a limit.
    std::optional<std::string> read(const std::string &name);

private:
    struct Closer {
        void operator()(zip *archive) const;
    };
    std::unique_ptr<zip, Closer> m_zip;
    ArchiveLimits m_limits;
    std::size_t m_readBytes = 0;
};

/// The message for a book whose content is encrypted; fonts alone may be obfuscated.
inline constexpr const char *protectedBookMessage = "This book is protected and cannot be imported.";

/// `href` (a URL relative to the entry `base`, percent-encoded, maybe with a fragment) as an entry
/// name; nothing when it leaves the book (an absolute path, a scheme, ".." past the root).
std::optional<std::string> resolveEntryName(std::string_view base, std::string_view href);

/// True for names a book may not hold: empty, absolute, with a drive letter or a ".." segment.
bool isUnsafeEntryName(std::string_view name);

} // namespace tavro::server

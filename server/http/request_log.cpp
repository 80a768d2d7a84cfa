/*
 * Builds request-log lines whose method and path cannot break or steer the log. escapeForLog walks
 * the text byte by byte for ASCII and by decoded UTF-8 sequence otherwise. It copies printable
 * characters and writes the rest as \xNN. requestLogLine joins a local timestamp, the two escaped
 * fields, the status and the elapsed time into one newline-terminated line.
 */
#include "http/request_log.h"

#include "common/ids.h"
#include "common/utf8_text.h"

#include <cstdio>

namespace tavro::server {

namespace {

void appendHexEscape(std::string &out, unsigned char byte)
{
    // Four characters plus the terminating NUL: byte 0x1B becomes "\x1B".
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    out += escaped;
}

} // namespace

std::string escapeForLog(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            // The backslash is doubled so that a path holding the four characters \x0A logs as
            // \\x0A, apart from an escaped newline.
            if (byte < 0x20 || byte == 0x7F)
                appendHexEscape(out, byte);
            else if (byte == '\\')
                out += "\\\\";
            else
                out += static_cast<char>(byte);
            ++pos;
            continue;
        }
        // A well-formed sequence passes unless it encodes a C1 control (U+0080..U+009F, which
        // some terminals take as escape sequences); anything else goes out byte by byte.
        const std::size_t start = pos;
        const char32_t cp = nextCodePoint(text, pos);
        const std::string_view sequence = text.substr(start, pos - start);
        // A malformed sequence yields U+FFFD, so a genuine U+FFFD is recognised only by its own
        // three bytes.
        const bool wellFormed = cp != U'\uFFFD' || sequence == "\xEF\xBF\xBD";
        if (wellFormed && (cp < 0x80 || cp > 0x9F)) {
            out += sequence;
            continue;
        }
        // A lone 0xC3 logs as "\xC3"; U+0085 (C2 85) logs as "\xC2\x85".
        for (const char c : sequence)
            appendHexEscape(out, static_cast<unsigned char>(c));
    }
    return out;
}

std::string requestLogLine(const RequestLogEntry &entry)
{
    // Stays "-" when elapsedMs is negative.
    char elapsed[32] = "-";
    if (entry.elapsedMs >= 0)
        std::snprintf(elapsed, sizeof elapsed, "%.1f ms", entry.elapsedMs);
    return localTimestamp() + " " + escapeForLog(entry.method) + " " + escapeForLog(entry.path) + " "
         + std::to_string(entry.status) + " " + elapsed + "\n";
}

} // namespace tavro::server

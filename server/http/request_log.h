#pragma once
// The request log: one line per answered request on stderr.

#include "http/http_listener.h"

#include <string>
#include <string_view>

namespace tavro::server {

/// `text` with every byte that could start a new line, move the cursor or switch a terminal's mode
/// written as \xNN (control characters, DEL, C1 controls, bytes that are not UTF-8) and the
/// backslash doubled, so a logged request can neither forge a line nor reach the terminal.
std::string escapeForLog(std::string_view text);

/// "<local time> <method> <path> <status> <elapsed>\n": method and path (never the query or a
/// body), escaped; elapsed as "12.3 ms", or "-" when no handler ran.
std::string requestLogLine(const RequestLogEntry &entry);

} // namespace tavro::server

#pragma once
// Identifiers and timestamps the server gives the records it creates.

#include <string>

namespace tavro::server {

/// A random version-4 UUID in its lower-case 36-character form.
std::string randomUuid();

/// Local time as YYYY-MM-DDTHH:MM:SS.mmm (no zone), the form the desktop program writes.
std::string localTimestamp();

} // namespace tavro::server

#pragma once
// Posting JSON to another server, over HTTP or HTTPS: the transport the language-model translator
// is given.

#include "language/chat_transport.h"

namespace tavro::server {

/// Posts `post.body` to `post.url` and reads the whole answer, on the calling thread; an answer
/// with another status than 200 OK is a failure. Connecting
/// must succeed within `connectTimeout`; the TLS handshake with sending the request, and then the
/// answer, each within `timeout`. Over HTTPS the server's certificate must chain to one the system
/// trusts and name the host of the address. Thread-safe.
ChatOutcome postJson(const ChatPost &post);

} // namespace tavro::server

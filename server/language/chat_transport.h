#pragma once
// What the language-model translator needs from the network: one JSON body posted to an address,
// and the body of the answer. The server hands it an implementation, so that the language code
// depends on no HTTP library.

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tavro::server {

struct ChatPost {
    std::string url; ///< http://host[:port]/path or https://...
    std::vector<std::pair<std::string, std::string>> headers; ///< besides Content-Type
    std::string body; ///< JSON
    std::chrono::seconds connectTimeout{5};
    /// For sending the request and again for the answer to arrive.
    std::chrono::seconds timeout{12};
};

/// The other server's answer, when it accepted the request.
struct ChatAnswer {
    std::string body;
};

/// Why no answer came: an unusable address, no connection, a refused certificate, a time-out, or
/// an answer that turns the request down (its status named here).
struct ChatFailure {
    std::string reason;
};

using ChatOutcome = std::variant<ChatAnswer, ChatFailure>;

/// Blocks until the answer arrives or the post fails; called from several threads at once.
using ChatTransport = std::function<ChatOutcome(const ChatPost &post)>;

} // namespace tavro::server

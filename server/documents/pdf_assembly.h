#pragma once
// Writing a small PDF by hand: numbered objects, their cross-reference table and the trailer.
// For documents made in the program itself (the parse child's warm-up) and in tests.

#include <string>
#include <vector>

namespace tavro::server {

/// A PDF 1.4 file of `objects`, numbered from 1, the first being the catalog; `trailerExtra` is
/// added to the trailer's dictionary (" /Encrypt 6 0 R", say).
std::string assemblePdf(const std::vector<std::string> &objects, const std::string &trailerExtra = {});

} // namespace tavro::server

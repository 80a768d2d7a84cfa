#pragma once
// A dictionary sense made fit to show a learner: the dictionaries' own apparatus (phonetic
// transcriptions, internal tags of the machine-made dictionaries, spaces lost in a multi-word
// item) taken out, and their usage labels ("[Am.]", "[slang]", "[poet.]") set apart so that the
// sense reads first and the labels can be shown small after it.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::server {

struct ShownSense {
    std::string text;                ///< "cause-of-death statement"
    std::vector<std::string> labels; ///< without brackets, in the order met: {"Am."}
    std::string partOfSpeech;        ///< where the sense is known to be of one word class
};

/// Whether a piece of text is a word of the learner's language, as written (lower case).
using WordCheck = std::function<bool(std::string_view)>;

/// `sense` without "/…/" transcriptions and "prpers" tags, its numbering ("2. ") dropped and its
/// bracketed labels moved into `labels`. A sense that held nothing else comes back empty.
/// Items that `isWord` does not know but reads as two or three words it does ("giveriseto") are
/// written apart ("give rise to"); without `isWord` they are left as they are.
ShownSense shownSense(std::string_view sense, const WordCheck &isWord = {});

/// The item written apart into two or three pieces `isWord` knows, fewest pieces first; `item`
/// itself when it is a word, is short, holds anything but lower-case ASCII letters, or does not
/// split so.
std::string unglued(std::string_view item, const WordCheck &isWord);

} // namespace tavro::server

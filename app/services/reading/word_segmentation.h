#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tavro {

/// A sentence cut into the words the reader lays out and opens on a tap. Punctuation stays with
/// the word it touches ("Облонских.", "「吾輩", "ある。"), as a tap cleans it off anyway.
struct SentenceWords {
    QStringList words;
    /// Per word, whether a space follows it when drawn or copied: where white space followed it
    /// in the sentence, and after the last word unless the sentence is Chinese or Japanese, whose
    /// words and sentences stand side by side as written.
    QList<bool> spaceAfter;

    friend bool operator==(const SentenceWords &, const SentenceWords &) = default;
};

/// Splits at white space; a piece written in Chinese characters or Japanese kana is cut further
/// into words: by MeCab with its IPA dictionary when the sentence holds kana (Japanese), else by
/// ICU's dictionary-based word breaker (Chinese, and Japanese too when MeCab's dictionary is
/// missing).
///
/// The segmenters are made on the first Chinese or Japanese sentence a thread meets and kept for
/// that thread (neither a MeCab tagger nor an ICU iterator may be shared between threads), so text
/// in other scripts never loads a dictionary.
SentenceWords splitWords(const QString &sentence);

/// A Japanese sentence as a voice that reads only kana can speak it (espeak-ng's Japanese voice
/// names every kanji "Chinese letter", in English): each word MeCab knows in katakana as it is
/// pronounced (は as ワ), words set apart by spaces. Words the dictionary does not know stay as
/// written; without the dictionary the sentence is returned as it is.
QString japaneseReading(const QString &sentence);

} // namespace tavro

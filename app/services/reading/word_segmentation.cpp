// Words of a sentence. Spaces part words in most scripts; Chinese and Japanese are written without
// them, and a sentence taken whole as one "word" is neither tappable nor something a dictionary
// answers, so those pieces go to a dictionary-based segmenter.
#include "services/reading/segmentation.h"
#include "services/reading/word_segmentation.h"

#include <algorithm>

#include <mecab.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace tavro {

namespace {

/// The UTF-8 build of the IPA dictionary; the system's default MeCab dictionary may be the
/// EUC-JP one, which would read our UTF-8 as noise.
constexpr const char *ipadicArguments = "-d /var/lib/mecab/dic/ipadic-utf8";

enum class Writing { Spaced, Japanese, Chinese };

bool isKana(char32_t c)
{
    const QChar::Script script = QChar::script(c);
    return script == QChar::Script_Hiragana || script == QChar::Script_Katakana;
}

bool isUnspacedLetter(char32_t c)
{
    return isKana(c) || QChar::script(c) == QChar::Script_Han;
}

Writing writingOf(QStringView text)
{
    bool han = false;
    for (const char32_t c : text.toUcs4()) {
        if (isKana(c))
            return Writing::Japanese;
        han = han || QChar::script(c) == QChar::Script_Han;
    }
    return han ? Writing::Chinese : Writing::Spaced;
}

bool needsSegmenter(QStringView piece)
{
    for (const char32_t c : piece.toUcs4()) {
        if (isUnspacedLetter(c))
            return true;
    }
    return false;
}

/// One word as MeCab reads it: as written, and in katakana as it is pronounced (empty for a word
/// the dictionary does not know).
struct JapaneseToken {
    QString surface;
    QString pronunciation;
};

/// The pronunciation among the IPA dictionary's features: "品詞,…,原形,読み,発音", the ninth field.
QString pronunciationOf(const char *feature)
{
    constexpr qsizetype pronunciationField = 8;
    const QStringList fields = QString::fromUtf8(feature).split(u',');
    if (fields.size() <= pronunciationField || fields.at(pronunciationField) == u"*")
        return {};
    return fields.at(pronunciationField);
}

/// MeCab's tokens of a text, or nothing when its dictionary cannot be loaded.
QList<JapaneseToken> japaneseTokens(const QString &text)
{
    thread_local const std::unique_ptr<MeCab::Tagger> tagger(MeCab::createTagger(ipadicArguments));
    if (!tagger)
        return {};
    const QByteArray bytes = text.toUtf8();
    QList<JapaneseToken> tokens;
    for (const MeCab::Node *node = tagger->parseToNode(bytes.constData(), size_t(bytes.size())); node;
         node = node->next) {
        if (node->stat != MECAB_BOS_NODE && node->stat != MECAB_EOS_NODE && node->length > 0)
            tokens.append({QString::fromUtf8(node->surface, qsizetype(node->length)), pronunciationOf(node->feature)});
    }
    return tokens;
}

/// ICU's word boundaries in a piece without white space; the piece whole if ICU has no breaker.
QStringList dictionaryTokens(const QString &piece)
{
    thread_local const std::unique_ptr<icu::BreakIterator> breaker = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createWordInstance(icu::Locale::getChinese(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    if (!breaker)
        return {piece};
    const icu::UnicodeString text(false, reinterpret_cast<const UChar *>(piece.utf16()), int32_t(piece.size()));
    breaker->setText(text);
    QStringList tokens;
    int32_t start = breaker->first();
    for (int32_t end = breaker->next(); end != icu::BreakIterator::DONE; start = end, end = breaker->next())
        tokens.append(piece.mid(start, end - start));
    return tokens;
}

bool hasLetterOrNumber(const QString &token)
{
    for (const char32_t c : QStringView(token).toUcs4()) {
        if (QChar::isLetterOrNumber(c))
            return true;
    }
    return false;
}

bool isOpening(const QString &token)
{
    for (const char32_t c : QStringView(token).toUcs4()) {
        const auto category = QChar::category(c);
        if (category != QChar::Punctuation_Open && category != QChar::Punctuation_InitialQuote)
            return false;
    }
    return true;
}

/// Tokens joined into tappable words: an opening bracket or quotation mark goes with the word
/// after it, any other punctuation with the word before it.
QStringList wordsOfTokens(const QStringList &tokens)
{
    QStringList words;
    QString opening;
    for (const QString &token : tokens) {
        if (hasLetterOrNumber(token)) {
            words.append(opening + token);
            opening.clear();
        } else if (isOpening(token) || words.isEmpty()) {
            opening += token;
        } else {
            words.last() += token;
        }
    }
    if (!opening.isEmpty()) {
        if (words.isEmpty())
            words.append(opening);
        else
            words.last() += opening;
    }
    return words;
}

QStringList wordsOfPiece(const QString &piece, Writing writing)
{
    if (writing == Writing::Spaced || !needsSegmenter(piece))
        return {piece};
    QStringList tokens;
    if (writing == Writing::Japanese) {
        for (const JapaneseToken &token : japaneseTokens(piece))
            tokens.append(token.surface);
    }
    if (tokens.isEmpty())
        tokens = dictionaryTokens(piece);
    return wordsOfTokens(tokens);
}

// French sets ? ! ; : and the closing guillemet apart from their word with a space, and the
// opening guillemet apart from the next; a line must not break there, so they join that word
// with a no-break space.
bool closesFrenchWord(const QString &word)
{
    static const QString marks = QStringLiteral(u"?!;:\u00BB\u203A");
    return std::all_of(word.cbegin(), word.cend(), [](QChar c) { return marks.contains(c); });
}

bool opensFrenchWord(const QString &word)
{
    return word.endsWith(QChar(0x00AB)) || word.endsWith(QChar(0x2039));
}

} // namespace

SentenceWords splitWords(const QString &sentence)
{
    const Writing writing = writingOf(sentence);
    SentenceWords result;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= sentence.size(); ++i) {
        const bool space = i == sentence.size() || isSplitWhiteSpace(sentence.at(i).unicode());
        if (space && start >= 0) {
            const QStringList words = wordsOfPiece(sentence.mid(start, i - start), writing);
            for (qsizetype w = 0; w < words.size(); ++w) {
                // Chinese and Japanese sentences follow one another with no space either.
                const bool spaceAfter = w + 1 == words.size() && (i < sentence.size() || writing == Writing::Spaced);
                const QString &word = words.at(w);
                if (!result.words.isEmpty() && result.spaceAfter.last()
                    && (closesFrenchWord(word) || opensFrenchWord(result.words.last()))) {
                    result.words.last() += QChar(0x00A0) + word;
                    result.spaceAfter.last() = spaceAfter;
                    continue;
                }
                result.words.append(word);
                result.spaceAfter.append(spaceAfter);
            }
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return result;
}

QString japaneseReading(const QString &sentence)
{
    const QList<JapaneseToken> tokens = japaneseTokens(sentence);
    if (tokens.isEmpty())
        return sentence;
    QStringList spoken;
    for (const JapaneseToken &token : tokens)
        spoken.append(token.pronunciation.isEmpty() ? token.surface : token.pronunciation);
    return spoken.join(u' ');
}

} // namespace tavro

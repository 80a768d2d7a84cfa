// The reader's word cursor: how a keyboard reaches one word of the book without a pointer.

#include "screens/reader_screen/reader_view_model.h"

#include "services/reading/pagination.h"
#include "services/reading/word_segmentation.h"

#include <algorithm>

namespace tavro {

int ReaderViewModel::wordCount(int sentence) const
{
    return int(splitWords(m_pages.sentences.at(sentence)).words.size());
}

void ReaderViewModel::setCursor(int sentence, int word)
{
    const bool moved = sentence != m_cursorSentence;
    m_cursorSentence = sentence;
    m_cursorWord = word;
    Q_EMIT cursorChanged();
    if (moved && sentence >= 0) {
        const int page = m_pages.sentencePage.at(sentence);
        Q_EMIT followSentence(views::viewOfPage(page, pagesPerView()), page, m_pages.sentenceInPage.at(sentence));
    }
}

void ReaderViewModel::moveWordCursor(int step)
{
    if (m_closed || sentenceCount() == 0)
        return;
    if (m_cursorSentence < 0) {
        setCursor(m_currentIndex, 0);
        return;
    }
    int sentence = m_cursorSentence;
    int word = m_cursorWord + step;
    // Past a sentence's last word to the next one's first, before its first to the previous one's
    // last; sentences without words are passed over.
    while (word >= wordCount(sentence) && sentence + 1 < sentenceCount()) {
        word -= wordCount(sentence);
        ++sentence;
    }
    while (word < 0 && sentence > 0) {
        --sentence;
        word += wordCount(sentence);
    }
    word = std::clamp(word, 0, std::max(wordCount(sentence) - 1, 0));
    setCursor(sentence, word);
}

void ReaderViewModel::moveSentenceCursor(int step)
{
    if (m_closed || sentenceCount() == 0)
        return;
    const int from = m_cursorSentence < 0 ? m_currentIndex : m_cursorSentence + step;
    setCursor(std::clamp(from, 0, sentenceCount() - 1), 0);
}

void ReaderViewModel::openWordAtCursor()
{
    if (m_cursorSentence < 0 || m_cursorSentence >= sentenceCount())
        return;
    const QString &sentence = m_pages.sentences.at(m_cursorSentence);
    const QStringList words = splitWords(sentence).words;
    if (m_cursorWord >= 0 && m_cursorWord < words.size())
        openDefinition(words.at(m_cursorWord), sentence);
}

void ReaderViewModel::clearWordCursor()
{
    if (m_cursorSentence >= 0)
        setCursor(-1, -1);
}

} // namespace tavro

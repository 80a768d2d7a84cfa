/*
 * Splits every page into sentences with ReadingService::splitPageText and lays them end to end.
 * The per-page lists and the per-sentence page and position lists are filled in the same pass, so
 * they stay aligned.
 */
#include "services/reading/pagination.h"

#include "services/reading/reading_service.h"

namespace tavro {

Pagination paginate(const QStringList &pageTexts, const QString &text)
{
    Pagination book;
    const QStringList single{text};
    // With an empty page list the whole text becomes page 0, which keeps the at-least-one-page
    // invariant.
    const QStringList &pages = pageTexts.isEmpty() ? single : pageTexts;
    book.pageSentences.reserve(pages.size());
    book.pageParagraphStarts.reserve(pages.size());
    book.pageStart.reserve(pages.size());

    for (int p = 0; p < pages.size(); ++p) {
        PageSplit page = ReadingService::splitPageText(pages.at(p));
        // The start is recorded before the page's sentences are appended, so an empty page gets
        // the same start as the next page.
        book.pageStart.append(int(book.sentences.size()));
        for (int j = 0; j < page.sentences.size(); ++j) {
            book.sentences.append(page.sentences.at(j));
            book.sentencePage.append(p);
            book.sentenceInPage.append(j);
        }
        book.pageSentences.append(std::move(page.sentences));
        book.pageParagraphStarts.append(std::move(page.paragraphStarts));
    }
    return book;
}

} // namespace tavro

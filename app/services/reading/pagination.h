#pragma once

#include <QList>
#include <QStringList>

namespace tavro {

/// A book split into pages, paragraphs and sentences, with one running sentence index over the
/// whole book: the index the reading service reports and reading progress stores.
///
/// Invariants: at least one page; sentence j of page p is sentences[pageStart[p] + j];
/// sentencePage and sentenceInPage are as long as sentences.
struct Pagination {
    QList<QStringList> pageSentences; ///< per page, its sentences
    QList<QList<int>> pageParagraphStarts; ///< per page, the in-page indices that open a paragraph
    QStringList sentences; ///< every sentence of the book, page after page
    QList<int> sentencePage; ///< per sentence, its page
    QList<int> sentenceInPage; ///< per sentence, its index within its page
    /// Per page, the index of its first sentence; for a page without sentences, the number of
    /// sentences before it (so it equals the next page's start).
    QList<int> pageStart;

    int pageCount() const { return int(pageSentences.size()); }
};

/// Splits a book. With no page texts the book is one page holding its whole text.
Pagination paginate(const QStringList &pageTexts, const QString &text);

/// Grouping of pages into views: one page, or two side by side from spreadMinWidth on.
namespace views {

/// Window width (logical pixels, inclusive) from which two pages are shown side by side.
constexpr double spreadMinWidth = 900;

constexpr bool useSpread(double windowWidth) { return windowWidth >= spreadMinWidth; }
constexpr int pagesPerView(double windowWidth) { return useSpread(windowWidth) ? 2 : 1; }
constexpr int viewCount(int pageCount, int perView) { return (pageCount + perView - 1) / perView; }
constexpr int viewOfPage(int page, int perView) { return page / perView; }
/// The page shown first (left) in a view.
constexpr int firstPageOfView(int view, int perView) { return view * perView; }
/// The right-hand page of a spread view, or -1 when the view shows one page or the book has no
/// page there (the right half stays empty).
constexpr int secondPageOfView(int view, int perView, int pageCount)
{
    const int page = view * perView + 1;
    return perView == 2 && page < pageCount ? page : -1;
}

} // namespace views

} // namespace tavro

/*
 * Tests paginate, which splits page texts into sentences and indexes them both per page and across
 * the book. When there are no page texts, it uses a single text as the only page. It also tests
 * the views helpers, which group pages into one- or two-page views according to width.
 * verifyConsistent checks that the cross-indexes of any result agree with each other.
 */
#include "services/reading/pagination.h"

#include <QTest>

using namespace tavro;
using namespace Qt::StringLiterals;

class PaginationTest : public QObject {
    Q_OBJECT
private slots:
    void numbersSentencesAcrossPages();
    void entryWithoutPageTexts_data();
    void entryWithoutPageTexts();
    void viewGrouping_data();
    void viewGrouping();
};

namespace {

/// The invariants every pagination keeps, whatever the book.
void verifyConsistent(const Pagination &book)
{
    QVERIFY(book.pageCount() >= 1);
    QCOMPARE(book.pageParagraphStarts.size(), book.pageSentences.size());
    QCOMPARE(book.pageStart.size(), book.pageSentences.size());
    QCOMPARE(book.sentencePage.size(), book.sentences.size());
    QCOMPARE(book.sentenceInPage.size(), book.sentences.size());
    for (int p = 0; p < book.pageCount(); ++p) {
        for (int j = 0; j < book.pageSentences[p].size(); ++j) {
            // A sentence's index in the whole book is its page's start plus its place on the page.
            const int index = book.pageStart[p] + j;
            QCOMPARE(book.sentences[index], book.pageSentences[p][j]);
            QCOMPARE(book.sentencePage[index], p);
            QCOMPARE(book.sentenceInPage[index], j);
        }
    }
}

} // namespace

void PaginationTest::numbersSentencesAcrossPages()
{
    // Page 1 is empty and page 2 holds only spaces, line breaks and a no-break space, so neither
    // yields a sentence.
    const QStringList pages{
        u"The first sentence of the book. The second sentence follows.\n\nA new paragraph starts."_s,
        QString(),
        u"  \n\n\u00A0 "_s,
        u"The last page has one sentence."_s,
    };
    // The text is used only when the page list is empty.
    const Pagination book = paginate(pages, u"ignored when there are pages"_s);
    verifyConsistent(book);
    QCOMPARE(book.pageCount(), 4);
    QCOMPARE(book.sentences.size(), 4);
    // An empty page starts where the next sentence would: pages 1 and 2 hold none, so pages 1 to 3
    // all start at sentence 3.
    QCOMPARE(book.pageStart, (QList<int>{0, 3, 3, 3}));
    QCOMPARE(book.sentencePage, (QList<int>{0, 0, 0, 3}));
    QCOMPARE(book.sentenceInPage, (QList<int>{0, 1, 2, 0}));
    // The blank line on page 0 starts a paragraph at its sentence 2, and pages with no sentences
    // still list a paragraph start at 0.
    QCOMPARE(book.pageParagraphStarts, (QList<QList<int>>{{0, 2}, {0}, {0}, {0}}));
    QVERIFY(book.pageSentences[1].isEmpty());
    QVERIFY(book.pageSentences[2].isEmpty());
}

void PaginationTest::entryWithoutPageTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("sentences");
    QTest::addRow("text becomes the one page")
        << u"The whole text of the book.\n\nIt has two paragraphs."_s
        << QStringList{u"The whole text of the book."_s, u"It has two paragraphs."_s};
    // Even an empty text gives one page, with no sentences.
    QTest::addRow("empty text is one empty page") << QString() << QStringList{};
}

void PaginationTest::entryWithoutPageTexts()
{
    QFETCH(QString, text);
    QFETCH(QStringList, sentences);
    const Pagination book = paginate({}, text);
    verifyConsistent(book);
    QCOMPARE(book.pageCount(), 1);
    QCOMPARE(book.sentences, sentences);
    QCOMPARE(book.pageStart, QList<int>{0});
}

void PaginationTest::viewGrouping_data()
{
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("perView");
    QTest::addColumn<int>("views");
    QTest::addColumn<QList<int>>("viewOfEachPage");
    QTest::addColumn<int>("rightPageOfLastView");

    // A width of 900 gives two pages per view and 899.5 gives one. With five pages in spreads the
    // last view holds only page 4, so it has no right page and gives -1.
    QTest::addRow("5 pages in spreads") << 5 << 900.0 << 2 << 3 << QList<int>{0, 0, 1, 1, 2} << -1;
    QTest::addRow("5 pages one by one") << 5 << 899.5 << 1 << 5 << QList<int>{0, 1, 2, 3, 4} << -1;
    // Six pages fill the last spread, so view 2 holds pages 4 and 5.
    QTest::addRow("6 pages in spreads") << 6 << 1400.0 << 2 << 3 << QList<int>{0, 0, 1, 1, 2, 2} << 5;
    // A single page in a spread still makes one view, whose right page is -1.
    QTest::addRow("one page in a spread") << 1 << 1200.0 << 2 << 1 << QList<int>{0} << -1;
}

void PaginationTest::viewGrouping()
{
    QFETCH(int, pageCount);
    QFETCH(double, width);
    QFETCH(int, perView);
    QFETCH(int, views);
    QFETCH(QList<int>, viewOfEachPage);
    QFETCH(int, rightPageOfLastView);

    QCOMPARE(views::pagesPerView(width), perView);
    // viewCount rounds up, so 5 pages taken two at a time give 3 views.
    QCOMPARE(views::viewCount(pageCount, perView), views);
    QList<int> viewOf;
    for (int p = 0; p < pageCount; ++p)
        viewOf.append(views::viewOfPage(p, perView));
    QCOMPARE(viewOf, viewOfEachPage);
    // The last view's left page is its index times the pages per view, so view 2 of spreads starts
    // at page 4.
    QCOMPARE(views::firstPageOfView(views - 1, perView), (views - 1) * perView);
    QCOMPARE(views::secondPageOfView(views - 1, perView, pageCount), rightPageOfLastView);
}

QTEST_GUILESS_MAIN(PaginationTest)
#include "pagination_test.moc"

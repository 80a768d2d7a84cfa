// The two picture providers of the shelf's cards, without a window: what their addresses ask for,
// and what the pictures hold where the card, its corners and its shadow are.
#include "screens/library_screen/cover_image_provider.h"
#include "screens/library_screen/drawn_cover_provider.h"
#include "screens/library_screen/drawn_cover_request.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>

#include <memory>

using namespace tavro;
using namespace Qt::StringLiterals;

class CoverProvidersTest : public QObject {
    Q_OBJECT
private slots:
    void drawnCoverSource_data();
    void drawnCoverSource();
    void drawnCoverAddress_data();
    void drawnCoverAddress();
    void drawnCoverIsTheCardOverItsShadow();
    void drawnCoversOfEveryColourShadeTheirOwnShadow();
    void coverImageIsCutToTheCard_data();
    void coverImageIsCutToTheCard();
};

// What a card asks for comes back as the request it was made from, as far as an address holds it.
void CoverProvidersTest::drawnCoverSource_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QSizeF>("card");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QString>("id"); // empty: no picture asked for
    const QColor violet = QColor::fromRgba(0xff6b4f9e);
    QTest::addRow("a card at ratio 1") << violet << QSizeF(200, 255) << 1.0 << u"ff6b4f9e/200x255/16@1"_s;
    QTest::addRow("a translucent colour keeps its opacity")
        << QColor(0x6b, 0x4f, 0x9e, 0x80) << QSizeF(200, 255) << 1.0 << u"806b4f9e/200x255/16@1"_s;
    QTest::addRow("a card between pixels at a fractional ratio")
        << violet << QSizeF(199.6, 255.4) << 1.25 << u"ff6b4f9e/200x255/16@1.25"_s;
    QTest::addRow("a card not laid out yet") << violet << QSizeF(0, 255) << 1.0 << QString();
}

void CoverProvidersTest::drawnCoverSource()
{
    QFETCH(QColor, color);
    QFETCH(QSizeF, card);
    QFETCH(qreal, ratio);
    QFETCH(QString, id);
    const QUrl source = DrawnCoverSources::source(color, card, 16, ratio);
    if (id.isEmpty()) {
        QVERIFY(source.isEmpty());
        return;
    }
    QCOMPARE(source.toString(), u"image://drawncovers/"_s + id);
    const std::optional<DrawnCoverRequest> request = DrawnCoverRequest::fromId(id);
    QVERIFY(request);
    QCOMPARE(request->color.rgba(), color.rgba());
    QCOMPARE(request->card, card.toSize());
    QCOMPARE(request->room, 16);
    QCOMPARE(request->scale, ratio);
}

void CoverProvidersTest::drawnCoverAddress_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QSize>("size"); // empty: no picture
    QTest::addRow("card and room at ratio 1") << u"ff6b4f9e/200x255/16@1"_s << QSize(232, 287);
    QTest::addRow("twice the pixels at ratio 2") << u"ff6b4f9e/200x255/16@2"_s << QSize(464, 574);
    QTest::addRow("a card too large to paint") << u"ff6b4f9e/100000x255/16@1"_s << QSize(0, 0);
    QTest::addRow("a ratio beyond any screen") << u"ff6b4f9e/200x255/16@20"_s << QSize(0, 0);
    QTest::addRow("no ratio") << u"ff6b4f9e/200x255/16"_s << QSize(0, 0);
    QTest::addRow("a colour that is no number") << u"zz6b4f9e/200x255/16@1"_s << QSize(0, 0);
    QTest::addRow("a colour without its opacity") << u"6b4f9e/200x255/16@1"_s << QSize(0, 0);
    QTest::addRow("a ratio that is no number") << u"ff6b4f9e/200x255/16@1.2.5"_s << QSize(0, 0);
}

void CoverProvidersTest::drawnCoverAddress()
{
    QFETCH(QString, id);
    QFETCH(QSize, size);
    DrawnCoverProvider provider;
    QSize reported;
    const QImage image = provider.requestImage(id, &reported, {});
    QCOMPARE(image.size(), size);
    QCOMPARE(reported, image.size());
}

void CoverProvidersTest::drawnCoverIsTheCardOverItsShadow()
{
    const QColor color = QColor::fromRgba(0xff6b4f9e);
    const int room = 16;
    const QImage image = DrawnCoverProvider().paint(color, QSize(200, 255), room, 12, 1.0)
                             .convertToFormat(QImage::Format_ARGB32);
    const auto alpha = [&](int x, int y) { return qAlpha(image.pixel(x, y)); };

    // Nearly the full colour near where the gradient starts, its corner cut round.
    const QRgb start = image.pixel(room + 20, room + 20);
    QVERIFY2(qAlpha(start) >= 245, qPrintable(QString::number(qAlpha(start))));
    QVERIFY(qAbs(qRed(start) - color.red()) <= 2 && qAbs(qBlue(start) - color.blue()) <= 2);
    QVERIFY2(alpha(room, room) < 100, "the card's corner is rounded off");
    // Translucent where it ends, with some shadow underneath.
    const int end = alpha(room + 190, room + 245);
    QVERIFY2(end > 0.6 * 255 - 2 && end < 235, qPrintable(QString::number(end)));
    // The shadow falls downwards, in the card's colour, fainter than the card.
    const int below = alpha(room + 100, room + 255 + 3);
    const int above = alpha(room + 100, room - 3);
    QVERIFY2(below > above && below < 0.4 * 255, qPrintable(u"%1 %2"_s.arg(below).arg(above)));
    QVERIFY(qBlue(image.pixel(room + 100, room + 255 + 3)) > qGreen(image.pixel(room + 100, room + 255 + 3)));
    QCOMPARE(alpha(0, 0), 0);
}

// Cards of every colour share one blurred shadow shape; each still gets a shadow of its own colour
// and as strong as the first one painted.
void CoverProvidersTest::drawnCoversOfEveryColourShadeTheirOwnShadow()
{
    const int room = 16;
    const QPoint underneath(room + 100, room + 255 + 3);
    int firstShadow = -1;
    DrawnCoverProvider provider;
    for (const QRgb argb : {0xff6b4f9eu, 0xffb5651du, 0xff6b4f9eu}) {
        const QColor color = QColor::fromRgba(argb);
        const QRgb shadow = provider.paint(color, QSize(200, 255), room, 12, 1.0)
                                .convertToFormat(QImage::Format_ARGB32)
                                .pixel(underneath);
        if (firstShadow < 0)
            firstShadow = qAlpha(shadow);
        QCOMPARE(qAlpha(shadow), firstShadow);
        const bool redder = color.red() > color.blue();
        QCOMPARE(qRed(shadow) > qBlue(shadow), redder);
    }
    QVERIFY(firstShadow > 0);
}

void CoverProvidersTest::coverImageIsCutToTheCard_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QSize>("size"); // empty: no picture
    QTest::addRow("the card's size") << u"c0ffee-01/200x255@1"_s << QSize(200, 255);
    QTest::addRow("twice the pixels at ratio 2") << u"c0ffee-01/200x255@2"_s << QSize(400, 510);
    QTest::addRow("a cover the cache does not hold") << u"0bad/200x255@1"_s << QSize(0, 0);
    QTest::addRow("no card size") << u"c0ffee-01"_s << QSize(0, 0);
    QTest::addRow("a card too large to cut") << u"c0ffee-01/200x100000@1"_s << QSize(0, 0);
}

void CoverProvidersTest::coverImageIsCutToTheCard()
{
    QFETCH(QString, id);
    QFETCH(QSize, size);
    // A tall picture, red above blue: cut to a card, the middle stays and the corners go.
    QImage picture(60, 90, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 60; ++x)
            picture.setPixel(x, y, qRgb(255, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&buffer, "PNG"));
    auto cache = std::make_shared<CoverImageCache>();
    cache->insert(u"c0ffee-01"_s, png); // keys are hex digits, as coverKey makes them

    CoverImageProvider provider(cache);
    const QImage image = provider.requestImage(id, nullptr, {}).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), size);
    if (image.isNull())
        return;
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0);
    QCOMPARE(image.pixel(image.width() / 2, image.height() / 4), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(image.width() / 2, image.height() * 3 / 4), qRgb(0, 0, 255));
}

QTEST_MAIN(CoverProvidersTest)
#include "cover_providers_test.moc"

/*
 * Turns a book's stored Base64 cover into a picture sized for its card. decodeCover checks that
 * the text decodes to bytes an image reader accepts, and coverKey names those bytes in the shared
 * cache. requestImage runs on the image loader's thread: it reads the key and the card's size from
 * the URL id, loads the cached bytes and hands the picture to fitToCard. A step that fails gives a
 * null image of size 0 x 0.
 */
#include "screens/library_screen/cover_image_provider.h"

#include "theme/app_theme.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace tavro {

CoverImageProvider::CoverImageProvider(std::shared_ptr<const CoverImageCache> cache)
    : QQuickImageProvider(QQuickImageProvider::Image, QQuickImageProvider::ForceAsynchronousImageLoading),
      m_cache(std::move(cache))
{
}

std::optional<QByteArray> CoverImageProvider::decodeCover(const QString &base64)
{
    // Aborting on a bad character, rather than skipping it, makes a damaged text give no cover
    // instead of wrong bytes.
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(decoded.decoded);
    // canRead looks only at the header; the full decode waits for requestImage.
    if (!QImageReader(&buffer).canRead())
        return std::nullopt;
    return decoded.decoded;
}

// Each hash is written as 16 lowercase hex digits, padded with zeros, which the pattern in
// requestImage accepts.
QString CoverImageProvider::coverKey(const QString &bookId, const QString &base64)
{
    // Hex digits only: the key travels in an image URL untouched.
    return u"%1-%2"_s.arg(qulonglong(qHash(bookId)), 16, 16, QChar(u'0')).arg(qulonglong(qHash(base64)), 16, 16, QChar(u'0'));
}

QImage CoverImageProvider::fitToCard(const QImage &picture, QSize target, qreal radius)
{
    // For example, a 200x300 picture for a 100x100 target scales to 100x150, and the offset on the
    // next lines puts it at y = -25, cutting 25 px from the top and from the bottom.
    const QImage scaled = picture.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage card(target, QImage::Format_ARGB32_Premultiplied);
    card.fill(Qt::transparent);
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(target)), radius, radius);
    painter.setClipPath(shape);
    painter.drawImage(QPoint((target.width() - scaled.width()) / 2, (target.height() - scaled.height()) / 2), scaled);
    return card;
}

QImage CoverImageProvider::requestImage(const QString &id, QSize *size, const QSize &)
{
    // <key>/<w>x<h>@<ratio>: the card in logical pixels and the device's pixel ratio.
    static const QRegularExpression form(u"^([0-9a-f-]+)/(\\d+)x(\\d+)@([0-9.]+)$"_s);
    const auto match = form.match(id);
    QImage image;
    if (match.hasMatch()) {
        const QSize card(match.captured(2).toInt(), match.captured(3).toInt());
        const qreal ratio = match.captured(4).toDouble();
        // A 120x180 card at ratio 1.5 gives a 180x270 target in device pixels.
        const QSize target(qRound(card.width() * ratio), qRound(card.height() * ratio));
        // A ratio above 8, a side above 4096 or an empty target leaves the image null.
        if (const auto bytes = m_cache->find(match.captured(1)); bytes && !target.isEmpty() && ratio <= 8
            && card.width() <= 4096 && card.height() <= 4096)
            image.loadFromData(*bytes);
        if (!image.isNull())
            image = fitToCard(image, target, AppTheme::coverRadius * ratio);
    }
    if (size)
        *size = image.size();
    return image;
}

} // namespace tavro

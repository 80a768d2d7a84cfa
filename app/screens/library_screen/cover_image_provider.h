#pragma once

#include "screens/common/cover_image_cache.h"

#include <QByteArray>
#include <QQuickImageProvider>

#include <memory>
#include <optional>

namespace tavro {

/// Serves covers as "image://covers/<key>/<w>x<h>@<ratio>" for a card of w x h logical pixels on a
/// screen of that device pixel ratio: decoded on
/// the image loader's thread, never on the interface thread, scaled to cover the requested size,
/// cut to it around the centre and given the card's rounded corners (so that the card needs no
/// mask pass of its own). A key that is not in the cache, or bytes that are no image, yield a
/// null image.
class CoverImageProvider : public QQuickImageProvider {
public:
    static constexpr auto providerId = "covers";

    explicit CoverImageProvider(std::shared_ptr<const CoverImageCache> cache);
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
    /// The picture cut to the target (device pixels) with corners of radius (device pixels).
    static QImage fitToCard(const QImage &picture, QSize target, qreal radius);

    /// The image file in a Base64 text, when it decodes and its header is that of a readable
    /// image (the rest is decoded off the interface thread).
    static std::optional<QByteArray> decodeCover(const QString &base64);
    /// The cover key of a book's stored cover: changes when the cover or the book does.
    static QString coverKey(const QString &bookId, const QString &base64);

private:
    std::shared_ptr<const CoverImageCache> m_cache;
};

} // namespace tavro

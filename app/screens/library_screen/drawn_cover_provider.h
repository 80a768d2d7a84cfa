#pragma once

#include <QColor>
#include <QImage>
#include <QMutex>
#include <QQuickImageProvider>
#include <QRectF>
#include <QSize>

#include <functional>
#include <vector>

namespace tavro {

/// Serves the backdrop of a drawn cover for the DrawnCoverRequest its id names (the address after
/// "image://drawncovers/"; DrawnCovers.source makes it for QML): a card of that size with rounded
/// corners, filled with a diagonal gradient from the colour to the colour at 60 % opacity, over a
/// soft shadow of the colour at 40 % that falls 4 px down. The image is the card with `room` on
/// every side for the shadow, painted at the device's pixel ratio (all sizes in the request are
/// logical pixels). The request names the size itself, not a source size beside it, so that a
/// card growing into its final size loads no picture of a size on the way. One picture per
/// colour and size, kept by the image cache, stands in for three graphical effects per card, each
/// of which was an offscreen pass.
class DrawnCoverProvider : public QQuickImageProvider {
public:
    static constexpr auto providerId = "drawncovers";

    DrawnCoverProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    /// The backdrop itself: card size and room in logical pixels, painted at scale.
    QImage paint(const QColor &color, QSize card, int room, int radius, qreal scale);

private:
    /// A blurred shadow mask, by everything that shapes it (the picture's size follows from the
    /// card and the scale). Its blur depends on the colour's opacity alone, so cards of every
    /// colour share one.
    struct ShadowMask {
        QRectF card;
        int radius;
        int alpha;
        qreal scale;
        QImage mask;
    };
    QImage shadowMask(const QRectF &card, int radius, int alpha, qreal scale, const std::function<QImage()> &make);

    // A handful at most (one per card size and screen); the oldest goes past a few. Images are
    // requested from the interface thread and from the image loader's.
    QMutex m_masksMutex;
    std::vector<ShadowMask> m_masks;
};

} // namespace tavro

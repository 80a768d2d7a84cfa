#pragma once

#include <QColor>
#include <QImage>
#include <QQuickImageProvider>
#include <QSize>

namespace tavro {

/// Serves the backdrop of a drawn cover as "image://drawncovers/<AARRGGBB>/<w>x<h>/<room>@<ratio>": a
/// card of w x h with rounded corners, filled with a diagonal gradient from the colour to the
/// colour at 60 % opacity, over a soft shadow of the colour at 40 % that falls 4 px down. The
/// image is the card with `room` on every side for the shadow, painted at the device's pixel
/// ratio (all sizes in the address are logical pixels). The address names the size itself, not a
/// source size beside it, so that a card growing into its final size loads no picture of a size
/// on the way. One picture per colour and size, kept by the image
/// cache, stands in for three graphical effects per card, each of which was an offscreen pass.
class DrawnCoverProvider : public QQuickImageProvider {
public:
    static constexpr auto providerId = "drawncovers";

    DrawnCoverProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    /// The backdrop itself: card size and room in logical pixels, painted at scale.
    static QImage paint(const QColor &color, QSize card, int room, int radius, qreal scale);
};

} // namespace tavro

/*
 * Paints the backdrops of drawn covers: requestImage reads a DrawnCoverRequest from the id, and
 * paint draws a rounded card with a gradient over a tinted, blurred shadow. The blurred mask costs
 * the most and depends only on the card's rectangle, radius, alpha and scale, so shadowMask keeps
 * the last eight under a mutex, shared by cards of every hue. paint then tints its own copy of the
 * mask with the shade. blurAlpha is a Gaussian blur, run over rows and then over columns.
 */
#include "screens/library_screen/drawn_cover_provider.h"

#include "screens/library_screen/drawn_cover_request.h"
#include "theme/app_theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavro {

namespace {

// The shadow's look: a Gaussian blur of 12 px radius (deviation (12 + 1) / 3.3333, as a blur of
// 25 samples draws it), 4 px down.
constexpr qreal shadowRadius = 12;
constexpr qreal shadowOffset = 4;

// Blurs the alpha channel of a premultiplied ARGB image in place, rows then columns; the
// colour channels are left black for the shade to be put in.
void blurAlpha(QImage &image, qreal radius)
{
    // Example: radius 12 at scale 2 is 24, which gives 24 taps, 49 samples and a deviation of 25 /
    // 3.3333 = 7.5.
    const int taps = int(std::ceil(radius));
    const qreal deviation = (radius + 1) / 3.3333;
    std::vector<float> kernel(size_t(2 * taps + 1));
    float sum = 0;
    // The weights are scaled to add up to 1, so an opaque area far from any edge stays at 255.
    for (int i = -taps; i <= taps; ++i)
        sum += kernel[size_t(i + taps)] = float(std::exp(-(i * i) / (2 * deviation * deviation)));
    for (float &k : kernel)
        k /= sum;

    const int w = image.width(), h = image.height();
    std::vector<float> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * size_t(w) + size_t(x)] = float(qAlpha(line[x]));
    }
    // One line at a time through a buffer with `taps` zeros on either side.
    std::vector<float> padded(size_t(std::max(w, h) + 2 * taps));
    const auto blurLine = [&](float *first, int length, int step) {
        // Clearing first matters because a line shorter than the last one would otherwise read
        // that line's values in its tail.
        std::fill(padded.begin(), padded.end(), 0.0f);
        for (int i = 0; i < length; ++i)
            padded[size_t(i + taps)] = first[i * step];
        for (int i = 0; i < length; ++i) {
            const float *window = padded.data() + i;
            float v = 0;
            for (size_t k = 0; k < kernel.size(); ++k)
                v += kernel[k] * window[k];
            first[i * step] = v;
        }
    };
    for (int y = 0; y < h; ++y)
        blurLine(alpha.data() + size_t(y) * size_t(w), w, 1);
    // This pass runs down the columns, with a step of one row width, over values already blurred
    // along the rows.
    for (int x = 0; x < w; ++x)
        blurLine(alpha.data() + x, h, w);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgba(0, 0, 0, std::clamp(int(std::lround(alpha[size_t(y) * size_t(w) + size_t(x)])), 0, 255));
    }
}

} // namespace

DrawnCoverProvider::DrawnCoverProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage DrawnCoverProvider::shadowMask(const QRectF &card, int radius, int alpha, qreal scale,
                                      const std::function<QImage()> &make)
{
    {
        // The lock is held only to look up and to store, so the mask is made without holding it.
        const QMutexLocker lock(&m_masksMutex);
        for (const ShadowMask &made : m_masks) {
            if (made.card == card && made.radius == radius && made.alpha == alpha && made.scale == scale)
                return made.mask;
        }
    }
    QImage mask = make();
    const QMutexLocker lock(&m_masksMutex);
    // Past eight masks, the one stored first goes, however recently it was used.
    if (m_masks.size() >= 8)
        m_masks.erase(m_masks.begin());
    m_masks.push_back({card, radius, alpha, scale, mask});
    return mask;
}

QImage DrawnCoverProvider::paint(const QColor &color, QSize card, int room, int radius, qreal scale)
{
    // Example: a 120x180 card with a room of 16 at scale 2 gives 152x212 logical pixels, an image
    // of 304x424.
    const QSize logical(card.width() + 2 * room, card.height() + 2 * room);
    QImage image(QSize(qRound(logical.width() * scale), qRound(logical.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRectF cardRect(room, room, card.width(), card.height());
    QPainterPath shape;
    shape.addRoundedRect(cardRect, radius, radius);
    QLinearGradient fill(QPointF(room, room), QPointF(room + card.width(), room + card.height()));
    QColor faded = color;
    // The far end keeps 60 % of the colour's own opacity.
    faded.setAlphaF(color.alphaF() * 0.6f);
    fill.setColorAt(0, color);
    fill.setColorAt(1, faded);

    // The shadow takes its shape from the filled card, translucent end included.
    QImage shadow = shadowMask(cardRect, radius, color.alpha(), scale, [&] {
        QImage mask(image.size(), QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        // The offset is in logical pixels, applied after the scale, so the shadow falls 4 x scale
        // device pixels.
        p.translate(0, shadowOffset);
        p.fillPath(shape, fill);
        p.end();
        // The blur radius is in device pixels, since the mask already is.
        blurAlpha(mask, shadowRadius * scale);
        return mask;
    });
    QColor shade = color;
    shade.setAlphaF(0.4f);
    {
        // Painting makes the copy its own, by Qt's implicit sharing, so the cached mask stays
        // untinted.
        QPainter p(&shadow);
        // SourceIn keeps the mask's alpha, scaled by the shade's 0.4, and puts in the shade's
        // colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(shadow.rect(), shade);
    }

    QPainter p(&image);
    // The shadow is drawn before the scale is set, since it is already in device pixels; the card
    // is painted after it, in logical ones.
    p.drawImage(0, 0, shadow);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.fillPath(shape, fill);
    return image;
}

QImage DrawnCoverProvider::requestImage(const QString &id, QSize *size, const QSize &)
{
    QImage image;
    // An id that does not parse gives a null image of size 0 x 0.
    if (const std::optional<DrawnCoverRequest> request = DrawnCoverRequest::fromId(id))
        image = paint(request->color, request->card, request->room, AppTheme::coverRadius, request->scale);
    if (size)
        *size = image.size();
    return image;
}

} // namespace tavro

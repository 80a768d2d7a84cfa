/*
 * Writes and reads the id of a drawn cover and builds its image URL for QML. toId prints the
 * colour as AARRGGBB hex, then the size, the room and the ratio. fromId matches the same form and
 * refuses anything past the limits, so the provider never paints an oversized picture.
 */
#include "screens/library_screen/drawn_cover_request.h"

#include "screens/library_screen/drawn_cover_provider.h"

#include <QLocale>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace tavro {

QString DrawnCoverRequest::toId() const
{
    // The ratio in as few digits as read back exactly (a screen at 1.25 gives "1.25").
    return u"%1/%2x%3/%4@%5"_s.arg(color.rgba(), 8, 16, QLatin1Char('0'))
        .arg(card.width())
        .arg(card.height())
        .arg(room)
        .arg(QString::number(scale, 'g', QLocale::FloatingPointShortest));
}

std::optional<DrawnCoverRequest> DrawnCoverRequest::fromId(const QString &id)
{
    static const QRegularExpression form(u"^([0-9a-fA-F]{8})/(\\d+)x(\\d+)/(\\d+)@([0-9.]+)$"_s);
    const QRegularExpressionMatch match = form.match(id);
    if (!match.hasMatch())
        return std::nullopt;
    DrawnCoverRequest request{
        .color = QColor::fromRgba(match.captured(1).toUInt(nullptr, 16)),
        .card = QSize(match.captured(2).toInt(), match.captured(3).toInt()),
        .room = match.captured(4).toInt(),
        .scale = match.captured(5).toDouble(),
    };
    // Digits past an int's range read as 0, which the limits below refuse too.
    if (request.card.isEmpty() || request.card.width() > maxCardSide || request.card.height() > maxCardSide
        || request.room > maxRoom || !(request.scale > 0 && request.scale <= maxScale))
        return std::nullopt;
    return request;
}

QUrl DrawnCoverSources::source(const QColor &color, const QSizeF &card, int room, qreal scale)
{
    // toSize rounds, so a card 0.4 wide becomes empty and gets no URL, and QML loads nothing.
    const QSize pixels = card.toSize();
    if (pixels.isEmpty())
        return {};
    const DrawnCoverRequest request{.color = color, .card = pixels, .room = room, .scale = scale};
    return QUrl(u"image://"_s + QLatin1String(DrawnCoverProvider::providerId) + u'/' + request.toId());
}

} // namespace tavro

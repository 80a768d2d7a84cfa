#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <optional>

namespace tavro {

/// The backdrop a drawn cover asks DrawnCoverProvider for: the card's colour, its size and the
/// room on every side for the shadow (logical pixels), and the screen's device pixel ratio. Its
/// id, the address after "image://drawncovers/", is "<AARRGGBB>/<w>x<h>/<room>@<ratio>"; toId and
/// fromId are the only code that writes or reads it.
struct DrawnCoverRequest {
    QColor color;
    QSize card;
    int room = 0;
    qreal scale = 1;

    // The most the provider paints: an id asking for more names no picture.
    static constexpr int maxCardSide = 4096;
    static constexpr int maxRoom = 256;
    static constexpr qreal maxScale = 8;

    QString toId() const;
    /// The request an id names; none when the id is malformed or asks for more than the limits.
    static std::optional<DrawnCoverRequest> fromId(const QString &id);
};

/// For QML as the `DrawnCovers` singleton: where a card's backdrop comes from.
class DrawnCoverSources : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(DrawnCovers)
    QML_SINGLETON

public:
    explicit DrawnCoverSources(QObject *parent = nullptr) : QObject(parent) {}

    /// The backdrop of a card of this colour and size (rounded to whole logical pixels) at a
    /// device pixel ratio; empty while the card has no size, as before it is laid out.
    Q_INVOKABLE static QUrl source(const QColor &color, const QSizeF &card, int room, qreal scale);
};

} // namespace tavro

#include "cover_image_provider.h"

#include "store.h"

#include <QBuffer>
#include <QImageReader>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace tavro {

CoverImageProvider::CoverImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

std::optional<QByteArray> CoverImageProvider::decodeCover(const QString &base64)
{
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(decoded.decoded);
    if (!QImageReader(&buffer).canRead())
        return std::nullopt;
    return decoded.decoded;
}

QImage CoverImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const QString bookId = QUrl::fromPercentEncoding(id.section(u'/', 0, 0).toUtf8());
    const Store *store = Stores::find(u"library"_s);
    QImage image;
    if (store) {
        if (const ValueMap *map = store->get(bookId).asMap()) {
            if (const auto bytes = decodeCover(map->text(u"coverImageBase64"_s)))
                image.loadFromData(*bytes);
        }
    }
    if (size)
        *size = image.size();
    if (!image.isNull() && requestedSize.isValid())
        image = image.scaled(requestedSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return image;
}

} // namespace tavro

#include "cover_image_provider.h"

#include <QBuffer>
#include <QImageReader>
#include <QMutexLocker>

using namespace Qt::StringLiterals;

namespace tavro {

void CoverImageCache::insert(const QString &key, const QByteArray &bytes)
{
    const QMutexLocker lock(&m_mutex);
    if (m_bytes.contains(key))
        return;
    m_bytes.insert(key, bytes);
    m_order.append(key);
    while (m_order.size() > m_capacity)
        m_bytes.remove(m_order.takeFirst());
}

std::optional<QByteArray> CoverImageCache::find(const QString &key) const
{
    const QMutexLocker lock(&m_mutex);
    const auto it = m_bytes.constFind(key);
    if (it == m_bytes.cend())
        return std::nullopt;
    return *it;
}

bool CoverImageCache::contains(const QString &key) const
{
    const QMutexLocker lock(&m_mutex);
    return m_bytes.contains(key);
}

CoverImageProvider::CoverImageProvider(std::shared_ptr<const CoverImageCache> cache)
    : QQuickImageProvider(QQuickImageProvider::Image, QQuickImageProvider::ForceAsynchronousImageLoading),
      m_cache(std::move(cache))
{
}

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

QString CoverImageProvider::coverKey(const QString &bookId, const QString &base64)
{
    // Hex digits only: the key travels in an image URL untouched.
    return u"%1-%2"_s.arg(qulonglong(qHash(bookId)), 16, 16, QChar(u'0')).arg(qulonglong(qHash(base64)), 16, 16, QChar(u'0'));
}

QImage CoverImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    QImage image;
    if (const auto bytes = m_cache->find(id))
        image.loadFromData(*bytes);
    if (size)
        *size = image.size();
    if (!image.isNull() && requestedSize.isValid() && !requestedSize.isEmpty())
        image = image.scaled(requestedSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return image;
}

} // namespace tavro

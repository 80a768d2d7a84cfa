/*
 * A mutex-guarded map of cover bytes, with insertion order kept in a list; each call holds the
 * lock for its whole body, and an insert past capacity evicts the oldest keys first.
 */
#include "screens/common/cover_image_cache.h"

#include <QMutexLocker>

namespace tavro {

void CoverImageCache::insert(const QString &key, const QByteArray &bytes)
{
    const QMutexLocker lock(&m_mutex);
    // A key already present keeps its first bytes and its place in the order.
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

} // namespace tavro

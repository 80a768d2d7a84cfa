#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavro {

/// Cover image files waiting for the image provider, by cover key. The shelf puts a book's cover
/// here when its card first asks for it, on the interface thread; the provider reads it on the
/// image loader's thread. Keeps the most recent covers only: a card made again for a cover that
/// was dropped puts it back.
class CoverImageCache {
public:
    explicit CoverImageCache(qsizetype capacity = 256) : m_capacity(capacity) {}

    void insert(const QString &key, const QByteArray &bytes);
    std::optional<QByteArray> find(const QString &key) const;
    bool contains(const QString &key) const;

private:
    mutable QMutex m_mutex;
    qsizetype m_capacity;
    QHash<QString, QByteArray> m_bytes;
    QStringList m_order; // oldest first
};

} // namespace tavro

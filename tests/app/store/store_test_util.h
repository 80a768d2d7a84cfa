#pragma once

// Byte-level helpers for store tests: build frames by hand, damage files, read them back.

#include "store/little_endian.h"
#include "store/store_codec.h"
#include "store/value.h"
#include "tests/support/value_printers.h"

#include <QByteArray>
#include <QFile>
#include <QTest>

namespace storetest {

inline QByteArray le32(quint32 v)
{
    return tavro::le::u32Bytes(v);
}

inline QByteArray le64(double d)
{
    return tavro::le::f64Bytes(d);
}

inline QByteArray textKey(const QByteArray &utf8)
{
    return QByteArray(1, '\1') + char(utf8.size()) + utf8;
}

/// A frame around any body (key and value bytes), with a correct length and checksum.
inline QByteArray rawFrame(const QByteArray &body)
{
    QByteArray frame = le32(quint32(body.size() + 8)) + body;
    return frame + le32(tavro::codec::crc32(frame));
}

inline QByteArray frame(const tavro::StoreKey &key, const tavro::Value &value)
{
    QByteArray out;
    tavro::codec::appendFrame(out, key, &value);
    return out;
}

inline QByteArray deletion(const tavro::StoreKey &key)
{
    QByteArray out;
    tavro::codec::appendFrame(out, key, nullptr);
    return out;
}

/// Recomputes the checksum of the frame starting at offset (its length field taken as it is).
inline void fixChecksum(QByteArray &file, qsizetype offset)
{
    const quint32 length = tavro::le::readU32(file.constData() + offset);
    const QByteArray crc = le32(tavro::codec::crc32(QByteArrayView(file.constData() + offset, length - 4)));
    file.replace(offset + length - 4, 4, crc);
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace storetest

// Reading a save's body when its size is all that can be trusted: every count and every length
// in it is checked against the bytes left before anything is allocated for it, and the script
// text is inflated up to a limit. Qt's own operator>> for lists reserves whatever count a file
// states, and qUncompress believes the size a file states and then keeps doubling.
#pragma once

#include <type_traits>

#include <QByteArray>
#include <QByteArrayView>
#include <QDataStream>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QSize>
#include <QString>

class QIODevice;

class TSaveReader
{
public:
    // Reads device from where it stands up to the position end, the body's end.
    TSaveReader(QIODevice &device, qint64 end);

    // False once anything was damaged, cut short or read past the body's end.
    bool Ok() const { return FStream.status() == QDataStream::Ok && Left() >= 0; }

    void Fail() { FStream.setStatus(QDataStream::ReadCorruptData); }

    qint64 Left() const;

    // Values whose size the file does not state are Qt's.
    template <typename T>

    requires(
        std::is_arithmetic_v<
            T> || std::is_same_v<T, QPoint> || std::is_same_v<T, QSize> || std::is_same_v<T, QDateTime>)
        TSaveReader &
        operator>>(T &value)
    {
        FStream >> value;
        return *this;
    }

    TSaveReader &operator>>(QString &text);
    TSaveReader &operator>>(QByteArray &bytes);

    TSaveReader &operator>>(QPair<QString, qint32> &pair)
    {
        return *this >> pair.first >> pair.second;
    }

    // A list as Qt writes it: a 32-bit count, then the items.
    template <typename T> TSaveReader &operator>>(QList<T> &list)
    {
        list.clear();
        const qint64 count = ReadCount(SmallestSize<T>());
        list.reserve(count);
        for (qint64 i = 0; i < count && Ok(); ++i) {
            *this >> list.emplace_back();
        }
        return *this;
    }

    // A 32-bit count of items that take at least itemBytes each: 0, and the reader failed,
    // when the bytes left cannot hold that many.
    qint64 ReadCount(qint64 itemBytes);

    // The length in bytes of the string or byte array that comes next, without reading it:
    // -1 for a null one; -2, and the reader failed, when the bytes left cannot hold it.
    qint64 PeekLength();

private:
    template <typename T> static constexpr qint64 SmallestSize()
    {
        // A string is at least its length.
        if constexpr (std::is_same_v<T, QString>) {
            return 4;
        } else if constexpr (std::is_same_v<T, QPair<QString, qint32>>) {
            return 8;
        } else {
            static_assert(std::is_arithmetic_v<T>);
            return sizeof(T);
        }
    }

    QDataStream FStream;
    qint64 FEnd = 0;
};

// Inflates text compressed by qCompress (its size big-endian in four bytes, then a zlib
// stream) into out; false when the stated size passes maxBytes, or the stream is damaged or
// would give more than it states. Inflating stops at that point: a stream that would give
// gigabytes costs no more than maxBytes.
bool InflateCompressed(QByteArrayView packed, qint64 maxBytes, QByteArray &out);

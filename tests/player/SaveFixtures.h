// Saves as a damaged or hostile file would have them: the script text replaced by any
// compressed bytes, a count changed, and compressed text of a size no story holds, made a
// piece at a time so that making it costs the test no memory.
#pragma once

#include <algorithm>
#include <zlib.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QString>
#include <QtEndian>

// The bytes of qCompress's form for size bytes of fill, stating stated as the size.
inline QByteArray CompressedFill(qint64 size, char fill, quint32 stated)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(stated, out.data());
    z_stream zs {};
    deflateInit(&zs, Z_BEST_COMPRESSION);
    QByteArray piece(1 << 20, fill);
    char buffer[1 << 16];
    for (qint64 done = 0; done < size || zs.avail_in > 0;) {
        if (zs.avail_in == 0) {
            const qint64 n = std::min<qint64>(piece.size(), size - done);
            zs.next_in = reinterpret_cast<Bytef *>(piece.data());
            zs.avail_in = static_cast<uInt>(n);
            done += n;
        }
        zs.next_out = reinterpret_cast<Bytef *>(buffer);
        zs.avail_out = sizeof buffer;
        deflate(&zs, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - zs.avail_out));
    }
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef *>(buffer);
        zs.avail_out = sizeof buffer;
        status = deflate(&zs, Z_FINISH);
        out.append(buffer, qsizetype(sizeof buffer - zs.avail_out));
    }
    deflateEnd(&zs);
    return out;
}

// A save's bytes with the length and hash made to fit its body again.
inline QByteArray Resealed(QByteArray bytes)
{
    const QByteArray body = bytes.mid(16, bytes.size() - 16 - 32);
    qToBigEndian<quint32>(quint32(body.size()), bytes.data() + 12);
    return bytes.left(16) + body + QCryptographicHash::hash(body, QCryptographicHash::Sha256);
}

// A save of version 1 around body, with its length and hash.
inline QByteArray SaveOf(const QByteArray &body)
{
    return Resealed(QByteArray("QIVSAVE\n\0\0\0\x01\0\0\0\0", 16) + body + QByteArray(32, '\0'));
}

// The two byte arrays of the summary at the front of a save's body.
enum class TPackedField
{
    Thumbnail,
    ScriptText
};

// good with the thumbnail's PNG or the compressed script text replaced by value.
inline QByteArray WithField(const QByteArray &good, TPackedField field, const QByteArray &value)
{
    const QByteArray body = good.mid(16, good.size() - 16 - 32);
    QDataStream in(body);
    in.setVersion(QDataStream::Qt_6_4);
    QString text;
    QDateTime time;
    QByteArray bytes;
    in >> text >> text >> time >> text >> text >> text;
    if (field == TPackedField::ScriptText) {
        in >> bytes;
    }
    const qsizetype from = in.device()->pos();
    in >> bytes;
    const qsizetype to = in.device()->pos();
    QByteArray replaced;
    QDataStream out(&replaced, QIODevice::WriteOnly);
    out << value;
    return Resealed(good.left(16) + body.left(from) + replaced + body.mid(to) + good.right(32));
}

// good with the first 32-bit count of value was that stands before the bytes after changed to
// count; the bytes unchanged when there is none.
inline QByteArray WithCount(
    const QByteArray &good, quint32 was, const QByteArray &after, quint32 count)
{
    QByteArray pattern(4, '\0');
    qToBigEndian<quint32>(was, pattern.data());
    pattern += after;
    QByteArray bytes = good;
    const qsizetype at = bytes.indexOf(pattern, 16);
    if (at < 0) {
        return bytes;
    }
    qToBigEndian<quint32>(count, bytes.data() + at);
    return Resealed(bytes);
}

// Saves as a damaged or hostile file would have them: the script text or the thumbnail
// replaced by any bytes, a count changed, and compressed text of a size no story holds, made
// a piece at a time so that making it costs the test no memory.
#pragma once

#include <algorithm>
#include <string_view>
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

// A save of format 1 around body, with its length and hash.
inline QByteArray SaveOf(const QByteArray &body)
{
    return Resealed(QByteArray("QIVSAVE\n\0\0\0\x01\0\0\0\0", 16) + body + QByteArray(32, '\0'));
}

// The two byte arrays of the summary and the script sections of a save of format 2.
enum class TPackedField
{
    Thumbnail,
    ScriptText
};

// Where a field of a tagged body begins: its name, its length, and where its value begins.
struct TTaggedField
{
    std::string_view Name;
    qsizetype Length = 0;
    qsizetype ValueAt = 0;
};

inline TTaggedField TaggedFieldAt(const QByteArray &body, qsizetype at)
{
    const qsizetype nameSize = quint8(body.at(at));
    return TTaggedField { std::string_view(body.constData() + at + 1, size_t(nameSize)),
        qsizetype(qFromBigEndian<quint32>(body.constData() + at + 2 + nameSize)),
        at + 6 + nameSize };
}

// good, a save of format 2, with the thumbnail's PNG or the compressed script text replaced
// by value; good itself when it has no such field.
inline QByteArray WithField(const QByteArray &good, TPackedField field, const QByteArray &value)
{
    const std::string_view section = field == TPackedField::Thumbnail ? "summary" : "script";
    const std::string_view name = field == TPackedField::Thumbnail ? "thumbnail" : "lines";
    QByteArray body = good.mid(16, good.size() - 16 - 32);
    QByteArray replaced;
    QDataStream out(&replaced, QIODevice::WriteOnly);
    out << value;
    // After the minor version, the sections, and in each its fields.
    for (qsizetype at = 4; at < body.size();) {
        const TTaggedField outer = TaggedFieldAt(body, at);
        for (qsizetype in = outer.ValueAt;
             outer.Name == section && in < outer.ValueAt + outer.Length;) {
            const TTaggedField inner = TaggedFieldAt(body, in);
            if (inner.Name == name) {
                body = body.left(inner.ValueAt) + replaced + body.mid(inner.ValueAt + inner.Length);
                qToBigEndian<quint32>(quint32(replaced.size()), body.data() + inner.ValueAt - 4);
                qToBigEndian<quint32>(quint32(outer.Length - inner.Length + replaced.size()),
                    body.data() + outer.ValueAt - 4);
                return Resealed(good.left(16) + body + good.right(32));
            }
            in = inner.ValueAt + inner.Length;
        }
        at = outer.ValueAt + outer.Length;
    }
    return good;
}

// good with the first 32-bit count of value was that stands gap bytes before the bytes after
// changed to count; the bytes unchanged when there is none. (In a tagged body, each item of a
// list of records begins with its length, 4 bytes.)
inline QByteArray WithCount(
    const QByteArray &good, quint32 was, const QByteArray &after, quint32 count, int gap = 0)
{
    QByteArray bytes = good;
    for (qsizetype at = bytes.indexOf(after, 16 + 4 + gap); at >= 0;
         at = bytes.indexOf(after, at + 1)) {
        const qsizetype countAt = at - gap - 4;
        if (qFromBigEndian<quint32>(bytes.constData() + countAt) == was) {
            qToBigEndian<quint32>(count, bytes.data() + countAt);
            return Resealed(bytes);
        }
    }
    return bytes;
}

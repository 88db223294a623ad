#include "SaveReader.h"

#include <algorithm>
#include <array>
#include <zlib.h>

#include <QIODevice>
#include <QScopeGuard>
#include <QtEndian>

namespace {

// Qt's mark for a null string or byte array in place of its length.
constexpr quint32 NullLength = 0xFFFFFFFFu;
// deflate never packs more than 1032 bytes into one: the most a stream can honestly give.
constexpr qint64 MaxInflateRatio = 1032;
constexpr std::size_t ChunkSize = std::size_t(1) << 16;

} // namespace

TSaveReader::TSaveReader(QIODevice &device, qint64 end)
    : FStream(&device)
    , FEnd(end)
{
    FStream.setVersion(QDataStream::Qt_6_4);
}

qint64 TSaveReader::Left() const
{
    return FEnd - FStream.device()->pos();
}

qint64 TSaveReader::PeekLength()
{
    char raw[4];
    if (!Ok() || Left() < 4 || FStream.device()->peek(raw, 4) != 4) {
        Fail();
        return -2;
    }
    const quint32 length = qFromBigEndian<quint32>(raw);
    if (length == NullLength) {
        return -1;
    }
    if (length > Left() - 4) {
        Fail();
        return -2;
    }
    return length;
}

TSaveReader &TSaveReader::operator>>(QString &text)
{
    text.clear();
    if (PeekLength() >= -1) {
        FStream >> text;
    }
    return *this;
}

TSaveReader &TSaveReader::operator>>(QByteArray &bytes)
{
    bytes.clear();
    if (PeekLength() >= -1) {
        FStream >> bytes;
    }
    return *this;
}

qint64 TSaveReader::ReadCount(qint64 itemBytes)
{
    quint32 count = 0;
    FStream >> count;
    if (!Ok() || qint64(count) > Left() / itemBytes) {
        Fail();
        return 0;
    }
    return count;
}

bool TSaveReader::NextHead(THead &head)
{
    if (!Ok() || Left() == 0) {
        return false;
    }
    quint8 type = 0;
    quint32 length = 0;
    FStream >> head.NameSize;
    // The name, its type and its length.
    if (!Ok() || head.NameSize == 0 || Left() < qint64(head.NameSize) + 1 + 4
        || FStream.readRawData(head.NameBytes.data(), head.NameSize) != head.NameSize) {
        Fail();
        return false;
    }
    // A type this version does not know is that of a field it does not know, passed over.
    FStream >> type >> length;
    if (!Ok() || qint64(length) > Left()) {
        Fail();
        return false;
    }
    head.Type = static_cast<TSaveType>(type);
    head.Length = length;
    return true;
}

qint64 TSaveReader::Enter(qint64 length)
{
    const qint64 outer = FEnd;
    FEnd = FStream.device()->pos() + length;
    return outer;
}

void TSaveReader::Leave(qint64 outerEnd)
{
    if (Left() != 0) {
        Fail();
    }
    FEnd = outerEnd;
}

void TSaveReader::SkipRest()
{
    const qint64 left = Left();
    if (left > 0 && FStream.skipRawData(int(left)) != left) {
        Fail();
    }
}

bool InflateCompressed(QByteArrayView packed, qint64 maxBytes, QByteArray &out)
{
    out.clear();
    if (packed.size() < 4) {
        return false;
    }
    const qint64 stated = qFromBigEndian<quint32>(packed.data());
    if (stated > maxBytes) {
        return false;
    }
    // qCompress writes the size alone for no text at all.
    if (packed.size() == 4) {
        return stated == 0;
    }
    z_stream zs {};
    if (inflateInit(&zs) != Z_OK) {
        return false;
    }
    const auto end = qScopeGuard([&] { inflateEnd(&zs); });
    const QByteArrayView stream = packed.sliced(4);
    // A body is at most 256 MiB, so its length fits zlib's 32-bit counts.
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.data()));
    zs.avail_in = static_cast<uInt>(stream.size());
    // The stated size when the stream can give that much, so that an honest file grows its
    // buffer once and a lying one allocates no more than its stream is worth.
    out.reserve(std::min(stated, stream.size() * MaxInflateRatio));
    std::array<char, ChunkSize> chunk {};
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef *>(chunk.data());
        zs.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&zs, Z_NO_FLUSH);
        // Z_BUF_ERROR: the input ended before the stream did.
        if (status != Z_OK && status != Z_STREAM_END) {
            return false;
        }
        const qsizetype produced = qsizetype(chunk.size()) - zs.avail_out;
        if (out.size() + produced > stated) {
            return false;
        }
        out.append(chunk.data(), produced);
    }
    return true;
}

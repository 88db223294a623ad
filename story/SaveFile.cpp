// The save file: "QIVSAVE" and a line end, the format's version and the body's length (32 bits
// each, big-endian), the body, then the SHA-256 of the body. The body of format 2 is tagged: a
// minor version, then the sections "summary", "script" and "state" of named fields (see
// SaveFields.h); that of format 1 is read still (SaveFirstVersion.cpp). docs/save-format.md
// describes both.
#include "SaveFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QImageReader>
#include <QtEndian>

#include "FilenameUtils.h"
#include "QivErrors.h"
#include "SaveFields.h"
#include "SaveFirstVersion.h"
#include "SaveReader.h"
#include "TextFiles.h"

namespace {

const QByteArray Magic = QByteArrayLiteral("QIVSAVE\n");
constexpr int HeaderSize = 16;
constexpr int HashSize = 32;
// Far above any save; a larger length is a damaged header, not a reason to allocate.
constexpr quint32 MaxBodySize = 256u << 20;
// A PNG of 256×192 pixels takes about 200 KB even stored without compression: the slot page
// reads no longer thumbnail from a file.
constexpr qint64 MaxThumbnailBytes = 1 << 20;

constexpr std::string_view SummarySection = "summary";
constexpr std::string_view ScriptSection = "script";
constexpr std::string_view StateSection = "state";
// In the summary, beside the fields of TSaveInfo.
constexpr std::string_view ThumbnailField = "thumbnail";

// The script's lines when the save was made, joined by line feeds, UTF-8, in qCompress's form.
struct TScriptSection
{
    QByteArray Lines;

    template <typename S, typename V> static void Fields(S &s, V &v) { v("lines", s.Lines); }
};

[[noreturn]] void Refuse(const QString &reason)
{
    throw EQivError(reason);
}

struct THeader
{
    quint32 Version = 0;
    quint32 Length = 0;
};

// The format and the body's length from a file's first bytes (head, up to HeaderSize of them)
// and its whole size, or the reason the file is refused: nothing past the header needs to be
// read for it.
THeader CheckedHeader(QByteArrayView head, qint64 fileSize)
{
    if (head.size() < Magic.size() && !head.isEmpty() && Magic.startsWith(head)) {
        Refuse(QStringLiteral("it is cut short."));
    }
    if (!head.startsWith(Magic)) {
        Refuse(QStringLiteral("it is not a QivParser save."));
    }
    if (head.size() < HeaderSize) {
        Refuse(QStringLiteral("it is cut short."));
    }
    const quint32 version = qFromBigEndian<quint32>(head.data() + 8);
    const quint32 length = qFromBigEndian<quint32>(head.data() + 12);
    if (version > TSaveFile::Version) {
        Refuse(QStringLiteral("it was made by a newer version of QivParser (save format %1; this "
                              "version reads up to %2).")
                   .arg(version)
                   .arg(TSaveFile::Version));
    }
    if (version == 0 || length > MaxBodySize) {
        Refuse(QStringLiteral("it is damaged."));
    }
    if (fileSize < HeaderSize + qint64(length) + HashSize) {
        Refuse(QStringLiteral("it is cut short."));
    }
    if (fileSize > HeaderSize + qint64(length) + HashSize) {
        Refuse(QStringLiteral("it was changed after it was written."));
    }
    return THeader { version, length };
}

// The summary section of a tagged body, entered: what the slot page shows, with the
// thumbnail's PNG left in thumbnail. A thumbnail longer than maxThumbnail is passed over
// unread.
void ReadSummary(TSaveReader &s, TSaveInfo &info, QByteArray &thumbnail, qint64 maxThumbnail)
{
    bool thumbnailRead = false;
    s.ReadFields(info, [&](const TSaveReader::THead &head) {
        if (head.Name() != ThumbnailField) {
            return false;
        }
        if (thumbnailRead || head.Type != TSaveType::Bytes) {
            s.Fail();
        } else if (head.Length - 4 <= maxThumbnail) {
            s >> thumbnail;
        } else {
            s.SkipRest();
        }
        thumbnailRead = true;
        return true;
    });
    if (!thumbnailRead) {
        s.Fail();
    }
}

// A tagged body read whole, its sections in any order and those of a later minor version
// passed over; the script's compressed text is left in script.
void ReadTagged(TSaveReader &s, TSaveData &data, QByteArray &thumbnail, QByteArray &script)
{
    quint32 minor = 0;
    s >> minor;
    s.SetMinor(minor);
    bool summary = false, text = false, state = false;
    TSaveReader::THead head;
    while (s.NextHead(head)) {
        const qint64 outer = s.Enter(head.Length);
        const std::string_view name = head.Name();
        bool *seen = name == SummarySection ? &summary
            : name == ScriptSection         ? &text
            : name == StateSection          ? &state
                                            : nullptr;
        if (!seen) {
            s.SkipRest();
        } else if (*seen || head.Type != TSaveType::Record) {
            s.Fail();
        } else if (seen == &summary) {
            ReadSummary(s, data.Info, thumbnail, s.Left());
        } else if (seen == &text) {
            TScriptSection section;
            s.ReadFields(section);
            script = std::move(section.Lines);
        } else {
            s.ReadFields(data.State);
        }
        if (seen) {
            *seen = true;
        }
        s.Leave(outer);
    }
    if (!summary || !text || !state) {
        s.Fail();
    }
    data.State.LocalsOnly = true;
}

// The summary of a tagged body and nothing after it; the sections before it, of a later minor
// version, are passed over unread.
void ReadTaggedSummary(TSaveReader &s, TSaveInfo &info, QByteArray &thumbnail)
{
    quint32 minor = 0;
    s >> minor;
    s.SetMinor(minor);
    TSaveReader::THead head;
    while (s.NextHead(head)) {
        const qint64 outer = s.Enter(head.Length);
        if (head.Name() != SummarySection) {
            s.SkipRest();
            s.Leave(outer);
            continue;
        }
        if (head.Type != TSaveType::Record) {
            s.Fail();
            return;
        }
        ReadSummary(s, info, thumbnail, MaxThumbnailBytes);
        s.Leave(outer);
        return;
    }
    s.Fail();
}

// The thumbnail is decoded only when the picture says it is no larger than a thumbnail: a
// PNG of a few bytes can state 60000×60000 pixels.
QImage DecodeThumbnail(const QByteArray &png)
{
    // A save made before any frame was shown has none.
    if (png.isEmpty()) {
        return QImage();
    }
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "PNG");
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > TSaveFile::ThumbnailWidth
        || size.height() > TSaveFile::ThumbnailHeight) {
        return QImage();
    }
    return reader.read();
}

// The bytes of text in UTF-8, as QString::toUtf8 would make them, without making them.
qint64 Utf8Size(QStringView text)
{
    qint64 size = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            size += 1;
        } else if (c < 0x800) {
            size += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size()
            && QChar::isLowSurrogate(text[i + 1].unicode())) {
            size += 4;
            ++i;
        } else {
            size += 3;
        }
    }
    return size;
}

QString LoadFailure(const QString &path)
{
    return QStringLiteral("Cannot load the save \"%1\": ").arg(path);
}

// Opens the save for reading, or fails with the reason it cannot be: opened without waiting
// and judged by its descriptor, so that a FIFO or a device in its place never blocks.
void OpenSave(QFile &file)
{
    const QString path = file.fileName();
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat info = {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        QString reason = NotARegularFile(path);
        if (reason.isEmpty()) {
            reason = fd >= 0 && !S_ISREG(info.st_mode)
                ? QStringLiteral("Not a regular file")
                : QString::fromLocal8Bit(std::strerror(error));
        }
        throw EQivError(LoadFailure(path) + reason + QLatin1Char('.'));
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw EQivError(LoadFailure(path) + file.errorString() + QLatin1Char('.'));
    }
}

} // namespace

TSaveLimit TSaveFile::LimitFor(const QStringList &openScript)
{
    qint64 bytes = openScript.isEmpty() ? 0 : openScript.size() - 1;
    for (const QString &line : openScript) {
        bytes += Utf8Size(line);
    }
    TSaveLimit limit;
    limit.ScriptBytes = std::max(limit.ScriptBytes, 2 * bytes);
    limit.ScriptLines = std::max(limit.ScriptLines, 2 * qint64(openScript.size()));
    return limit;
}

QByteArray TSaveFile::Sealed(const QByteArray &body)
{
    QByteArray bytes = Magic;
    char header[8];
    qToBigEndian<quint32>(Version, header);
    qToBigEndian<quint32>(quint32(body.size()), header + 4);
    bytes.append(header, sizeof header);
    bytes.append(body);
    bytes.append(QCryptographicHash::hash(body, QCryptographicHash::Sha256));
    return bytes;
}

QByteArray TSaveFile::Bytes(const TSaveData &data)
{
    TSaveInfo info = data.Info;
    info.Time = info.Time.toUTC();
    QByteArray thumbnail;
    {
        QBuffer buffer(&thumbnail);
        buffer.open(QIODevice::WriteOnly);
        data.Info.Thumbnail.save(&buffer, "PNG");
    }
    TSaveWriter out(MinorVersion);
    out.Record(SummarySection, [&] {
        out.Fields(info);
        out.Field(ThumbnailField, thumbnail);
    });
    out.Record(ScriptSection, [&] {
        out.Fields(TScriptSection { qCompress(data.ScriptLines.join(QLatin1Char('\n')).toUtf8()) });
    });
    out.Record(StateSection, [&] { out.Fields(data.State); });
    return Sealed(out.Body());
}

TSaveData TSaveFile::Read(const QByteArray &bytes, const TSaveLimit &limit)
{
    const THeader header
        = CheckedHeader(bytes.first(std::min<qsizetype>(bytes.size(), HeaderSize)), bytes.size());
    const quint32 length = header.Length;
    const QByteArray body = QByteArray::fromRawData(bytes.constData() + HeaderSize, length);
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha256)
        != QByteArray::fromRawData(bytes.constData() + HeaderSize + length, HashSize)) {
        Refuse(QStringLiteral("it was changed after it was written."));
    }
    TSaveData data;
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    TSaveReader s(buffer, body.size());
    QByteArray thumbnail, script;
    if (header.Version == 1) {
        ReadFirstVersionSummary(s, data.Info, thumbnail, body.size());
        s >> script;
        ReadFirstVersionState(s, data.State);
    } else {
        ReadTagged(s, data, thumbnail, script);
    }
    QByteArray text;
    if (!s.Ok() || s.Left() != 0 || !InflateCompressed(script, limit.ScriptBytes, text)
        || text.count('\n') >= limit.ScriptLines) {
        Refuse(QStringLiteral("it is damaged."));
    }
    data.Info.Thumbnail = DecodeThumbnail(thumbnail);
    data.ScriptLines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    return data;
}

void TSaveFile::Write(const QString &path, const TSaveData &data)
{
    WriteFileAtomically(path, Bytes(data));
}

TSaveData TSaveFile::Load(const QString &path, const TSaveLimit &limit)
{
    const TFileBytes file = ReadRegularFile(path, qint64(MaxBodySize) + HeaderSize + HashSize);
    if (file.Status == TFileBytes::TooLarge) {
        throw EQivError(LoadFailure(path) + QStringLiteral("it is damaged."));
    }
    if (file.Status != TFileBytes::Read) {
        throw EQivError(LoadFailure(path) + file.Reason + QLatin1Char('.'));
    }
    try {
        return Read(file.Bytes, limit);
    } catch (const EQivError &e) {
        throw EQivError(LoadFailure(path) + e.Message());
    }
}

TSaveInfo TSaveFile::ReadInfo(const QString &path)
{
    QFile file(path);
    OpenSave(file);
    TSaveInfo info;
    try {
        const THeader header = CheckedHeader(file.read(HeaderSize), file.size());
        TSaveReader s(file, HeaderSize + qint64(header.Length));
        QByteArray thumbnail;
        if (header.Version == 1) {
            ReadFirstVersionSummary(s, info, thumbnail, MaxThumbnailBytes);
        } else {
            ReadTaggedSummary(s, info, thumbnail);
        }
        if (!s.Ok()) {
            Refuse(QStringLiteral("it is damaged."));
        }
        info.Thumbnail = DecodeThumbnail(thumbnail);
    } catch (const EQivError &e) {
        throw EQivError(LoadFailure(path) + e.Message());
    }
    return info;
}

// The save file: "QIVSAVE" and a line end, the format version and the body's length (32 bits
// each, big-endian), the body (Qt's data stream of Qt 6.4), then the SHA-256 of the body.
// docs/save-format.md describes the body field by field; a change of it is a new version.
#include "SaveFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
#include "SaveReader.h"
#include "TextFiles.h"

namespace {

// Eight bytes, so the version stands at offset 8 and the length at 12, which fills the 16 bytes of
// HeaderSize.
const QByteArray Magic = QByteArrayLiteral("QIVSAVE\n");
constexpr int HeaderSize = 16;
constexpr int HashSize = 32;
// Far above any save; a larger length is a damaged header, not a reason to allocate.
constexpr quint32 MaxBodySize = 256u << 20;
// A PNG of 256×192 pixels takes about 200 KB even stored without compression: the slot page
// reads no longer thumbnail from a file.
constexpr qint64 MaxThumbnailBytes = 1 << 20;

// The order and widths written here are the file format, and the matching operator>> must read the
// same sequence. The casts fix each number at 32 bits, whatever type the member has.
QDataStream &operator<<(QDataStream &s, const TFont &f)
{
    return s << f.Name << qint32(f.Size) << qint32(f.Color) << f.Bold << f.Italic << f.Underline
             << f.StrikeOut;
}

TSaveReader &operator>>(TSaveReader &s, TFont &f)
{
    // Numbers are read into variables of the width the file uses and then assigned, so a member's
    // own type never decides how many bytes are taken.
    qint32 size = 0, color = 0;
    s >> f.Name >> size >> color >> f.Bold >> f.Italic >> f.Underline >> f.StrikeOut;
    f.Size = size;
    f.Color = color;
    return s;
}

QDataStream &operator<<(QDataStream &s, const TRect &r)
{
    return s << qint32(r.Left) << qint32(r.Top) << qint32(r.Right) << qint32(r.Bottom);
}

TSaveReader &operator>>(TSaveReader &s, TRect &r)
{
    qint32 v[4] = {};
    s >> v[0] >> v[1] >> v[2] >> v[3];
    r = TRect { v[0], v[1], v[2], v[3] };
    return s;
}

QDataStream &operator<<(QDataStream &s, const TMargins &m)
{
    return s << qint32(m.Left) << qint32(m.Top) << qint32(m.Right) << qint32(m.Bottom);
}

TSaveReader &operator>>(TSaveReader &s, TMargins &m)
{
    qint32 v[4] = {};
    s >> v[0] >> v[1] >> v[2] >> v[3];
    m = TMargins { v[0], v[1], v[2], v[3] };
    return s;
}

// The picture itself is not written, just its file name, and that is left empty when no picture is
// loaded, even if File is set.
QDataStream &operator<<(QDataStream &s, const TBoxState &b)
{
    return s << qint32(b.Alpha) << qint32(b.Color) << qint32(b.Inset) << b.Size
             << (b.Picture.isNull() ? QString() : b.File);
}

// Restores the name in File but leaves Picture alone; whoever applies the state has to load it.
TSaveReader &operator>>(TSaveReader &s, TBoxState &b)
{
    qint32 alpha = 0, color = 0, inset = 0;
    s >> alpha >> color >> inset >> b.Size >> b.File;
    b.Alpha = alpha;
    b.Color = color;
    b.Inset = inset;
    return s;
}

QDataStream &operator<<(QDataStream &s, const TAniState &a)
{
    return s << a.File << qint32(a.FrameWidth) << qint32(a.FrameHeight) << quint32(a.Interval)
             << qint32(a.Frame) << quint32(a.SinceMs);
}

TSaveReader &operator>>(TSaveReader &s, TAniState &a)
{
    qint32 width = 0, height = 0, frame = 0;
    quint32 interval = 0, since = 0;
    // The order of these reads is bound to the format; the assignments after them may stand in any
    // order.
    s >> a.File >> width >> height >> interval >> frame >> since;
    a.SinceMs = since;
    a.FrameWidth = width;
    a.FrameHeight = height;
    a.Interval = interval;
    a.Frame = frame;
    return s;
}

// ReadState mirrors this field by field. A field added, dropped or moved here needs the same
// change there, a new Version and, inside a counted item, a new smallest size in the constants
// below.
void WriteState(QDataStream &s, const TStoryState &st)
{
    s << qint32(st.Place.Line) << st.Place.Stack;
    // Global variables are left out: they belong to the product, whose company and name are
    // written next, and not to one saved place.
    QList<QPair<QString, qint32>> locals;
    for (const TQivVariable &var : st.Variables) {
        if (!IsGlobalName(var.Name)) {
            locals.append({ var.Name, var.Value });
        }
    }
    s << locals << st.ProductCompany << st.Product;
    const TBgState &bg = st.Background;
    s << qint32(bg.Color) << bg.File << bg.Fit << bg.X << bg.Y << bg.Zoom << qint32(bg.TintColor)
      << bg.TintAlpha << bg.Visible;
    // Each counted part is a 32-bit count followed by its items, the form ReadCount expects.
    s << qint32(st.ScreenObjects.size());
    for (const TScreenObjectState &o : st.ScreenObjects) {
        s << o.Button << o.Name << o.File << o.Bitmap << qint32(o.Key) << o.Transparent
          << o.Position << qint32(o.FrameWidth) << qint32(o.Frame) << o.Visible << o.Target;
    }
    s << qint32(st.Characters.size());
    for (const TCharData &c : st.Characters) {
        // The count of poses follows the character's name, so the parts nest: a character's poses
        // stand before the next character.
        s << c.Name << qint32(c.Poses.size());
        for (const TCharPose &p : c.Poses) {
            s << p.Name << p.FileName << qint32(p.TransparentColor);
        }
    }
    s << st.Pose.Character << st.Pose.File << qint32(st.Pose.Key);
    const TTextBoxState &tb = st.TextBox;
    s << tb.Visible << tb.BoxRect << tb.Margins << tb.NameFont << tb.Name << tb.NameShown << tb.Box
      << tb.Cursor << tb.Text << qint32(tb.Shown) << qint32(tb.Elapsed) << tb.Font
      << qint32(tb.MsPerChar);
    const TMenuBoxState &mb = st.MenuBox;
    s << mb.Items << mb.Centre << mb.Margins << qint32(mb.MaxWidth) << qint32(mb.HighlightColor)
      << mb.Visible << mb.Font << qint32(mb.Selected) << mb.Box;
    s << qint32(st.MenuItems.size());
    for (const TItemPair &item : st.MenuItems) {
        s << item.Caption << item.Target;
    }
    s << st.TextFont << st.CharFont << st.Title << st.Chapter << st.Section;
    const TSoundState &snd = st.Sound;
    s << snd.Music << quint8(snd.MusicVolume) << qint64(snd.MusicMs) << snd.BgSound
      << snd.BgSoundOnce << quint8(snd.BgSoundVolume) << snd.Effect << quint8(snd.EffectVolume)
      << snd.EffectMs;
    s << qint32(st.RunState) << st.ScriptEnded << st.InTextBlock << quint32(st.WaitMs)
      << st.CutSound;
    const TFramePacing &pace = st.Pacing;
    s << pace.SinceUpdate << pace.SinceInvalidate << pace.RepaintedNow << pace.SinceRepaintNow;
}

// The fewest bytes each item of a counted part can take: its strings empty, its numbers and
// points fixed.
constexpr qint64 ScreenObjectBytes = 1 + 4 + 4 + 1 + 4 + 1 + 8 + 4 + 4 + 1 + 4;
// An empty string still takes its four-byte length, and the count of poses takes four more.
constexpr qint64 CharacterBytes = 4 + 4;
// Two empty strings and a colour make 12 bytes. With 100 bytes left, a stated count of 8 poses can
// be true (96 bytes), while 9 would need 108 and makes the reader fail.
constexpr qint64 PoseBytes = 4 + 4 + 4;
constexpr qint64 MenuItemBytes = 4 + 4;

// Reads what WriteState wrote, in the same order. The lists are appended to, so st must be fresh.
// Damage does not throw here: it is kept in the reader, and the caller must ask Ok() before it
// uses st, which may be half filled.
void ReadState(TSaveReader &s, TStoryState &st)
{
    qint32 line = 0;
    s >> line >> st.Place.Stack;
    st.Place.Line = line;
    QList<QPair<QString, qint32>> locals;
    s >> locals >> st.ProductCompany >> st.Product;
    for (const auto &[name, value] : std::as_const(locals)) {
        st.Variables.append({ name, value });
    }
    // Tells whoever applies the state that the variables listed are not the whole set, since the
    // globals were not saved.
    st.LocalsOnly = true;
    TBgState &bg = st.Background;
    qint32 color = 0, tint = 0;
    s >> color >> bg.File >> bg.Fit >> bg.X >> bg.Y >> bg.Zoom >> tint >> bg.TintAlpha
        >> bg.Visible;
    bg.Color = color;
    bg.TintColor = tint;
    // ReadCount gives 0 for a count the remaining bytes cannot hold, and the test of Ok() ends the
    // loop at the first damaged item instead of adding empty ones up to the count.
    for (qint64 i = s.ReadCount(ScreenObjectBytes); i > 0 && s.Ok(); --i) {
        TScreenObjectState &o = st.ScreenObjects.emplace_back();
        qint32 key = 0, frameWidth = 0, frame = 0;
        s >> o.Button >> o.Name >> o.File >> o.Bitmap >> key >> o.Transparent >> o.Position
            >> frameWidth >> frame >> o.Visible >> o.Target;
        o.Key = key;
        o.FrameWidth = frameWidth;
        o.Frame = frame;
    }
    for (qint64 i = s.ReadCount(CharacterBytes); i > 0 && s.Ok(); --i) {
        TCharData &c = st.Characters.emplace_back();
        s >> c.Name;
        // The same check applies inside each character, against the bytes left at that point.
        for (qint64 j = s.ReadCount(PoseBytes); j > 0 && s.Ok(); --j) {
            TCharPose &p = c.Poses.emplace_back();
            qint32 key = 0;
            s >> p.Name >> p.FileName >> key;
            p.TransparentColor = key;
        }
    }
    qint32 poseKey = 0;
    s >> st.Pose.Character >> st.Pose.File >> poseKey;
    st.Pose.Key = poseKey;
    TTextBoxState &tb = st.TextBox;
    qint32 shown = 0, elapsed = 0, msPerChar = 0;
    s >> tb.Visible >> tb.BoxRect >> tb.Margins >> tb.NameFont >> tb.Name >> tb.NameShown >> tb.Box
        >> tb.Cursor >> tb.Text >> shown >> elapsed >> tb.Font >> msPerChar;
    tb.Shown = shown;
    tb.Elapsed = elapsed;
    tb.MsPerChar = msPerChar;
    TMenuBoxState &mb = st.MenuBox;
    qint32 maxWidth = 0, highlight = 0, selected = 0;
    s >> mb.Items >> mb.Centre >> mb.Margins >> maxWidth >> highlight >> mb.Visible >> mb.Font
        >> selected >> mb.Box;
    mb.MaxWidth = maxWidth;
    mb.HighlightColor = highlight;
    mb.Selected = selected;
    for (qint64 i = s.ReadCount(MenuItemBytes); i > 0 && s.Ok(); --i) {
        TItemPair &item = st.MenuItems.emplace_back();
        s >> item.Caption >> item.Target;
    }
    s >> st.TextFont >> st.CharFont >> st.Title >> st.Chapter >> st.Section;
    TSoundState &snd = st.Sound;
    // The volumes take one byte each in the file, so they need variables of that width.
    quint8 musicVolume = 0, bgVolume = 0, effectVolume = 0;
    qint64 musicMs = 0;
    double effectMs = 0;
    s >> snd.Music >> musicVolume >> musicMs >> snd.BgSound >> snd.BgSoundOnce >> bgVolume
        >> snd.Effect >> effectVolume >> effectMs;
    snd.EffectVolume = effectVolume;
    snd.EffectMs = effectMs;
    snd.MusicVolume = musicVolume;
    snd.MusicMs = musicMs;
    snd.BgSoundVolume = bgVolume;
    qint32 runState = 0;
    quint32 waitMs = 0;
    s >> runState >> st.ScriptEnded >> st.InTextBlock >> waitMs >> st.CutSound;
    TFramePacing &pace = st.Pacing;
    s >> pace.SinceUpdate >> pace.SinceInvalidate >> pace.RepaintedNow >> pace.SinceRepaintNow;
    // The number comes from the file and is about to become an enum value, so it must lie between
    // rsRunning and rsWaitButton. rsQuit is refused as well: a story restored in that state would
    // not go on. The test relies on the order of the enum's values.
    if (runState < rsRunning || runState > rsWaitButton || runState == rsQuit) {
        s.Fail();
    }
    st.RunState = static_cast<TRunState>(runState);
    st.WaitMs = waitMs;
}

// The reasons are written to follow a colon: Load and ReadInfo catch the error and put the save's
// path in front of it.
[[noreturn]] void Refuse(const QString &reason)
{
    throw EQivError(reason);
}

// The body's length from a file's first bytes (head, up to HeaderSize of them) and its whole
// size, or the reason the file is refused: nothing past the header needs to be read for it.
quint32 CheckedBodyLength(QByteArrayView head, qint64 fileSize)
{
    // A file holding just "QIV" is the start of a save and is reported as cut short. An empty file
    // falls through to the next test and is reported as no save.
    if (head.size() < Magic.size() && !head.isEmpty() && Magic.startsWith(head)) {
        Refuse(QStringLiteral("it is cut short."));
    }
    if (!head.startsWith(Magic)) {
        Refuse(QStringLiteral("it is not a QivParser save."));
    }
    // Must come before the two numbers are read, as they reach up to byte 16 of head.
    if (head.size() < HeaderSize) {
        Refuse(QStringLiteral("it is cut short."));
    }
    const quint32 version = qFromBigEndian<quint32>(head.data() + 8);
    const quint32 length = qFromBigEndian<quint32>(head.data() + 12);
    // Tested before the length, so that a newer file is named as such even if its other fields
    // would not pass here.
    if (version > TSaveFile::Version) {
        Refuse(QStringLiteral("it was made by a newer version of QivParser (save format %1; this "
                              "version reads up to %2).")
                   .arg(version)
                   .arg(TSaveFile::Version));
    }
    if (version == 0 || length > MaxBodySize) {
        Refuse(QStringLiteral("it is damaged."));
    }
    // The sum is made in 64 bits. A length of 1000 calls for exactly 16 + 1000 + 32 = 1048 bytes:
    // 1047 is cut short, and 1049 has something added.
    if (fileSize < HeaderSize + qint64(length) + HashSize) {
        Refuse(QStringLiteral("it is cut short."));
    }
    if (fileSize > HeaderSize + qint64(length) + HashSize) {
        Refuse(QStringLiteral("it was changed after it was written."));
    }
    return length;
}

// What the slot page shows, at the front of the body; the thumbnail's PNG is left in
// thumbnail. A thumbnail longer than maxThumbnail is passed over unread.
void ReadSummary(TSaveReader &s, TSaveInfo &info, QByteArray &thumbnail, qint64 maxThumbnail)
{
    // The same order as at the start of the body in Bytes.
    s >> info.Story >> info.Script >> info.Time >> info.Chapter >> info.Section >> info.Words;
    // A null thumbnail gives -1 and is read as usual; -2 gets through as well, but then the reader
    // has already failed. When the thumbnail is passed over, the stream still stands at its
    // length, so nothing after it can be read.
    if (s.PeekLength() <= maxThumbnail) {
        s >> thumbnail;
    }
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
    // The size comes from the PNG's header, before any pixels are decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > TSaveFile::ThumbnailWidth
        || size.height() > TSaveFile::ThumbnailHeight) {
        // An unfit picture gives a null image and no error, so the rest of the save stays usable.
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
        // For example, "aé€" counts 1 + 2 + 3 = 6 bytes.
        if (c < 0x80) {
            size += 1;
        } else if (c < 0x800) {
            size += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size()
            && QChar::isLowSurrogate(text[i + 1].unicode())) {
            // A surrogate pair is two units of the string but one character of four bytes, so its
            // second half is skipped.
            size += 4;
            ++i;
        } else {
            size += 3;
        }
    }
    return size;
}

// Ends in a colon and a space; the caller adds the reason.
QString LoadFailure(const QString &path)
{
    return QStringLiteral("Cannot load the save \"%1\": ").arg(path);
}

// Opens the save for reading, or fails with the reason it cannot be: opened without waiting
// and judged by its descriptor, so that a FIFO or a device in its place never blocks.
void OpenSave(QFile &file)
{
    const QString path = file.fileName();
    // O_CLOEXEC keeps the descriptor out of programs started later, and O_NOCTTY keeps a terminal
    // opened by mistake from becoming the controlling one.
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat info = {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // Kept at once, because close and the calls below may change errno.
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        // Asked first for its own wording; the reasons below serve when it has nothing to say
        // about the path.
        QString reason = NotARegularFile(path);
        if (reason.isEmpty()) {
            reason = fd >= 0 && !S_ISREG(info.st_mode)
                ? QStringLiteral("Not a regular file")
                : QString::fromLocal8Bit(std::strerror(error));
        }
        throw EQivError(LoadFailure(path) + reason + QLatin1Char('.'));
    }
    // From here the QFile owns the descriptor and closes it. If open fails it has not taken it
    // over, so it is closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw EQivError(LoadFailure(path) + file.errorString() + QLatin1Char('.'));
    }
}

} // namespace

// Works out how large a script a save may hold, from the script open now. The lines "ab", "" and
// "c" join to 3 bytes of text and 2 line ends, 5 in all, so the limit is 10 bytes and 6 lines,
// unless the defaults of TSaveLimit are higher. Doubling leaves room for a script that was longer
// when the save was made.
TSaveLimit TSaveFile::LimitFor(const QStringList &openScript)
{
    // Joining puts a line end between lines, one fewer than there are lines; without the test an
    // empty script would start at -1.
    qint64 bytes = openScript.isEmpty() ? 0 : openScript.size() - 1;
    for (const QString &line : openScript) {
        bytes += Utf8Size(line);
    }
    TSaveLimit limit;
    limit.ScriptBytes = std::max(limit.ScriptBytes, 2 * bytes);
    limit.ScriptLines = std::max(limit.ScriptLines, 2 * qint64(openScript.size()));
    return limit;
}

QByteArray TSaveFile::Bytes(const TSaveData &data)
{
    QByteArray body;
    {
        QDataStream s(&body, QIODevice::WriteOnly);
        // Pinned so that a later Qt writes the same bytes; the reader has to use the same stream
        // version.
        s.setVersion(QDataStream::Qt_6_4);
        // The PNG is made in memory first and written as a byte array, so that its length stands
        // in front of it and ReadSummary can judge it unread.
        QByteArray thumbnail;
        QBuffer buffer(&thumbnail);
        buffer.open(QIODevice::WriteOnly);
        data.Info.Thumbnail.save(&buffer, "PNG");
        // The summary comes first so that ReadInfo can stop before the script and the state. The
        // time is stored in UTC and so names the same moment in another time zone.
        s << data.Info.Story << data.Info.Script << data.Info.Time.toUTC() << data.Info.Chapter
          << data.Info.Section << data.Info.Words << thumbnail
          << qCompress(data.ScriptLines.join(QLatin1Char('\n')).toUtf8());
        WriteState(s, data.State);
    }
    QByteArray bytes = Magic;
    char header[8];
    // Version and length go in front of the body in big-endian order, which CheckedBodyLength
    // reads back at offsets 8 and 12.
    qToBigEndian<quint32>(Version, header);
    qToBigEndian<quint32>(quint32(body.size()), header + 4);
    bytes.append(header, sizeof header);
    bytes.append(body);
    // Covers the body alone; the header is checked by its own rules in CheckedBodyLength.
    bytes.append(QCryptographicHash::hash(body, QCryptographicHash::Sha256));
    return bytes;
}

// Goes from cheap to costly: header and size, then the hash, then the fields, and last the
// script's text and the thumbnail's pixels. Any failure throws, so a half-read TSaveData never
// reaches the caller.
TSaveData TSaveFile::Read(const QByteArray &bytes, const TSaveLimit &limit)
{
    // QByteArray::first may not be asked for more bytes than there are, hence the smaller of the
    // two for a short file.
    const quint32 length = CheckedBodyLength(
        bytes.first(std::min<qsizetype>(bytes.size(), HeaderSize)), bytes.size());
    // Refers to the caller's bytes without copying them, so bytes must stay unchanged while body
    // is in use. CheckedBodyLength has matched the size exactly, which keeps this and the hash
    // below within the array.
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
    // No thumbnail can be longer than the body, so this limit never passes one over; the script
    // behind it could not be reached otherwise.
    ReadSummary(s, data.Info, thumbnail, body.size());
    s >> script;
    ReadState(s, data.State);
    QByteArray text;
    // The order counts: the script is inflated only once the fields have read well and no byte is
    // left over. Counting line ends finds too many lines before the text is split: with a limit of
    // 100 lines, 99 line ends pass and 100 are refused.
    if (!s.Ok() || s.Left() != 0 || !InflateCompressed(script, limit.ScriptBytes, text)
        || text.count('\n') >= limit.ScriptLines) {
        Refuse(QStringLiteral("it is damaged."));
    }
    data.Info.Thumbnail = DecodeThumbnail(thumbnail);
    // The reverse of the join in Bytes. An empty text comes back as one empty line.
    data.ScriptLines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    return data;
}

void TSaveFile::Write(const QString &path, const TSaveData &data)
{
    // The bytes are complete before the file is touched.
    WriteFileAtomically(path, Bytes(data));
}

TSaveData TSaveFile::Load(const QString &path, const TSaveLimit &limit)
{
    // The limit is the largest size a valid save can have, body, header and hash together, so a
    // larger file is refused as damaged and Read never sees it.
    const TFileBytes file = ReadRegularFile(path, qint64(MaxBodySize) + HeaderSize + HashSize);
    if (file.Status == TFileBytes::TooLarge) {
        throw EQivError(LoadFailure(path) + QStringLiteral("it is damaged."));
    }
    if (file.Status != TFileBytes::Read) {
        throw EQivError(LoadFailure(path) + file.Reason + QLatin1Char('.'));
    }
    // Read knows no path; it is added here.
    try {
        return Read(file.Bytes, limit);
    } catch (const EQivError &e) {
        throw EQivError(LoadFailure(path) + e.Message());
    }
}

// Reads just the header and the front of the body, so that a page of slots need not load whole
// saves. The hash covers the whole body and is therefore not checked here but in Read, when the
// save is loaded.
TSaveInfo TSaveFile::ReadInfo(const QString &path)
{
    QFile file(path);
    OpenSave(file);
    TSaveInfo info;
    try {
        // The size comes from the file itself, so a save cut short is found without reading to its
        // end.
        const quint32 length = CheckedBodyLength(file.read(HeaderSize), file.size());
        // The end is a position in the file, and the reader starts behind the header, so the
        // header's 16 bytes are counted in. Read has the body in a buffer of its own and gives its
        // size alone.
        TSaveReader s(file, HeaderSize + qint64(length));
        QByteArray thumbnail;
        ReadSummary(s, info, thumbnail, MaxThumbnailBytes);
        // Bytes left over are normal here, as the script and the state stay unread, so Left() is
        // not compared with 0 as in Read.
        if (!s.Ok()) {
            Refuse(QStringLiteral("it is damaged."));
        }
        info.Thumbnail = DecodeThumbnail(thumbnail);
    } catch (const EQivError &e) {
        throw EQivError(LoadFailure(path) + e.Message());
    }
    return info;
}

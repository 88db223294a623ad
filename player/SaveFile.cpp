// The save file: "QIVSAVE" and a line end, the format version and the body's length (32 bits
// each, big-endian), the body (Qt's data stream of Qt 6.4), then the SHA-256 of the body.
// docs/saves.md describes the body field by field; a change of it is a new version.
#include "SaveFile.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QtEndian>

#include "FilenameUtils.h"
#include "QivErrors.h"
#include "TextFiles.h"

namespace {

const QByteArray Magic = QByteArrayLiteral("QIVSAVE\n");
constexpr int HeaderSize = 16;
constexpr int HashSize = 32;
// Far above any save; a larger length is a damaged header, not a reason to allocate.
constexpr quint32 MaxBodySize = 256u << 20;

QDataStream &operator<<(QDataStream &s, const TFont &f)
{
    return s << f.Name << qint32(f.Size) << qint32(f.Color) << f.Bold << f.Italic << f.Underline
             << f.StrikeOut;
}

QDataStream &operator>>(QDataStream &s, TFont &f)
{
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

QDataStream &operator>>(QDataStream &s, TRect &r)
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

QDataStream &operator>>(QDataStream &s, TMargins &m)
{
    qint32 v[4] = {};
    s >> v[0] >> v[1] >> v[2] >> v[3];
    m = TMargins { v[0], v[1], v[2], v[3] };
    return s;
}

QDataStream &operator<<(QDataStream &s, const TBoxState &b)
{
    return s << qint32(b.Alpha) << qint32(b.Color) << qint32(b.Inset) << b.Size
             << (b.Picture.isNull() ? QString() : b.File);
}

QDataStream &operator>>(QDataStream &s, TBoxState &b)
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

QDataStream &operator>>(QDataStream &s, TAniState &a)
{
    qint32 width = 0, height = 0, frame = 0;
    quint32 interval = 0, since = 0;
    s >> a.File >> width >> height >> interval >> frame >> since;
    a.SinceMs = since;
    a.FrameWidth = width;
    a.FrameHeight = height;
    a.Interval = interval;
    a.Frame = frame;
    return s;
}

void WriteState(QDataStream &s, const TStoryState &st)
{
    s << qint32(st.Place.Line) << st.Place.Stack;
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
    s << qint32(st.ScreenObjects.size());
    for (const TScreenObjectState &o : st.ScreenObjects) {
        s << o.Button << o.Name << o.File << o.Bitmap << qint32(o.Key) << o.Transparent
          << o.Position << qint32(o.FrameWidth) << qint32(o.Frame) << o.Visible << o.Target;
    }
    s << qint32(st.Characters.size());
    for (const TCharData &c : st.Characters) {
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

// A count read from the file, refused when it cannot be right.
qint32 ReadCount(QDataStream &s)
{
    qint32 count = 0;
    s >> count;
    if (count < 0 || count > 1000000) {
        s.setStatus(QDataStream::ReadCorruptData);
        return 0;
    }
    return count;
}

void ReadState(QDataStream &s, TStoryState &st)
{
    qint32 line = 0;
    s >> line >> st.Place.Stack;
    st.Place.Line = line;
    QList<QPair<QString, qint32>> locals;
    s >> locals >> st.ProductCompany >> st.Product;
    for (const auto &[name, value] : std::as_const(locals)) {
        st.Variables.append({ name, value });
    }
    st.LocalsOnly = true;
    TBgState &bg = st.Background;
    qint32 color = 0, tint = 0;
    s >> color >> bg.File >> bg.Fit >> bg.X >> bg.Y >> bg.Zoom >> tint >> bg.TintAlpha
        >> bg.Visible;
    bg.Color = color;
    bg.TintColor = tint;
    for (qint32 i = ReadCount(s); i > 0 && s.status() == QDataStream::Ok; --i) {
        TScreenObjectState &o = st.ScreenObjects.emplace_back();
        qint32 key = 0, frameWidth = 0, frame = 0;
        s >> o.Button >> o.Name >> o.File >> o.Bitmap >> key >> o.Transparent >> o.Position
            >> frameWidth >> frame >> o.Visible >> o.Target;
        o.Key = key;
        o.FrameWidth = frameWidth;
        o.Frame = frame;
    }
    for (qint32 i = ReadCount(s); i > 0 && s.status() == QDataStream::Ok; --i) {
        TCharData &c = st.Characters.emplace_back();
        s >> c.Name;
        for (qint32 j = ReadCount(s); j > 0 && s.status() == QDataStream::Ok; --j) {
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
    for (qint32 i = ReadCount(s); i > 0 && s.status() == QDataStream::Ok; --i) {
        TItemPair &item = st.MenuItems.emplace_back();
        s >> item.Caption >> item.Target;
    }
    s >> st.TextFont >> st.CharFont >> st.Title >> st.Chapter >> st.Section;
    TSoundState &snd = st.Sound;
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
    if (runState < rsRunning || runState > rsWaitButton || runState == rsQuit) {
        s.setStatus(QDataStream::ReadCorruptData);
    }
    st.RunState = static_cast<TRunState>(runState);
    st.WaitMs = waitMs;
}

[[noreturn]] void Refuse(const QString &reason)
{
    throw EQivError(reason);
}

} // namespace

QByteArray TSaveFile::Bytes(const TSaveData &data)
{
    QByteArray body;
    {
        QDataStream s(&body, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_6_4);
        QByteArray thumbnail;
        QBuffer buffer(&thumbnail);
        buffer.open(QIODevice::WriteOnly);
        data.Info.Thumbnail.save(&buffer, "PNG");
        s << data.Info.Story << data.Info.Script << data.Info.Time.toUTC() << data.Info.Chapter
          << data.Info.Section << data.Info.Words << thumbnail
          << qCompress(data.ScriptLines.join(QLatin1Char('\n')).toUtf8());
        WriteState(s, data.State);
    }
    QByteArray bytes = Magic;
    char header[8];
    qToBigEndian<quint32>(Version, header);
    qToBigEndian<quint32>(quint32(body.size()), header + 4);
    bytes.append(header, sizeof header);
    bytes.append(body);
    bytes.append(QCryptographicHash::hash(body, QCryptographicHash::Sha256));
    return bytes;
}

TSaveData TSaveFile::Read(const QByteArray &bytes)
{
    if (bytes.size() < Magic.size() && !bytes.isEmpty() && Magic.startsWith(bytes)) {
        Refuse(QStringLiteral("it is cut short."));
    }
    if (!bytes.startsWith(Magic)) {
        Refuse(QStringLiteral("it is not a QivParser save."));
    }
    if (bytes.size() < HeaderSize) {
        Refuse(QStringLiteral("it is cut short."));
    }
    const quint32 version = qFromBigEndian<quint32>(bytes.constData() + 8);
    const quint32 length = qFromBigEndian<quint32>(bytes.constData() + 12);
    if (version > Version) {
        Refuse(QStringLiteral("it was made by a newer version of QivParser (save format %1; this "
                              "version reads up to %2).")
                   .arg(version)
                   .arg(Version));
    }
    if (version == 0 || length > MaxBodySize) {
        Refuse(QStringLiteral("it is damaged."));
    }
    if (bytes.size() < HeaderSize + qsizetype(length) + HashSize) {
        Refuse(QStringLiteral("it is cut short."));
    }
    const QByteArray body = bytes.mid(HeaderSize, length);
    if (bytes.size() > HeaderSize + qsizetype(length) + HashSize
        || QCryptographicHash::hash(body, QCryptographicHash::Sha256)
            != bytes.mid(HeaderSize + length, HashSize)) {
        Refuse(QStringLiteral("it was changed after it was written."));
    }
    TSaveData data;
    QDataStream s(body);
    s.setVersion(QDataStream::Qt_6_4);
    QByteArray thumbnail, script;
    s >> data.Info.Story >> data.Info.Script >> data.Info.Time >> data.Info.Chapter
        >> data.Info.Section >> data.Info.Words >> thumbnail >> script;
    ReadState(s, data.State);
    if (s.status() != QDataStream::Ok || !s.atEnd()) {
        Refuse(QStringLiteral("it is damaged."));
    }
    data.Info.Thumbnail.loadFromData(thumbnail, "PNG");
    data.ScriptLines = QString::fromUtf8(qUncompress(script)).split(QLatin1Char('\n'));
    return data;
}

void TSaveFile::Write(const QString &path, const TSaveData &data)
{
    WriteFileAtomically(path, Bytes(data));
}

TSaveData TSaveFile::Load(const QString &path)
{
    const QString text = QStringLiteral("Cannot load the save \"%1\": ").arg(path);
    const TFileBytes file = ReadRegularFile(path, qint64(MaxBodySize) + HeaderSize + HashSize);
    if (file.Status == TFileBytes::TooLarge) {
        throw EQivError(text + QStringLiteral("it is damaged."));
    }
    if (file.Status != TFileBytes::Read) {
        throw EQivError(text + file.Reason + QLatin1Char('.'));
    }
    try {
        return Read(file.Bytes);
    } catch (const EQivError &e) {
        throw EQivError(text + e.Message());
    }
}

// The first version of the save file's body (format 1): Qt's data stream of Qt 6.4, one
// value after another in a fixed order, as the program wrote it before the body became a
// tagged one. Saves of it are read still; nothing writes it any more.
#include "SaveFirstVersion.h"

#include "QivVariables.h"

namespace {

// The fewest bytes each item of a counted part can take: its strings empty, its numbers and
// points fixed.
constexpr qint64 ScreenObjectBytes = 1 + 4 + 4 + 1 + 4 + 1 + 8 + 4 + 4 + 1 + 4;
// A name's length and the count of its poses: an empty name without poses takes 8 bytes.
constexpr qint64 CharacterBytes = 4 + 4;
constexpr qint64 PoseBytes = 4 + 4 + 4;
constexpr qint64 MenuItemBytes = 4 + 4;

// Here and below, numbers go through locals of the width they have in the file, so the layout read
// does not hang on how wide the state's own members are. Returning the reader lets these overloads
// stand in one chain with its own operators.
TSaveReader &operator>>(TSaveReader &s, TFont &f)
{
    qint32 size = 0, color = 0;
    s >> f.Name >> size >> color >> f.Bold >> f.Italic >> f.Underline >> f.StrikeOut;
    f.Size = size;
    f.Color = color;
    return s;
}

TSaveReader &operator>>(TSaveReader &s, TRect &r)
{
    qint32 v[4] = {};
    s >> v[0] >> v[1] >> v[2] >> v[3];
    r = TRect { v[0], v[1], v[2], v[3] };
    return s;
}

TSaveReader &operator>>(TSaveReader &s, TMargins &m)
{
    qint32 v[4] = {};
    s >> v[0] >> v[1] >> v[2] >> v[3];
    m = TMargins { v[0], v[1], v[2], v[3] };
    return s;
}

TSaveReader &operator>>(TSaveReader &s, TBoxState &b)
{
    qint32 alpha = 0, color = 0, inset = 0;
    s >> alpha >> color >> inset >> b.Size >> b.File;
    b.Alpha = alpha;
    b.Color = color;
    b.Inset = inset;
    return s;
}

TSaveReader &operator>>(TSaveReader &s, TAniState &a)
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

} // namespace

void ReadFirstVersionSummary(
    TSaveReader &s, TSaveInfo &info, QByteArray &thumbnail, qint64 maxThumbnail)
{
    s >> info.Story >> info.Script >> info.Time >> info.Chapter >> info.Section >> info.Words;
    // A null thumbnail gives -1 and a length the bytes left cannot hold gives -2. Both pass a
    // limit of zero or more, and the read then leaves the array empty.
    if (s.PeekLength() <= maxThumbnail) {
        s >> thumbnail;
    }
}

// The values carry no names or lengths, so a read added, dropped or moved here shifts what comes
// after it. st must come in fresh, since the variables and the counted parts are appended to it.
// Damage does not end the function early: st may be half filled, and counts only if s.Ok() holds
// afterwards.
void ReadFirstVersionState(TSaveReader &s, TStoryState &st)
{
    qint32 line = 0;
    s >> line >> st.Place.Stack;
    st.Place.Line = line;
    QList<QPair<QString, qint32>> locals;
    s >> locals >> st.ProductCompany >> st.Product;
    for (const auto &[name, value] : std::as_const(locals)) {
        st.Variables.append({ name, value });
    }
    // Set here, not read: the body holds no such flag.
    st.LocalsOnly = true;
    TBgState &bg = st.Background;
    qint32 color = 0, tint = 0;
    s >> color >> bg.File >> bg.Fit >> bg.X >> bg.Y >> bg.Zoom >> tint >> bg.TintAlpha
        >> bg.Visible;
    bg.Color = color;
    bg.TintColor = tint;
    // An object takes at least 36 bytes, so with 100 left a count of 3 is refused, 100 / 36 being
    // 2: ReadCount then fails the reader and gives 0. The Ok test ends the loop after the first
    // damaged item.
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
        // The poses follow their character's name directly. Damage in one ends the outer loop too,
        // as both ask the same reader.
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
    quint8 musicVolume = 0, bgVolume = 0, effectVolume = 0;
    // This is an integer and effectMs a double. Both take eight bytes, so mixing them up would not
    // shift what follows but give wrong values.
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
    st.RunState = static_cast<TRunState>(runState);
    // The cast takes any number from the file, so a state that may not stand in a save is refused
    // only here. It stays in st, with the reader failed.
    if (!ValidInSave(st.RunState)) {
        s.Fail();
    }
    st.WaitMs = waitMs;
}

// The background: its colour or picture, fit or free placement, position, zoom and tint
// with their glides, and the repaint switch.
#include "CommandContext.h"
#include "FilenameUtils.h"
#include "PictureLoader.h"
#include "PlayerCommands.h"
#include "StoryLines.h"
#include "StoryScene.h"
#include "TypeUtils.h"

namespace {

// The optional interval at index; "now", empty or absent give 0.
int32_t IntervalParam(const TCmdData &cmd, int index, const char *name)
{
    // Stays 0 when the parameter is absent. The commands take 0 or less as a change made at once
    // and anything above it as the length of a glide.
    int32_t interval = 0;
    if (cmd.Params.size() > index && !TryStrToInterval(cmd.Params.at(index), interval)) {
        throw EQivError(QStringLiteral("Invalid interval in \"%1\": %2.")
                            .arg(QLatin1String(name), cmd.Params.at(index)));
    }
    return interval;
}

// "none" and colours name no file.
bool NamesPicture(const QString &text)
{
    // The colour itself is thrown away; only whether the text can be read as one matters.
    // SetBackground sorts its text by the same two tests, so keep them in step or the check will
    // ask for files the command does not load.
    TColor color = 0;
    return !SameIdent(text, "none") && !TryStrToColor(text, color);
}

// bg and bgpic name their picture without an extension.
constexpr TFileParam BgFileParam { "NAME", TFileKind::Picture, TFileLookup::ByName, "BG" };

// Shared by the check, the prefetch and SetBackground, so a picture fetched early is looked for
// under the same description as the one shown later.
TResourceFile PictureFile(const TQivParser &doc, const QString &name)
{
    return TResourceFile::Of(BgFileParam, doc, name);
}

// bg and bgpic: a colour, "none" or a picture.
template <const char *Name> void CheckBackground(const TCmdData &cmd, TCommandCheck &check)
{
    RequireParams(cmd, 1, Name, "No file specified.");
    if (NamesPicture(cmd.Params.at(0))) {
        check.NeedFile(PictureFile(check.Document(), cmd.Params.at(0)));
    }
}

// These are named arrays because a string literal cannot be a template argument, and
// CheckBackground takes the command's name as one.
constexpr char BgName[] = "bg";
constexpr char BgPicName[] = "bgpic";

TColor ReadBgColor(const TCmdData &cmd)
{
    RequireParams(cmd, 1, "bgcolor", "No color specified.");
    TColor color = 0;
    if (!TryStrToColor(cmd.Params.at(0), color)) {
        throw EQivError(QStringLiteral("Invalid color in \"bgcolor\":%1.").arg(cmd.Params.at(0)));
    }
    return color;
}

struct TBgPos
{
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Interval = 0;
};

TBgPos ReadBgPos(const TCmdData &cmd)
{
    RequireParams(cmd, 2, "bgpos", "No position specified.");
    TBgPos r;
    // Both coordinates must be readable, and the error shows the two together. Negative values
    // pass: nothing here limits the range.
    if (!TryStrToInt(cmd.Params.at(0), r.X) || !TryStrToInt(cmd.Params.at(1), r.Y)) {
        throw EQivError(QStringLiteral("Invalid position in \"bgpos\": %1, %2.")
                            .arg(cmd.Params.at(0), cmd.Params.at(1)));
    }
    r.Interval = IntervalParam(cmd, 2, "bgpos");
    return r;
}

struct TBgZoom
{
    int32_t Zoom = 100;
    int32_t Interval = 0;
};

TBgZoom ReadBgZoom(const TCmdData &cmd)
{
    RequireParams(cmd, 1, "bgzoom", "No zoom specified.");
    TBgZoom r;
    if (!TryStrToInt(cmd.Params.at(0), r.Zoom)) {
        throw EQivError(QStringLiteral("Invalid zoom in \"bgzoom\": %1.").arg(cmd.Params.at(0)));
    }
    r.Interval = IntervalParam(cmd, 1, "bgzoom");
    // Zero and negative zooms are not errors but mean 100. "0, 500" therefore glides to 100 over
    // 500 ms.
    if (r.Zoom <= 0) {
        r.Zoom = 100;
    }
    return r;
}

struct TBgTint
{
    TColor Color = 0;
    uint8_t Alpha = 0;
    int32_t Interval = 0;
};

// The colour and the alpha are both required; the interval may be left out. The alpha has to fit a
// byte, so 256 is refused.
TBgTint ReadBgTint(const TCmdData &cmd)
{
    RequireParams(cmd, 2, "bgtint", "No tint/alpha specified.");
    TBgTint r;
    if (!TryStrToColor(cmd.Params.at(0), r.Color)) {
        throw EQivError(QStringLiteral("Invalid color in \"bgting\": %1.").arg(cmd.Params.at(0)));
    }
    if (!TryStrToByte(cmd.Params.at(1), r.Alpha)) {
        throw EQivError(QStringLiteral("Invalid alpha in \"bgtint\": %1.").arg(cmd.Params.at(1)));
    }
    r.Interval = IntervalParam(cmd, 2, "bgtint");
    return r;
}

enum class TRepaint
{
    Now,
    On,
    Off,
};

TRepaint ReadRepaint(const TCmdData &cmd)
{
    // A line without parameters and one with an empty first parameter are the same: both ask for a
    // repaint now.
    const QString setting = cmd.Params.isEmpty() ? QString() : cmd.Params.at(0);
    if (setting.isEmpty()) {
        return TRepaint::Now;
    }
    // Compared exactly, so "On" is not taken for "on" and ends in the error below.
    if (setting == QLatin1String("on")) {
        return TRepaint::On;
    }
    if (setting == QLatin1String("off")) {
        return TRepaint::Off;
    }
    throw EQivError(QStringLiteral("Invalid setting in \"repaint\": ") + setting);
}

} // namespace

// bgfit and bgfree have no check because their handlers ignore the parameters.
QList<TCommandEntry> TBackgroundCommands::Entries()
{
    return {
        { "repaint", &Repaint, &CheckRead<ReadRepaint> },
        { "bg", &Bg, &CheckBackground<BgName>, nullptr, { BgFileParam } },
        { "bgpic", &BgPic, &CheckBackground<BgPicName>, nullptr, { BgFileParam } },
        { "bgcolor", &BgColor, &CheckRead<ReadBgColor> },
        { "bgfit", &BgFit },
        { "bgfree", &BgFree },
        { "bgpos", &BgPos, &CheckRead<ReadBgPos> },
        { "bgzoom", &BgZoom, &CheckRead<ReadBgZoom> },
        { "bgtint", &BgTint, &CheckRead<ReadBgTint> },
    };
}

void TBackgroundCommands::PrefetchPictures(const TQivParser &doc, bool inTextBlock)
{
    // Only the commands before the first text, a jump or a wait: what shows at once.
    constexpr int MaxLines = 64;
    const int end = std::min(doc.LineCount(), doc.CurrentLine() + MaxLines);
    for (int line = doc.CurrentLine(); line < end; ++line) {
        const TLineKind kind = LineKind(doc.Lines().at(line), inTextBlock);
        if (kind == TLineKind::Skip) {
            continue;
        }
        if (kind != TLineKind::Command) {
            return;
        }
        TCmdData cmd;
        ParseCommand(doc.Lines().at(line), cmd);
        if ((SameIdent(cmd.Name, "bg") || SameIdent(cmd.Name, "bgpic")) && !cmd.Params.isEmpty()
            && NamesPicture(cmd.Params.at(0))) {
            // A file that is not found is passed over in silence. The error belongs to the command
            // itself, which looks again when it runs. The loop goes on after a picture, so several
            // can be fetched in one pass.
            const QString file = FindResource(PictureFile(doc, cmd.Params.at(0)));
            if (!file.isEmpty()) {
                PrefetchPicture(file);
            }
        } else if (SameIdent(cmd.Name, "goto") || SameIdent(cmd.Name, "gotoif")
            || SameIdent(cmd.Name, "call") || SameIdent(cmd.Name, "if")
            || SameIdent(cmd.Name, "include") || SameIdent(cmd.Name, "return")
            || SameIdent(cmd.Name, "waitclk") || SameIdent(cmd.Name, "menu")
            || SameIdent(cmd.Name, "choose") || SameIdent(cmd.Name, "exit")) {
            return;
        }
    }
}

void TBackgroundCommands::SetBackground(TCommandContext &c, const QString &text)
{
    c.Host.Log(QStringLiteral("Setting bg: ") + text);
    TBgControl &background = c.Scene.Background();
    TColor color = 0;
    // "none" takes away the picture but keeps the colour set before, while a colour replaces both.
    if (SameIdent(text, "none")) {
        background.ClearPicture();
    } else if (TryStrToColor(text, color)) {
        background.SetColor(color);
        background.ClearPicture();
    } else {
        const TResourceFile picture = PictureFile(c.Document, text);
        const QString file = c.Host.FindFile(picture);
        if (!file.isEmpty()) {
            c.Host.Log(QStringLiteral("Loading file: ") + file);
            bool damaged = false;
            // The picture has to be fetched before PictureLoaded is called, because that call
            // fills in damaged. A damaged picture is still shown and then reported.
            background.ShowPicture(file, c.Host.Picture(file, &damaged));
            c.Host.PictureLoaded(file, damaged);
        } else {
            // May throw, and then the background stays as it was and the lines below do not run.
            // When missing files are skipped, a plain colour takes the picture's place.
            c.Host.MissingFile(picture);
            background.ClearPicture();
            background.SetColor(0x0000FF);
        }
    }
    c.Host.Invalidate();
}

TRunState TBackgroundCommands::Bg(TCommandContext &c, const TCmdData &cmd)
{
    RequireParams(cmd, 1, BgName, "No file specified.");
    SetBackground(c, cmd.Params.at(0));
    // Taken after SetBackground, so that the size is that of the new picture.
    const QImage &picture = c.Scene.Background().Picture();
    // The position is the picture's centre: 800 by 600 gives 400, 300, and odd sizes round down. A
    // null QImage has no width or height and gives 0, 0.
    c.Scene.Background().SetPosition(picture.width() / 2, picture.height() / 2);
    c.Scene.Background().SetZoom(100);
    // bg starts a fresh scene, so objects and the character go as well. If SetBackground threw,
    // this is not reached and they stay on the screen.
    c.Scene.ScreenObjects().Clear();
    c.Scene.HideCharacter();
    c.Host.RepaintNow();
    return rsRunning;
}

// Changes the picture or colour and nothing else: position, zoom, screen objects and character are
// kept, which is the difference from bg. The repaint is left to the Invalidate in SetBackground.
TRunState TBackgroundCommands::BgPic(TCommandContext &c, const TCmdData &cmd)
{
    RequireParams(cmd, 1, BgPicName, "No file specified.");
    SetBackground(c, cmd.Params.at(0));
    return rsRunning;
}

TRunState TBackgroundCommands::BgColor(TCommandContext &c, const TCmdData &cmd)
{
    // Leaves a picture in place, whereas "bg" with a colour removes it.
    c.Scene.Background().SetColor(ReadBgColor(cmd));
    return rsRunning;
}

TRunState TBackgroundCommands::BgFit(TCommandContext &c, const TCmdData & /*cmd*/)
{
    c.Scene.Background().SetFit(true);
    return rsRunning;
}

TRunState TBackgroundCommands::BgFree(TCommandContext &c, const TCmdData & /*cmd*/)
{
    c.Scene.Background().SetFit(false);
    return rsRunning;
}

TRunState TBackgroundCommands::BgPos(TCommandContext &c, const TCmdData &cmd)
{
    const TBgPos r = ReadBgPos(cmd);
    // The test also makes the cast below sound, as only positive intervals reach it. The glide
    // does not hold the story: the command returns rsRunning either way.
    if (r.Interval <= 0) {
        c.Scene.Background().SetPosition(r.X, r.Y);
    } else {
        c.Scene.Background().MoveTo(r.X, r.Y, static_cast<uint32_t>(r.Interval));
    }
    return rsRunning;
}

TRunState TBackgroundCommands::BgZoom(TCommandContext &c, const TCmdData &cmd)
{
    const TBgZoom r = ReadBgZoom(cmd);
    if (r.Interval <= 0) {
        c.Scene.Background().SetZoom(r.Zoom);
    } else {
        c.Scene.Background().ZoomTo(r.Zoom, static_cast<uint32_t>(r.Interval));
    }
    return rsRunning;
}

TRunState TBackgroundCommands::BgTint(TCommandContext &c, const TCmdData &cmd)
{
    const TBgTint r = ReadBgTint(cmd);
    // The colour changes at once even when an interval is given; only the alpha glides.
    c.Scene.Background().SetTintColor(r.Color);
    if (r.Interval <= 0) {
        c.Scene.Background().SetTintAlpha(r.Alpha);
    } else {
        c.Scene.Background().FadeTintTo(r.Alpha, static_cast<uint32_t>(r.Interval));
    }
    return rsRunning;
}

TRunState TBackgroundCommands::Repaint(TCommandContext &c, const TCmdData &cmd)
{
    switch (ReadRepaint(cmd)) {
    case TRepaint::Now:
        // A bare "repaint" while painting is suspended also ends the suspension, so it has the
        // effect of "repaint on". Otherwise it paints one frame now and leaves the switch as it
        // is.
        if (c.Host.RepaintSuspended()) {
            c.Host.ResumeRepaint();
        } else {
            c.Host.RepaintNow();
        }
        break;
    case TRepaint::On:
        c.Host.ResumeRepaint();
        break;
    case TRepaint::Off:
        c.Host.SuspendRepaint();
        break;
    }
    return rsRunning;
}

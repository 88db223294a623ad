// The background: its colour or picture, fit or free placement, position, zoom and tint
// with their glides, and the repaint switch.
#include "FilenameUtils.h"
#include "PlayerCommands.h"
#include "StoryPlayer.h"
#include "TypeUtils.h"

namespace {

// The optional interval at index; "now", empty or absent give 0.
int32_t IntervalParam(const TCmdData &cmd, int index, const char *name)
{
    // Stays 0 when the parameter is absent, which the callers take as a change made at once.
    int32_t interval = 0;
    // The size is tested first because Params.at needs an index in range; an absent interval is
    // therefore no error, but one that is present and unreadable is.
    if (cmd.Params.size() > index && !TryStrToInterval(cmd.Params.at(index), interval)) {
        throw EQivError(QStringLiteral("Invalid interval in \"%1\": %2.")
                            .arg(QLatin1String(name), cmd.Params.at(index)));
    }
    return interval;
}

} // namespace

void TBackgroundCommands::Register(TStoryPlayer &player)
{
    RegisterEntries(player, *player.FCommands,
        {
            { "repaint", &Repaint },
            { "bg", &Bg },
            { "bgpic", &BgPic },
            { "bgcolor", &BgColor },
            { "bgfit", &BgFit },
            { "bgfree", &BgFree },
            { "bgpos", &BgPos },
            { "bgzoom", &BgZoom },
            { "bgtint", &BgTint },
        });
}

// Shared by bg and bgpic. The text is tried as "none", then as a colour, then as a picture file,
// so a picture whose name reads as a colour cannot be reached by that name. Each branch ends in
// Invalidate.
void TStoryPlayer::SetBackground(const QString &text)
{
    Log(QStringLiteral("Setting bg: ") + text);
    TColor color = 0;
    if (SameIdent(text, "none")) {
        // Only the picture goes; the background colour set earlier is kept.
        FBgControl->ClearPicture();
    } else if (TryStrToColor(text, color)) {
        FBgControl->SetColor(color);
        // A colour replaces the picture as well, unlike bgcolor, which leaves the picture in
        // place.
        FBgControl->ClearPicture();
    } else {
        const QString file
            = FindFileExt(FParser->ImagesFolder() + NormalizeSeparators(text), ImageExts);
        if (!file.isEmpty()) {
            Log(QStringLiteral("Loading file: ") + file);
            // LoadPicture reports through this flag, and PictureLoaded is told the result together
            // with the file.
            bool damaged = false;
            FBgControl->LoadPicture(file, &damaged);
            PictureLoaded(file, damaged);
        } else {
            MissingFile(QStringLiteral("BG"), text);
            // The old picture must not stay when its successor is missing: it is cleared and a
            // fixed colour takes its place, while the story goes on.
            FBgControl->ClearPicture();
            FBgControl->SetColor(0x0000FF);
        }
    }
    Invalidate();
}

// Starts a new scene: besides the background it resets position and zoom, clears the screen
// objects and hides the character. BgPic is the command that changes the background alone.
int TBackgroundCommands::Bg(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 1, "bg", "No file specified.");
    p.SetBackground(cmd.Params.at(0));
    const QImage &picture = p.FBgControl->Picture();
    // The size has to be read after SetBackground, so that it is the new picture's. The position
    // is its middle in whole pixels: 1280 by 720 gives 640, 360, and a width of 1281 also gives
    // 640. A null QImage has size 0 by 0 and gives 0, 0.
    p.FBgControl->SetPosition(picture.width() / 2, picture.height() / 2);
    p.FBgControl->SetZoom(100);
    p.FScreenObjects->Clear();
    p.HideCharacter();
    // Comes last, so that the new background, the cleared objects and the hidden character are
    // shown together.
    p.RepaintNow();
    return rsRunning;
}

int TBackgroundCommands::BgPic(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 1, "bgpic", "No file specified.");
    p.SetBackground(cmd.Params.at(0));
    return rsRunning;
}

// Takes colours only: "none" or a file name, which bg accepts, is an error here unless it reads as
// a colour.
int TBackgroundCommands::BgColor(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 1, "bgcolor", "No color specified.");
    TColor color = 0;
    if (!TryStrToColor(cmd.Params.at(0), color)) {
        throw EQivError(QStringLiteral("Invalid color in \"bgcolor\":%1.").arg(cmd.Params.at(0)));
    }
    p.FBgControl->SetColor(color);
    return rsRunning;
}

// The fit is a switch on FBgControl, turned off again by BgFree; neither command looks at its
// parameters.
int TBackgroundCommands::BgFit(TStoryPlayer &p, const TCmdData & /*cmd*/)
{
    p.FBgControl->SetFit(true);
    return rsRunning;
}

int TBackgroundCommands::BgFree(TStoryPlayer &p, const TCmdData & /*cmd*/)
{
    p.FBgControl->SetFit(false);
    return rsRunning;
}

// Position and interval are all read before anything moves, so an error leaves the background
// where it was. "100, 200" jumps there; "100, 200, 500" glides there with an interval of 500.
int TBackgroundCommands::BgPos(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 2, "bgpos", "No position specified.");
    int32_t x = 0, y = 0;
    if (!TryStrToInt(cmd.Params.at(0), x) || !TryStrToInt(cmd.Params.at(1), y)) {
        throw EQivError(QStringLiteral("Invalid position in \"bgpos\": %1, %2.")
                            .arg(cmd.Params.at(0), cmd.Params.at(1)));
    }
    const int32_t interval = IntervalParam(cmd, 2, "bgpos");
    if (interval <= 0) {
        p.FBgControl->SetPosition(x, y);
    } else {
        // The interval is above 0 in this branch, so the cast to unsigned keeps its value.
        p.FBgControl->MoveTo(x, y, static_cast<uint32_t>(interval));
    }
    return rsRunning;
}

int TBackgroundCommands::BgZoom(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 1, "bgzoom", "No zoom specified.");
    int32_t zoom = 0;
    if (!TryStrToInt(cmd.Params.at(0), zoom)) {
        throw EQivError(QStringLiteral("Invalid zoom in \"bgzoom\": %1.").arg(cmd.Params.at(0)));
    }
    const int32_t interval = IntervalParam(cmd, 1, "bgzoom");
    // A zoom of 0 or less is not an error but means 100: "0, 1000" glides to 100 with an interval
    // of 1000.
    if (zoom <= 0) {
        zoom = 100;
    }
    if (interval <= 0) {
        p.FBgControl->SetZoom(zoom);
    } else {
        p.FBgControl->ZoomTo(zoom, static_cast<uint32_t>(interval));
    }
    return rsRunning;
}

// Colour, alpha and interval are all read before the first change, so a wrong interval does not
// leave the new colour with the old alpha.
int TBackgroundCommands::BgTint(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 2, "bgtint", "No tint/alpha specified.");
    TColor color = 0;
    if (!TryStrToColor(cmd.Params.at(0), color)) {
        throw EQivError(QStringLiteral("Invalid color in \"bgting\": %1.").arg(cmd.Params.at(0)));
    }
    uint8_t alpha = 0;
    if (!TryStrToByte(cmd.Params.at(1), alpha)) {
        throw EQivError(QStringLiteral("Invalid alpha in \"bgtint\": %1.").arg(cmd.Params.at(1)));
    }
    const int32_t interval = IntervalParam(cmd, 2, "bgtint");
    // The colour changes at once even when an interval is given; only the alpha glides.
    p.FBgControl->SetTintColor(color);
    if (interval <= 0) {
        p.FBgControl->SetTintAlpha(alpha);
    } else {
        p.FBgControl->FadeTintTo(alpha, static_cast<uint32_t>(interval));
    }
    return rsRunning;
}

// Without a setting the command depends on the state: it resumes repainting that was suspended,
// and otherwise repaints at once. The parameter is optional, hence the test for an empty list
// before at(0).
int TBackgroundCommands::Repaint(TStoryPlayer &p, const TCmdData &cmd)
{
    const QString setting = cmd.Params.isEmpty() ? QString() : cmd.Params.at(0);
    if (setting.isEmpty()) {
        if (p.FRepaintSuspended) {
            p.ResumeRepaint();
        } else {
            p.RepaintNow();
        }
    } else if (setting == QLatin1String("on")) {
        p.ResumeRepaint();
    } else if (setting == QLatin1String("off")) {
        p.SuspendRepaint();
    } else {
        throw EQivError(QStringLiteral("Invalid setting in \"repaint\": ") + setting);
    }
    return rsRunning;
}

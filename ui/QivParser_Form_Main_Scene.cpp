// The background commands and the repaint switch.
#include "FilenameUtils.h"
#include "QivErrors.h"
#include "QivParser_Form_Main.h"
#include "TypeUtils.h"

namespace {

int32_t CheckedInterval(const TCmdData &cmd, int index, const char *name)
{
    int32_t interval = 0;
    if (cmd.Params.size() > index && !TryStrToInterval(cmd.Params.at(index), interval))
        throw EQivError(QStringLiteral("Invalid interval in \"%1\": %2.")
                            .arg(QLatin1String(name), cmd.Params.at(index)));
    return interval;
}

} // namespace

void TForm_Main::SetBackground(const QString &text)
{
    Log(QStringLiteral("Setting bg: ") + text);
    TColor color = 0;
    if (SameIdent(text, "none")) {
        FBgControl->ClearPicture();
    } else if (TryStrToColor(text, color)) {
        FBgControl->SetColor(color);
        FBgControl->ClearPicture();
    } else {
        const QString file
            = FindFileExt(FParser->ImagesFolder() + NormalizeSeparators(text), ImageExts);
        if (!file.isEmpty()) {
            Log(QStringLiteral("Loading file: ") + file);
            FBgControl->LoadPicture(file);
        } else {
            MissingFile(QStringLiteral("BG"), text);
            FBgControl->ClearPicture();
            FBgControl->SetColor(0x0000FF);
        }
    }
    Invalidate();
}

int TForm_Main::CmdBg(const TCmdData &cmd)
{
    if (cmd.Params.isEmpty())
        throw EQivError(QStringLiteral("Illegal \"bg\". No file specified."));
    SetBackground(cmd.Params.at(0));
    const QImage &picture = FBgControl->Picture();
    FBgControl->SetPosition(picture.width() / 2, picture.height() / 2);
    FBgControl->SetZoom(100);
    FScreenObjects->Clear();
    HideCharacter();
    RepaintNow();
    return rsRunning;
}

int TForm_Main::CmdBgPic(const TCmdData &cmd)
{
    if (cmd.Params.isEmpty())
        throw EQivError(QStringLiteral("Illegal \"bgpic\". No file specified."));
    SetBackground(cmd.Params.at(0));
    return rsRunning;
}

int TForm_Main::CmdBgColor(const TCmdData &cmd)
{
    if (cmd.Params.isEmpty())
        throw EQivError(QStringLiteral("Illegal \"bgcolor\". No color specified."));
    TColor color = 0;
    if (!TryStrToColor(cmd.Params.at(0), color))
        throw EQivError(QStringLiteral("Invalid color in \"bgcolor\":%1.").arg(cmd.Params.at(0)));
    FBgControl->SetColor(color);
    return rsRunning;
}

int TForm_Main::CmdBgFit(const TCmdData & /*cmd*/)
{
    FBgControl->SetFit(true);
    return rsRunning;
}

int TForm_Main::CmdBgFree(const TCmdData & /*cmd*/)
{
    FBgControl->SetFit(false);
    return rsRunning;
}

int TForm_Main::CmdBgPos(const TCmdData &cmd)
{
    if (cmd.Params.size() < 2)
        throw EQivError(QStringLiteral("Illegal \"bgpos\". No position specified."));
    int32_t x = 0, y = 0;
    if (!TryStrToInt(cmd.Params.at(0), x) || !TryStrToInt(cmd.Params.at(1), y))
        throw EQivError(QStringLiteral("Invalid position in \"bgpos\": %1, %2.")
                            .arg(cmd.Params.at(0), cmd.Params.at(1)));
    const int32_t interval = CheckedInterval(cmd, 2, "bgpos");
    if (interval <= 0)
        FBgControl->SetPosition(x, y);
    else
        FBgControl->MoveTo(x, y, static_cast<uint32_t>(interval));
    return rsRunning;
}

int TForm_Main::CmdBgZoom(const TCmdData &cmd)
{
    if (cmd.Params.isEmpty())
        throw EQivError(QStringLiteral("Illegal \"bgzoom\". No zoom specified."));
    int32_t zoom = 0;
    if (!TryStrToInt(cmd.Params.at(0), zoom))
        throw EQivError(QStringLiteral("Invalid zoom in \"bgzoom\": %1.").arg(cmd.Params.at(0)));
    const int32_t interval = CheckedInterval(cmd, 1, "bgzoom");
    if (zoom <= 0)
        zoom = 100;
    if (interval <= 0)
        FBgControl->SetZoom(zoom);
    else
        FBgControl->ZoomTo(zoom, static_cast<uint32_t>(interval));
    return rsRunning;
}

int TForm_Main::CmdBgTint(const TCmdData &cmd)
{
    if (cmd.Params.size() < 2)
        throw EQivError(QStringLiteral("Illegal \"bgtint\". No tint/alpha specified."));
    TColor color = 0;
    if (!TryStrToColor(cmd.Params.at(0), color))
        throw EQivError(QStringLiteral("Invalid color in \"bgting\": %1.").arg(cmd.Params.at(0)));
    uint8_t alpha = 0;
    if (!TryStrToByte(cmd.Params.at(1), alpha))
        throw EQivError(QStringLiteral("Invalid alpha in \"bgtint\": %1.").arg(cmd.Params.at(1)));
    const int32_t interval = CheckedInterval(cmd, 2, "bgtint");
    FBgControl->SetTintColor(color);
    if (interval <= 0)
        FBgControl->SetTintAlpha(alpha);
    else
        FBgControl->FadeTintTo(alpha, static_cast<uint32_t>(interval));
    return rsRunning;
}

int TForm_Main::CmdRepaint(const TCmdData &cmd)
{
    const QString setting = cmd.Params.isEmpty() ? QString() : cmd.Params.at(0);
    if (setting.isEmpty()) {
        if (FRepaintSuspended)
            ResumeRepaint();
        else
            RepaintNow();
    } else if (setting == QLatin1String("on")) {
        ResumeRepaint();
    } else if (setting == QLatin1String("off")) {
        SuspendRepaint();
    } else {
        throw EQivError(QStringLiteral("Invalid setting in \"repaint\": ") + setting);
    }
    return rsRunning;
}

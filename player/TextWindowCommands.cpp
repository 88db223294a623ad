// The text window: showing and hiding it, its colour, alpha, place and margins, a picture
// in place of its box, and the animated cursor after the text.
#include "FilenameUtils.h"
#include "PlayerCommands.h"
#include "StoryPlayer.h"
#include "TypeUtils.h"

// Ties the command names to static handlers, which Step reaches through FCommands. Each handler
// returns rsRunning, so the script goes straight on to the next line. Step has already moved the
// cursor past the command, so one that throws is not run again on the next pass.
void TTextWindowCommands::Register(TStoryPlayer &player)
{
    // Where two names share a handler, its messages use the shorter one, whichever the script
    // wrote.
    RegisterEntries(player, *player.FCommands,
        {
            { "showtw", &ShowTw },
            { "hidetw", &HideTw },
            { "twcolor", &TwColor },
            { "settwcolor", &TwColor },
            { "twalpha", &TwAlpha },
            { "settwalpha", &TwAlpha },
            { "twpos", &TwPos },
            { "settwpos", &TwPos },
            { "twmargin", &TwMargin },
            { "twpic", &TwPic },
            { "cursor", &Cursor },
            { "setcursor", &Cursor },
        });
}

int TTextWindowCommands::ShowTw(TStoryPlayer &p, const TCmdData & /*cmd*/)
{
    // Emptied before it is shown, so the window does not come back with the words it held when
    // hidden.
    p.FTextBox->SetText(QString());
    p.FTextBox->SetVisible(true);
    p.RepaintNow();
    return rsRunning;
}

int TTextWindowCommands::HideTw(TStoryPlayer &p, const TCmdData & /*cmd*/)
{
    // The text stays in the hidden window; ShowTw is what clears it.
    p.FTextBox->SetVisible(false);
    p.RepaintNow();
    return rsRunning;
}

int TTextWindowCommands::TwColor(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 1, "twcolor", "No color specified.");
    TColor color = 0;
    // Parsed into a local first, so a bad colour leaves the box as it was.
    if (!TryStrToColor(cmd.Params.at(0), color)) {
        throw EQivError(QStringLiteral("Invalid color: \"%1\"").arg(cmd.Params.at(0)));
    }
    p.FTextBox->FBox.SetColor(color);
    p.RepaintNow();
    return rsRunning;
}

int TTextWindowCommands::TwAlpha(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 1, "twalpha", "No alpha specified.");
    // A byte holds 0 to 255. The box gets the value only once the text has been read, so a faulty
    // one keeps the old alpha.
    uint8_t alpha = 0;
    if (!TryStrToByte(cmd.Params.at(0), alpha)) {
        throw EQivError(QStringLiteral("Invalid alpha: \"%1\"").arg(cmd.Params.at(0)));
    }
    p.FTextBox->FBox.SetAlpha(alpha);
    p.RepaintNow();
    return rsRunning;
}

int TTextWindowCommands::TwPos(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 4, "twpos", "No position specified.");
    int32_t v[4] = {};
    // All four numbers are read before the box moves, so one bad number leaves the old place
    // whole. The message quotes all four, not just the one that failed.
    for (int i = 0; i < 4; ++i) {
        if (!TryStrToInt(cmd.Params.at(i), v[i])) {
            throw EQivError(
                QStringLiteral("Invalid position in \"twpos\": %1, %2, %3, %4.")
                    .arg(cmd.Params.at(0), cmd.Params.at(1), cmd.Params.at(2), cmd.Params.at(3)));
        }
    }
    p.FTextBox->SetBoxRect(TRect { v[0], v[1], v[2], v[3] });
    p.RepaintNow();
    return rsRunning;
}

// «l», «w, h» or «l, t, r, b»; the messages name twpos, as stories have always seen them.
int TTextWindowCommands::TwMargin(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 1, "twmargin", "No margin specified.");
    const qsizetype count = cmd.Params.size();
    auto margin = [&](int index) {
        int32_t value = 0;
        if (!TryStrToInt(cmd.Params.at(index), value)) {
            throw EQivError(
                QStringLiteral("Invalid margin in \"twpos\": %1.").arg(cmd.Params.at(index)));
        }
        return value;
    };
    // One number goes to all sides: "5" gives 5, 5, 5, 5. Two are mirrored: "10, 4" gives left 10,
    // top 4, right 10, bottom 4. Four are taken as written.
    const int32_t left = margin(0);
    const int32_t top = count >= 2 ? margin(1) : left;
    // Tested after the first two numbers are read, so with three arguments a faulty first or
    // second one is reported instead of the count.
    if (count == 3) {
        throw EQivError(QStringLiteral("Illegal \"twmargin\": either use full (l,t,r,b) form, "
                                       "or (w,h) form, but three arguments are not supported."));
    }
    int32_t right = left, bottom = top;
    if (count == 4) {
        // The defaults in right and bottom are replaced only in the four-number form. Nothing
        // reaches the text box until SetMargins, so a failure here keeps the old margins.
        if (!TryStrToInt(cmd.Params.at(2), right) || !TryStrToInt(cmd.Params.at(3), bottom)) {
            throw EQivError(QStringLiteral("Invalid margin in \"twpos\": %1, %2.")
                                .arg(cmd.Params.at(2), cmd.Params.at(3)));
        }
    }
    p.FTextBox->SetMargins(TMargins { left, top, right, bottom });
    p.RepaintNow();
    return rsRunning;
}

int TTextWindowCommands::TwPic(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 1, "twpic", "No image specified.");
    const QString path = ResourcePath(p.FParser->ImagesFolder(), cmd.Params.at(0));
    // Tested before the box is touched: a missing file is reported and the box keeps what it had.
    if (!FileExists(path)) {
        p.MissingFile(QStringLiteral("TwPic"), path);
        return rsRunning;
    }
    bool damaged = false;
    p.FTextBox->FBox.LoadFromFile(path, &damaged);
    // The damaged flag set during loading is passed on with the path, as ShowPose does for a
    // character's picture.
    p.PictureLoaded(path, damaged);
    p.RepaintNow();
    return rsRunning;
}

int TTextWindowCommands::Cursor(TStoryPlayer &p, const TCmdData &cmd)
{
    // Comes before the test for "none", so that form needs three parameters as well, though the
    // other two are not read.
    RequireParams(cmd, 3, "cursor", "Not enough info.");
    // A reference to the text window's own cursor, not a copy, so each call on it below takes
    // effect directly.
    TAniBitmap &cursor = p.FTextBox->FCursor;
    if (SameIdent(cmd.Params.at(0), "none")) {
        // The picture and the frame size are cleared together, so no size of the old picture is
        // left behind.
        cursor.SetImage(QImage());
        cursor.SetFrameSize(0, 0);
        p.RepaintNow();
        return rsRunning;
    }
    const QString path = ResourcePath(p.FParser->ImagesFolder(), cmd.Params.at(0));
    if (!FileExists(path)) {
        p.MissingFile(QStringLiteral("Cursor"), path);
        return rsRunning;
    }
    bool damaged = false;
    cursor.LoadFromFile(path, &damaged);
    p.PictureLoaded(path, damaged);
    int32_t width = 0, height = 0;
    if (!TryStrToInt(cmd.Params.at(1), width) || !TryStrToInt(cmd.Params.at(2), height)) {
        throw EQivError(QStringLiteral("Invalid framewidth/frameheight in \"cursor\": %1, %2.")
                            .arg(cmd.Params.at(1), cmd.Params.at(2)));
    }
    cursor.SetFrameSize(width, height);
    // The fourth parameter is optional; without it the cursor keeps the interval it already had.
    if (cmd.Params.size() > 3) {
        int32_t interval = 0;
        if (!TryStrToInt(cmd.Params.at(3), interval)) {
            throw EQivError(QStringLiteral("Invalid speed in \"cursor\": ") + cmd.Params.at(3));
        }
        cursor.SetInterval(static_cast<uint32_t>(interval));
    }
    p.RepaintNow();
    return rsRunning;
}

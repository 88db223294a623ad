// The text window: showing and hiding it, its colour, alpha, place and margins, a picture
// in place of its box, and the animated cursor after the text.
#include "CommandContext.h"
#include "PlayerCommands.h"
#include "StoryScene.h"
#include "TypeUtils.h"

namespace {

// The TwColor handler and the entry's check both read through here, so they refuse the same text
// with the same message. It throws before a colour is returned, so a bad value never reaches the
// box.
TColor ReadTwColor(const TCmdData &cmd)
{
    RequireParams(cmd, 1, "twcolor", "No color specified.");
    TColor color = 0;
    if (!TryStrToColor(cmd.Params.at(0), color)) {
        throw EQivError(QStringLiteral("Invalid color: \"%1\"").arg(cmd.Params.at(0)));
    }
    return color;
}

// The result has to fit a uint8_t, 0 to 255; text that TryStrToByte does not take is raised as an
// error, not replaced by a default.
uint8_t ReadTwAlpha(const TCmdData &cmd)
{
    RequireParams(cmd, 1, "twalpha", "No alpha specified.");
    uint8_t alpha = 0;
    if (!TryStrToByte(cmd.Params.at(0), alpha)) {
        throw EQivError(QStringLiteral("Invalid alpha: \"%1\"").arg(cmd.Params.at(0)));
    }
    return alpha;
}

// Every number is parsed before the rectangle is built, so one bad number leaves the box where it
// was. The message then lists all four as written, without singling out the wrong one.
TRect ReadTwPos(const TCmdData &cmd)
{
    RequireParams(cmd, 4, "twpos", "No position specified.");
    int32_t v[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (!TryStrToInt(cmd.Params.at(i), v[i])) {
            throw EQivError(
                QStringLiteral("Invalid position in \"twpos\": %1, %2, %3, %4.")
                    .arg(cmd.Params.at(0), cmd.Params.at(1), cmd.Params.at(2), cmd.Params.at(3)));
        }
    }
    return TRect { v[0], v[1], v[2], v[3] };
}

// «l», «w, h» or «l, t, r, b»; the messages name twpos, as stories have always seen them.
TMargins ReadTwMargin(const TCmdData &cmd)
{
    RequireParams(cmd, 1, "twmargin", "No margin specified.");
    const qsizetype count = cmd.Params.size();
    // The index has to be below count; the calls below ask for 0, which RequireParams covers, and
    // for 1 only when count is at least 2.
    auto margin = [&](int index) {
        int32_t value = 0;
        if (!TryStrToInt(cmd.Params.at(index), value)) {
            throw EQivError(
                QStringLiteral("Invalid margin in \"twpos\": %1.").arg(cmd.Params.at(index)));
        }
        return value;
    };
    const int32_t left = margin(0);
    // A single number serves all sides: «8» gives 8, 8, 8, 8.
    const int32_t top = count >= 2 ? margin(1) : left;
    // Three numbers are refused only after the first two were parsed, so a bad number among those
    // is reported first.
    if (count == 3) {
        throw EQivError(QStringLiteral("Illegal \"twmargin\": either use full (l,t,r,b) form, "
                                       "or (w,h) form, but three arguments are not supported."));
    }
    // Right and bottom start as copies of left and top, which is the whole of the short form: «10,
    // 20» gives left 10, top 20, right 10, bottom 20. The four-number form overwrites both.
    int32_t right = left, bottom = top;
    if (count == 4) {
        if (!TryStrToInt(cmd.Params.at(2), right) || !TryStrToInt(cmd.Params.at(3), bottom)) {
            throw EQivError(QStringLiteral("Invalid margin in \"twpos\": %1, %2.")
                                .arg(cmd.Params.at(2), cmd.Params.at(3)));
        }
    }
    return TMargins { left, top, right, bottom };
}

// twpic and cursor name their pictures exactly; a missing one is reported by its path.
constexpr TFileParam TwPicFileParam { "FILE", TFileKind::Picture, TFileLookup::Exact, "TwPic" };
constexpr TFileParam CursorFileParam { "FILE", TFileKind::Picture, TFileLookup::Exact, "Cursor" };

// Returns a reference into cmd's own parameters, so the result must not outlive cmd.
const QString &ReadTwPic(const TCmdData &cmd)
{
    RequireParams(cmd, 1, "twpic", "No image specified.");
    return cmd.Params.at(0);
}

// Builds the file from the same TwPicFileParam and the same reader as the handler, so the check
// looks for the file the command will ask for. The picture is not decoded here.
void CheckTwPic(const TCmdData &cmd, TCommandCheck &check)
{
    check.NeedFile(TResourceFile::Of(TwPicFileParam, check.Document(), ReadTwPic(cmd)));
}

// «none, w, h» or «file, frame width, frame height [, ms per frame]». The command loads the
// picture before it reads the frame size, and sets the frame size before the interval, so
// a bad number is kept in Error for the handler to raise where it stands.
struct TCursorParams
{
    // When set, every other member keeps its default, because ReadCursor returns before reading
    // them.
    bool None = false;
    QString File;
    int32_t Width = 0;
    int32_t Height = 0;
    // Also false when the frame size was bad, since the interval is then not read at all.
    bool HasInterval = false;
    int32_t Interval = 0;
    // Empty means the frame size was read. At most one of the two errors is ever filled, because
    // ReadCursor returns at the first.
    QString FrameError;
    QString IntervalError;
};

// Throws only for missing parameters; bad numbers come back in the error members, so callers must
// look at these before using the sizes or the interval. Three parameters are needed even to remove
// the cursor: «none, 0, 0», where the two numbers are not parsed.
TCursorParams ReadCursor(const TCmdData &cmd)
{
    RequireParams(cmd, 3, "cursor", "Not enough info.");
    TCursorParams r;
    r.None = SameIdent(cmd.Params.at(0), "none");
    if (r.None) {
        return r;
    }
    r.File = cmd.Params.at(0);
    if (!TryStrToInt(cmd.Params.at(1), r.Width) || !TryStrToInt(cmd.Params.at(2), r.Height)) {
        r.FrameError = QStringLiteral("Invalid framewidth/frameheight in \"cursor\": %1, %2.")
                           .arg(cmd.Params.at(1), cmd.Params.at(2));
        return r;
    }
    r.HasInterval = cmd.Params.size() > 3;
    if (r.HasInterval && !TryStrToInt(cmd.Params.at(3), r.Interval)) {
        r.IntervalError = QStringLiteral("Invalid speed in \"cursor\": ") + cmd.Params.at(3);
    }
    return r;
}

void CheckCursor(const TCmdData &cmd, TCommandCheck &check)
{
    const TCursorParams r = ReadCursor(cmd);
    if (r.None) {
        return;
    }
    // Comes before the errors are raised, so the file is looked at even when the numbers after it
    // are wrong.
    check.NeedFile(TResourceFile::Of(CursorFileParam, check.Document(), r.File));
    // At most one of the two texts is filled, so joining them yields exactly the one message.
    if (!r.FrameError.isEmpty() || !r.IntervalError.isEmpty()) {
        throw EQivError(r.FrameError + r.IntervalError);
    }
}

} // namespace

// The names with «set» in front share handler and check with the short ones, so a change to either
// applies to both. The null before the file parameters is the place of a prepare function, which
// these commands do not have.
QList<TCommandEntry> TTextWindowCommands::Entries()
{
    return {
        { "showtw", &ShowTw },
        { "hidetw", &HideTw },
        { "twcolor", &TwColor, &CheckRead<ReadTwColor> },
        { "settwcolor", &TwColor, &CheckRead<ReadTwColor> },
        { "twalpha", &TwAlpha, &CheckRead<ReadTwAlpha> },
        { "settwalpha", &TwAlpha, &CheckRead<ReadTwAlpha> },
        { "twpos", &TwPos, &CheckRead<ReadTwPos> },
        { "settwpos", &TwPos, &CheckRead<ReadTwPos> },
        { "twmargin", &TwMargin, &CheckRead<ReadTwMargin> },
        { "twpic", &TwPic, &CheckTwPic, nullptr, { TwPicFileParam } },
        { "cursor", &Cursor, &CheckCursor, nullptr, { CursorFileParam } },
        { "setcursor", &Cursor, &CheckCursor, nullptr, { CursorFileParam } },
    };
}

TRunState TTextWindowCommands::ShowTw(TCommandContext &c, const TCmdData & /*cmd*/)
{
    // The text is emptied before the box becomes visible, so the repaint does not bring back what
    // was there before.
    c.Scene.TextBox().SetText(QString());
    c.Scene.TextBox().SetVisible(true);
    c.Host.RepaintNow();
    return rsRunning;
}

// Only the visibility changes; the text stays in the box until ShowTw empties it.
TRunState TTextWindowCommands::HideTw(TCommandContext &c, const TCmdData & /*cmd*/)
{
    c.Scene.TextBox().SetVisible(false);
    c.Host.RepaintNow();
    return rsRunning;
}

TRunState TTextWindowCommands::TwColor(TCommandContext &c, const TCmdData &cmd)
{
    c.Scene.TextBox().FBox.SetColor(ReadTwColor(cmd));
    c.Host.RepaintNow();
    return rsRunning;
}

TRunState TTextWindowCommands::TwAlpha(TCommandContext &c, const TCmdData &cmd)
{
    c.Scene.TextBox().FBox.SetAlpha(ReadTwAlpha(cmd));
    c.Host.RepaintNow();
    return rsRunning;
}

TRunState TTextWindowCommands::TwPos(TCommandContext &c, const TCmdData &cmd)
{
    c.Scene.TextBox().SetBoxRect(ReadTwPos(cmd));
    c.Host.RepaintNow();
    return rsRunning;
}

TRunState TTextWindowCommands::TwMargin(TCommandContext &c, const TCmdData &cmd)
{
    c.Scene.TextBox().SetMargins(ReadTwMargin(cmd));
    c.Host.RepaintNow();
    return rsRunning;
}

// A picture that is not found is reported and the box keeps what it showed. Once found, it goes to
// the box first, and then the host hears whether it was damaged.
TRunState TTextWindowCommands::TwPic(TCommandContext &c, const TCmdData &cmd)
{
    const TResourceFile picture = TResourceFile::Of(TwPicFileParam, c.Document, ReadTwPic(cmd));
    const QString path = c.Host.FindFile(picture);
    if (path.isEmpty()) {
        c.Host.MissingFile(picture);
        return rsRunning;
    }
    bool damaged = false;
    // Picture fills damaged while the arguments are evaluated, so the flag is ready for
    // PictureLoaded on the next line.
    c.Scene.TextBox().FBox.ShowPicture(path, c.Host.Picture(path, &damaged));
    c.Host.PictureLoaded(path, damaged);
    c.Host.RepaintNow();
    return rsRunning;
}

// The steps take effect one after another: picture, frame size, interval. An error thrown midway
// keeps the steps already done and skips the repaint at the end.
TRunState TTextWindowCommands::Cursor(TCommandContext &c, const TCmdData &cmd)
{
    const TCursorParams r = ReadCursor(cmd);
    TAniBitmap &cursor = c.Scene.TextBox().FCursor;
    // Removing the cursor clears image and frame size but makes no call to change the interval.
    if (r.None) {
        cursor.SetImage(QImage());
        cursor.SetFrameSize(0, 0);
        c.Host.RepaintNow();
        return rsRunning;
    }
    const TResourceFile picture = TResourceFile::Of(CursorFileParam, c.Document, r.File);
    const QString path = c.Host.FindFile(picture);
    if (path.isEmpty()) {
        c.Host.MissingFile(picture);
        return rsRunning;
    }
    bool damaged = false;
    cursor.ShowPicture(path, c.Host.Picture(path, &damaged));
    c.Host.PictureLoaded(path, damaged);
    // The new picture is already in place here; throwing earlier would hide a missing or damaged
    // file behind the number error.
    if (!r.FrameError.isEmpty()) {
        throw EQivError(r.FrameError);
    }
    cursor.SetFrameSize(r.Width, r.Height);
    // The frame size just set stays in force although the interval is refused.
    if (!r.IntervalError.isEmpty()) {
        throw EQivError(r.IntervalError);
    }
    if (r.HasInterval) {
        cursor.SetInterval(static_cast<uint32_t>(r.Interval));
    }
    c.Host.RepaintNow();
    return rsRunning;
}

// The text-window commands.
#include "FilenameUtils.h"
#include "QivErrors.h"
#include "QivParser_Form_Main.h"
#include "TypeUtils.h"

namespace {

// A picture named by a script, beside the images; found without regard to case.
QString ImagePath(const TQivParser &doc, const QString &name)
{
    // The folder and the name are joined with nothing between them, so this relies on
    // ImagesFolder() ending in a separator.
    const QString path = doc.ImagesFolder() + NormalizeSeparators(name);
    const QString resolved = ResolveCase(path);
    // When no spelling matches, the unresolved path is returned rather than an empty one: the
    // caller's FileExists then fails and MissingFile can name the file that was asked for.
    return resolved.isEmpty() ? path : resolved;
}

} // namespace

int TForm_Main::CmdShowTw(const TCmdData & /*cmd*/)
{
    // The text is emptied before the box becomes visible, so the repaint below never shows what
    // the box held before. CmdHideTw leaves the text alone.
    FTextBox->SetText(QString());
    FTextBox->SetVisible(true);
    RepaintNow();
    return rsRunning;
}

int TForm_Main::CmdHideTw(const TCmdData & /*cmd*/)
{
    FTextBox->SetVisible(false);
    RepaintNow();
    return rsRunning;
}

int TForm_Main::CmdTwColor(const TCmdData &cmd)
{
    if (cmd.Params.isEmpty()) {
        throw EQivError(QStringLiteral("Illegal \"twcolor\". No color specified."));
    }
    TColor color = 0;
    // The color is parsed into a local first, so an invalid one throws before the box is touched.
    if (!TryStrToColor(cmd.Params.at(0), color)) {
        throw EQivError(QStringLiteral("Invalid color: \"%1\"").arg(cmd.Params.at(0)));
    }
    FTextBox->FBox.SetColor(color);
    RepaintNow();
    return rsRunning;
}

int TForm_Main::CmdTwAlpha(const TCmdData &cmd)
{
    if (cmd.Params.isEmpty()) {
        throw EQivError(QStringLiteral("Illegal \"twalpha\". No alpha specified."));
    }
    uint8_t alpha = 0;
    // The value has to fit one byte, 0 to 255; anything TryStrToByte refuses ends in the error and
    // leaves the alpha as it was.
    if (!TryStrToByte(cmd.Params.at(0), alpha)) {
        throw EQivError(QStringLiteral("Invalid alpha: \"%1\"").arg(cmd.Params.at(0)));
    }
    FTextBox->FBox.SetAlpha(alpha);
    RepaintNow();
    return rsRunning;
}

int TForm_Main::CmdTwPos(const TCmdData &cmd)
{
    // One to three numbers are refused just like none, because a rectangle needs all four.
    // Parameters after the fourth are ignored.
    if (cmd.Params.size() < 4) {
        throw EQivError(QStringLiteral("Illegal \"twpos\". No position specified."));
    }
    int32_t v[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (!TryStrToInt(cmd.Params.at(i), v[i])) {
            throw EQivError(
                QStringLiteral("Invalid position in \"twpos\": %1, %2, %3, %4.")
                    .arg(cmd.Params.at(0), cmd.Params.at(1), cmd.Params.at(2), cmd.Params.at(3)));
        }
    }
    // Reached only when all four numbers were parsed, so a bad one never leaves the box half
    // moved. They go into TRect in the order the script gave them.
    FTextBox->SetBoxRect(TRect { v[0], v[1], v[2], v[3] });
    RepaintNow();
    return rsRunning;
}

// One number sets all four sides, two set the horizontal and vertical pairs, and four set left,
// top, right and bottom. For example, "8" gives 8, 8, 8, 8, while "8,4" gives left 8, top 4, right
// 8, bottom 4.
int TForm_Main::CmdTwMargin(const TCmdData &cmd)
{
    const qsizetype count = cmd.Params.size();
    if (count == 0) {
        throw EQivError(QStringLiteral("Illegal \"twmargin\". No margin specified."));
    }
    auto margin = [&](int index) {
        int32_t value = 0;
        if (!TryStrToInt(cmd.Params.at(index), value)) {
            throw EQivError(
                QStringLiteral("Invalid margin in \"twpos\": %1.").arg(cmd.Params.at(index)));
        }
        return value;
    };
    const int32_t left = margin(0);
    // Read before the check for three parameters, so with three of them a malformed first or
    // second number is reported as such and not as a wrong count.
    const int32_t top = count >= 2 ? margin(1) : left;
    if (count == 3) {
        throw EQivError(QStringLiteral("Illegal \"twmargin\": either use full (l,t,r,b) form, "
                                       "or (w,h) form, but three arguments are not supported."));
    }
    // The short forms mirror the left and top values; only the four-parameter form overwrites
    // them.
    int32_t right = left, bottom = top;
    if (count == 4) {
        if (!TryStrToInt(cmd.Params.at(2), right) || !TryStrToInt(cmd.Params.at(3), bottom)) {
            throw EQivError(QStringLiteral("Invalid margin in \"twpos\": %1, %2.")
                                .arg(cmd.Params.at(2), cmd.Params.at(3)));
        }
    }
    FTextBox->SetMargins(TMargins { left, top, right, bottom });
    RepaintNow();
    return rsRunning;
}

int TForm_Main::CmdTwPic(const TCmdData &cmd)
{
    if (cmd.Params.isEmpty()) {
        throw EQivError(QStringLiteral("Illegal \"twpic\". No image specified."));
    }
    const QString path = ImagePath(*FParser, cmd.Params.at(0));
    // A missing picture is passed to MissingFile instead of throwing here, unlike a missing
    // parameter, and LoadFromFile is not reached.
    if (!FileExists(path)) {
        MissingFile(QStringLiteral("TwPic"), path);
        return rsRunning;
    }
    FTextBox->FBox.LoadFromFile(path);
    RepaintNow();
    return rsRunning;
}

int TForm_Main::CmdCursor(const TCmdData &cmd)
{
    // This check comes before the one for "none", so that form needs three parameters as well,
    // although its last two are not read.
    if (cmd.Params.size() < 3) {
        throw EQivError(QStringLiteral("Illegal \"cursor\". Not enough info."));
    }
    // A reference, so the calls below change the text box's own cursor and not a copy.
    TAniBitmap &cursor = FTextBox->FCursor;
    if (SameIdent(cmd.Params.at(0), "none")) {
        // An empty image together with a 0 by 0 frame leaves nothing of the earlier cursor to
        // draw.
        cursor.SetImage(QImage());
        cursor.SetFrameSize(0, 0);
        RepaintNow();
        return rsRunning;
    }
    const QString path = ImagePath(*FParser, cmd.Params.at(0));
    if (!FileExists(path)) {
        MissingFile(QStringLiteral("Cursor"), path);
        return rsRunning;
    }
    cursor.LoadFromFile(path);
    int32_t width = 0, height = 0;
    if (!TryStrToInt(cmd.Params.at(1), width) || !TryStrToInt(cmd.Params.at(2), height)) {
        throw EQivError(QStringLiteral("Invalid framewidth/frameheight in \"cursor\": %1, %2.")
                            .arg(cmd.Params.at(1), cmd.Params.at(2)));
    }
    cursor.SetFrameSize(width, height);
    // The fourth parameter is optional; without it SetInterval is not called.
    if (cmd.Params.size() > 3) {
        int32_t interval = 0;
        if (!TryStrToInt(cmd.Params.at(3), interval)) {
            throw EQivError(QStringLiteral("Invalid speed in \"cursor\": ") + cmd.Params.at(3));
        }
        cursor.SetInterval(static_cast<uint32_t>(interval));
    }
    RepaintNow();
    return rsRunning;
}

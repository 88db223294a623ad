// The background commands and the repaint switch.
#include "FilenameUtils.h"
#include "QivErrors.h"
#include "QivParser_Form_Main.h"
#include "TypeUtils.h"

namespace {

// img and button share their parameter rules; only their names, tags and forms differ.
struct TObjectParams
{
    QString Name;
    QString File;
    // Coordinates stay text here; AddScreenObject parses them, so that its error can quote them as
    // written.
    QString X;
    QString Y;
    QString Key;
    QString Label;
    // Tells that the long form was used. File may still be empty, and the picture is then looked
    // up by Name.
    bool HasFile = false;
    bool HasKey = false;
};

// Sorts the parameters by their count alone. The caller must have checked for at least 3 (img) or
// 4 (button), since at() does not tolerate a bad index.
TObjectParams SplitObjectParams(const TCmdData &cmd, bool button)
{
    const QStringList &p = cmd.Params;
    TObjectParams r;
    r.Name = p.at(0);
    const qsizetype count = p.size();
    // img: Name, X, Y | Name, File, X, Y | Name, File, X, Y, Key
    // button: Name, X, Y, Label | Name, File, X, Y, Label | Name, File, X, Y, Key, Label
    const qsizetype shapes = button ? count - 1 : count;
    // The label is left out of the count, so both commands share one test: a button with 4
    // parameters and an img with 3 both give 3, the form without a file.
    if (shapes == 3) {
        r.X = p.at(1);
        r.Y = p.at(2);
    } else {
        r.HasFile = true;
        r.File = p.at(1);
        r.X = p.at(2);
        r.Y = p.at(3);
        if (shapes >= 5) {
            r.HasKey = true;
            r.Key = p.at(4);
        }
    }
    if (button) {
        // The label follows the last optional part: index 3, 4 or 5 for 4, 5 or 6 parameters.
        // Further parameters are ignored.
        r.Label = p.at(std::min<qsizetype>(count - 1, r.HasKey ? 5 : (r.HasFile ? 4 : 3)));
    }
    return r;
}

// Reads an optional interval. A missing one gives 0, which the callers treat like a negative one:
// change at once. Text that does not parse throws.
int32_t CheckedInterval(const TCmdData &cmd, int index, const char *name)
{
    int32_t interval = 0;
    if (cmd.Params.size() > index && !TryStrToInterval(cmd.Params.at(index), interval)) {
        throw EQivError(QStringLiteral("Invalid interval in \"%1\": %2.")
                            .arg(QLatin1String(name), cmd.Params.at(index)));
    }
    return interval;
}

} // namespace

// Tries "none", then a color, then a picture file, so a picture whose name reads as a color cannot
// be reached by that name. "none" removes the picture but keeps the current color.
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
            // The old picture is removed too, so a missing file does not leave the previous scene
            // standing.
            FBgControl->ClearPicture();
            FBgControl->SetColor(0x0000FF);
        }
    }
    Invalidate();
}

// Starts a new scene: besides the background it resets position and zoom, removes all screen
// objects and hides the character. CmdBgPic changes the background alone.
int TForm_Main::CmdBg(const TCmdData &cmd)
{
    if (cmd.Params.isEmpty()) {
        throw EQivError(QStringLiteral("Illegal \"bg\". No file specified."));
    }
    SetBackground(cmd.Params.at(0));
    // Read after SetBackground, so the centre is that of the new picture: 1024x768 gives (512,
    // 384), and a null picture gives (0, 0).
    const QImage &picture = FBgControl->Picture();
    FBgControl->SetPosition(picture.width() / 2, picture.height() / 2);
    FBgControl->SetZoom(100);
    FScreenObjects->Clear();
    HideCharacter();
    // Comes last so that the new scene appears in one step, without a frame that still holds old
    // objects.
    RepaintNow();
    return rsRunning;
}

int TForm_Main::CmdBgPic(const TCmdData &cmd)
{
    if (cmd.Params.isEmpty()) {
        throw EQivError(QStringLiteral("Illegal \"bgpic\". No file specified."));
    }
    SetBackground(cmd.Params.at(0));
    return rsRunning;
}

// Keeps the current picture, whereas a color given to bg or bgpic removes it.
int TForm_Main::CmdBgColor(const TCmdData &cmd)
{
    if (cmd.Params.isEmpty()) {
        throw EQivError(QStringLiteral("Illegal \"bgcolor\". No color specified."));
    }
    TColor color = 0;
    if (!TryStrToColor(cmd.Params.at(0), color)) {
        throw EQivError(QStringLiteral("Invalid color in \"bgcolor\":%1.").arg(cmd.Params.at(0)));
    }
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
    if (cmd.Params.size() < 2) {
        throw EQivError(QStringLiteral("Illegal \"bgpos\". No position specified."));
    }
    int32_t x = 0, y = 0;
    if (!TryStrToInt(cmd.Params.at(0), x) || !TryStrToInt(cmd.Params.at(1), y)) {
        throw EQivError(QStringLiteral("Invalid position in \"bgpos\": %1, %2.")
                            .arg(cmd.Params.at(0), cmd.Params.at(1)));
    }
    // Parsed before anything is applied, so a bad interval leaves the background where it was.
    const int32_t interval = CheckedInterval(cmd, 2, "bgpos");
    // The test also guards the cast below, where a negative interval would turn into a huge
    // unsigned one.
    if (interval <= 0) {
        FBgControl->SetPosition(x, y);
    } else {
        FBgControl->MoveTo(x, y, static_cast<uint32_t>(interval));
    }
    return rsRunning;
}

int TForm_Main::CmdBgZoom(const TCmdData &cmd)
{
    if (cmd.Params.isEmpty()) {
        throw EQivError(QStringLiteral("Illegal \"bgzoom\". No zoom specified."));
    }
    int32_t zoom = 0;
    if (!TryStrToInt(cmd.Params.at(0), zoom)) {
        throw EQivError(QStringLiteral("Invalid zoom in \"bgzoom\": %1.").arg(cmd.Params.at(0)));
    }
    const int32_t interval = CheckedInterval(cmd, 1, "bgzoom");
    // Zero or less means the normal size, so a zoom of 0 with an interval of 500 glides back to
    // 100.
    if (zoom <= 0) {
        zoom = 100;
    }
    if (interval <= 0) {
        FBgControl->SetZoom(zoom);
    } else {
        FBgControl->ZoomTo(zoom, static_cast<uint32_t>(interval));
    }
    return rsRunning;
}

int TForm_Main::CmdBgTint(const TCmdData &cmd)
{
    if (cmd.Params.size() < 2) {
        throw EQivError(QStringLiteral("Illegal \"bgtint\". No tint/alpha specified."));
    }
    TColor color = 0;
    if (!TryStrToColor(cmd.Params.at(0), color)) {
        throw EQivError(QStringLiteral("Invalid color in \"bgting\": %1.").arg(cmd.Params.at(0)));
    }
    uint8_t alpha = 0;
    if (!TryStrToByte(cmd.Params.at(1), alpha)) {
        throw EQivError(QStringLiteral("Invalid alpha in \"bgtint\": %1.").arg(cmd.Params.at(1)));
    }
    const int32_t interval = CheckedInterval(cmd, 2, "bgtint");
    // The color changes at once even when an interval is given; only the alpha fades.
    FBgControl->SetTintColor(color);
    if (interval <= 0) {
        FBgControl->SetTintAlpha(alpha);
    } else {
        FBgControl->FadeTintTo(alpha, static_cast<uint32_t>(interval));
    }
    return rsRunning;
}

int TForm_Main::CmdRepaint(const TCmdData &cmd)
{
    const QString setting = cmd.Params.isEmpty() ? QString() : cmd.Params.at(0);
    // Without a setting the command always asks for a fresh frame, lifting a suspension if there
    // is one. "on" does nothing unless repainting is suspended. The settings are case-sensitive,
    // so "On" throws.
    if (setting.isEmpty()) {
        if (FRepaintSuspended) {
            ResumeRepaint();
        } else {
            RepaintNow();
        }
    } else if (setting == QLatin1String("on")) {
        ResumeRepaint();
    } else if (setting == QLatin1String("off")) {
        SuspendRepaint();
    } else {
        throw EQivError(QStringLiteral("Invalid setting in \"repaint\": ") + setting);
    }
    return rsRunning;
}

// img and button: a picture placed at its own size with its top-left corner at (X, Y).
int TForm_Main::AddScreenObject(const TCmdData &cmd, bool button)
{
    const char *name = button ? "button" : "img";
    // These minimums are what SplitObjectParams relies on for its shortest forms.
    if (cmd.Params.size() < (button ? 4 : 3)) {
        throw EQivError(
            QStringLiteral("Illegal \"%1\". Not enough params.").arg(QLatin1String(name)));
    }
    const TObjectParams p = SplitObjectParams(cmd, button);
    QString file;
    if (p.HasFile && !p.File.isEmpty()) {
        file = FParser->ImagesFolder() + NormalizeSeparators(p.File);
        const QString resolved = ResolveCase(file);
        // If no match is found, the path is passed on as it was written.
        if (!resolved.isEmpty()) {
            file = resolved;
        }
    } else {
        file = FindFileExt(FParser->ImagesFolder() + NormalizeSeparators(p.Name), ImageExts);
        if (file.isEmpty()) {
            MissingFile(button ? QStringLiteral("BUTTON") : QStringLiteral("IMG"), p.Name);
            // The script goes on without the object. Coordinates and key color are checked further
            // down, so errors in them go unreported in this case.
            return rsRunning;
        }
    }
    int32_t x = 0, y = 0;
    if (!TryStrToInt(p.X, x) || !TryStrToInt(p.Y, y)) {
        throw EQivError(QStringLiteral("Illegal coordinates in \"%1\": %2, %3.")
                            .arg(QLatin1String(name), p.X, p.Y));
    }
    TColor key = clNone;
    if (p.HasKey && !TryStrToColor(p.Key, key)) {
        throw EQivError(
            QStringLiteral("Illegal color in \"%1\": %2.").arg(QLatin1String(name), p.Key));
    }

    std::unique_ptr<TScreenImg> object;
    // Keeps access to the button's own members once the object is held through its base type. It
    // is used only before Add takes over ownership.
    TScreenButton *asButton = nullptr;
    if (button) {
        auto b = std::make_unique<TScreenButton>();
        asButton = b.get();
        object = std::move(b);
    } else {
        object = std::make_unique<TScreenImg>();
    }
    object->Name = p.Name;
    // If loading throws, the unique_ptr frees the object and nothing has been added to the screen.
    object->LoadPicture(file);
    // A bitmap's key colour is drawn transparent only when one was given; it is never hit.
    object->SetKeyColor(key, p.HasKey);
    object->SetPosition(x, y);
    if (asButton) {
        asButton->SetFrameCount(4);
        asButton->FTargetLabel = p.Label;
        asButton->FOnClick = [this](TScreenButton *clicked) { ButtonClick(clicked); };
    }
    FScreenObjects->Add(std::move(object));
    return rsRunning;
}

int TForm_Main::CmdImg(const TCmdData &cmd)
{
    return AddScreenObject(cmd, false);
}

int TForm_Main::CmdButton(const TCmdData &cmd)
{
    return AddScreenObject(cmd, true);
}

// Without names it clears everything. An unknown name is only logged, and the names after it are
// still handled.
int TForm_Main::CmdDrop(const TCmdData &cmd)
{
    if (cmd.Params.isEmpty()) {
        FScreenObjects->Clear();
        return rsRunning;
    }
    for (const QString &name : cmd.Params) {
        if (FScreenObjects->Delete(name)) {
            Log(QStringLiteral("Dropping \"%1\".").arg(name));
        } else {
            Log(QStringLiteral("Object \"%1\" not found, cannot delete.").arg(name));
        }
    }
    return rsRunning;
}

// Acts through its result alone: the buttons come from earlier button commands, and the other
// state is what makes the script wait for one.
int TForm_Main::CmdChoose(const TCmdData & /*cmd*/)
{
    return rsWaitButton;
}

void TForm_Main::OpenMenu()
{
    // Emptied first, or a second opening would repeat the entries. FMenuItems itself is left as it
    // is, and the box gets its entries in the same order.
    FMenuBox->Clear();
    for (const TItemPair &item : FMenuItems) {
        FMenuBox->AddItem(item.Caption);
    }
    FMenuBox->SetVisible(true);
}

// Only collects the pair; nothing is shown until OpenMenu copies the list into the box.
int TForm_Main::CmdItem(const TCmdData &cmd)
{
    if (cmd.Params.size() < 2) {
        throw EQivError(QStringLiteral("Illegal \"item\". Not enough parametres."));
    }
    FMenuItems.append(TItemPair { cmd.Params.at(0), cmd.Params.at(1) });
    return rsRunning;
}

int TForm_Main::CmdMenu(const TCmdData & /*cmd*/)
{
    OpenMenu();
    return rsWaitMenu;
}

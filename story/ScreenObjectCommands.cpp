// Screen images and buttons: pictures placed over the background by name, buttons that jump
// to a label when clicked, and the wait for a button.
#include "CommandContext.h"
#include "FilenameUtils.h"
#include "PlayerCommands.h"
#include "StoryScene.h"
#include "TypeUtils.h"

namespace {

// img and button share their parameter rules; only their names, tags and forms differ.
struct TObjectParams
{
    QString Name;
    QString File;
    int32_t X = 0;
    int32_t Y = 0;
    TColor Key = clNone;
    QString Label;
    bool HasFile = false;
    bool HasKey = false;
    // The first of the coordinates and the key colour that is not valid.
    QString Error;
};

// Reads the parameters in the command's order: a missing count fails at once; bad
// coordinates or a bad key colour only after the picture was looked for, so they are kept
// in Error for the handler to raise there.
TObjectParams ReadObject(const TCmdData &cmd, bool button)
{
    const char *name = button ? "button" : "img";
    RequireParams(cmd, button ? 4 : 3, name, "Not enough params.");
    const QStringList &p = cmd.Params;
    TObjectParams r;
    r.Name = p.at(0);
    const qsizetype count = p.size();
    // img: Name, X, Y | Name, File, X, Y | Name, File, X, Y, Key
    // button: Name, X, Y, Label | Name, File, X, Y, Label | Name, File, X, Y, Key, Label
    const qsizetype shapes = button ? count - 1 : count;
    QString x;
    QString y;
    QString key;
    if (shapes == 3) {
        x = p.at(1);
        y = p.at(2);
    } else {
        r.HasFile = true;
        r.File = p.at(1);
        x = p.at(2);
        y = p.at(3);
        if (shapes >= 5) {
            r.HasKey = true;
            key = p.at(4);
        }
    }
    if (button) {
        r.Label = p.at(std::min<qsizetype>(count - 1, r.HasKey ? 5 : (r.HasFile ? 4 : 3)));
    }
    if (!TryStrToInt(x, r.X) || !TryStrToInt(y, r.Y)) {
        r.Error = QStringLiteral("Illegal coordinates in \"%1\": %2, %3.")
                      .arg(QLatin1String(name), x, y);
    } else if (r.HasKey && !TryStrToColor(key, r.Key)) {
        r.Error = QStringLiteral("Illegal color in \"%1\": %2.").arg(QLatin1String(name), key);
    }
    return r;
}

// A picture named with its extension is opened as it is; one named by the object's name is
// looked for with each picture extension.
constexpr TFileParam ImgNameParam { "NAME", TFileKind::Picture, TFileLookup::ByName, "IMG" };
constexpr TFileParam ImgFileParam { "FILE", TFileKind::Picture, TFileLookup::Opened, "IMG" };
constexpr TFileParam ButtonNameParam { "NAME", TFileKind::Picture, TFileLookup::ByName, "BUTTON" };
constexpr TFileParam ButtonFileParam { "FILE", TFileKind::Picture, TFileLookup::Opened, "BUTTON" };

TResourceFile ObjectFile(const TQivParser &doc, const TObjectParams &params, bool button)
{
    if (params.HasFile && !params.File.isEmpty()) {
        return TResourceFile::Of(button ? ButtonFileParam : ImgFileParam, doc, params.File);
    }
    return TResourceFile::Of(button ? ButtonNameParam : ImgNameParam, doc, params.Name);
}

template <bool Button> void CheckObject(const TCmdData &cmd, TCommandCheck &check)
{
    const TObjectParams params = ReadObject(cmd, Button);
    // As the handler goes: the picture is looked for, then the coordinates and the key are
    // refused, and only then is the picture read.
    const TResourceFile picture = ObjectFile(check.Document(), params, Button);
    check.FindFile(picture);
    if (!params.Error.isEmpty()) {
        throw EQivError(params.Error);
    }
    check.ReadFile(picture);
    // A button without a label is only a picture.
    if (Button && !params.Label.isEmpty()) {
        check.NeedLabel(params.Label, &LabelNotFoundText);
    }
}

} // namespace

QList<TCommandEntry> TScreenObjectCommands::Entries()
{
    return {
        { "drop", &Drop },
        { "img", &Img, &CheckObject<false>, nullptr, { ImgNameParam, ImgFileParam } },
        { "button", &Button, &CheckObject<true>, nullptr, { ButtonNameParam, ButtonFileParam } },
        { "choose", &Choose },
    };
}

// img and button: a picture placed at its own size with its top-left corner at (X, Y).
TRunState TScreenObjectCommands::AddScreenObject(
    TCommandContext &c, const TCmdData &cmd, bool button)
{
    const TObjectParams params = ReadObject(cmd, button);
    const TResourceFile picture = ObjectFile(c.Document, params, button);
    const QString file = c.Host.FindFile(picture);
    if (file.isEmpty()) {
        c.Host.MissingFile(picture);
        return rsRunning;
    }
    if (!params.Error.isEmpty()) {
        throw EQivError(params.Error);
    }

    std::unique_ptr<TScreenImg> object;
    TScreenButton *asButton = nullptr;
    if (button) {
        auto b = std::make_unique<TScreenButton>();
        asButton = b.get();
        object = std::move(b);
    } else {
        object = std::make_unique<TScreenImg>();
    }
    object->Name = params.Name;
    bool damaged = false;
    object->ShowPicture(file, c.Host.Picture(file, &damaged));
    c.Host.PictureLoaded(file, damaged);
    // A bitmap's key colour is drawn transparent only when one was given; it is never hit.
    object->SetKeyColor(params.Key, params.HasKey);
    object->SetPosition(params.X, params.Y);
    if (asButton) {
        asButton->SetFrameCount(4);
        asButton->FTargetLabel = params.Label;
        asButton->FOnClick
            = [&host = c.Host](TScreenButton *clicked) { host.ButtonClicked(clicked); };
    }
    c.Scene.ScreenObjects().Add(std::move(object));
    return rsRunning;
}

TRunState TScreenObjectCommands::Img(TCommandContext &c, const TCmdData &cmd)
{
    return AddScreenObject(c, cmd, false);
}

TRunState TScreenObjectCommands::Button(TCommandContext &c, const TCmdData &cmd)
{
    return AddScreenObject(c, cmd, true);
}

TRunState TScreenObjectCommands::Drop(TCommandContext &c, const TCmdData &cmd)
{
    if (cmd.Params.isEmpty()) {
        c.Scene.ScreenObjects().Clear();
        return rsRunning;
    }
    for (const QString &name : cmd.Params) {
        if (c.Scene.ScreenObjects().Delete(name)) {
            c.Host.Log(QStringLiteral("Dropping \"%1\".").arg(name));
        } else {
            c.Host.Log(QStringLiteral("Object \"%1\" not found, cannot delete.").arg(name));
        }
    }
    return rsRunning;
}

TRunState TScreenObjectCommands::Choose(TCommandContext & /*c*/, const TCmdData & /*cmd*/)
{
    return rsWaitButton;
}

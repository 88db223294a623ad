// Screen images and buttons: pictures placed over the background by name, buttons that jump
// to a label when clicked, and the wait for a button.
#include "FilenameUtils.h"
#include "PlayerCommands.h"
#include "StoryPlayer.h"
#include "TypeUtils.h"

namespace {

// img and button share their parameter rules; only their names, tags and forms differ.
struct TObjectParams
{
    QString Name;
    QString File;
    QString X;
    QString Y;
    QString Key;
    QString Label;
    bool HasFile = false;
    bool HasKey = false;
};

TObjectParams SplitObjectParams(const TCmdData &cmd, bool button)
{
    const QStringList &p = cmd.Params;
    TObjectParams r;
    r.Name = p.at(0);
    const qsizetype count = p.size();
    // img: Name, X, Y | Name, File, X, Y | Name, File, X, Y, Key
    // button: Name, X, Y, Label | Name, File, X, Y, Label | Name, File, X, Y, Key, Label
    const qsizetype shapes = button ? count - 1 : count;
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
        r.Label = p.at(std::min<qsizetype>(count - 1, r.HasKey ? 5 : (r.HasFile ? 4 : 3)));
    }
    return r;
}

} // namespace

void TScreenObjectCommands::Register(TStoryPlayer &player)
{
    RegisterEntries(player, *player.FCommands,
        {
            { "drop", &Drop },
            { "img", &Img },
            { "button", &Button },
            { "choose", &Choose },
        });
}

// img and button: a picture placed at its own size with its top-left corner at (X, Y).
int TScreenObjectCommands::AddScreenObject(TStoryPlayer &p, const TCmdData &cmd, bool button)
{
    const char *name = button ? "button" : "img";
    RequireParams(cmd, button ? 4 : 3, name, "Not enough params.");
    const TObjectParams params = SplitObjectParams(cmd, button);
    const QString images = p.FParser->ImagesFolder();
    QString file;
    if (params.HasFile && !params.File.isEmpty()) {
        file = ResourcePath(images, params.File);
    } else {
        file = FindFileExt(images + NormalizeSeparators(params.Name), ImageExts);
        if (file.isEmpty()) {
            p.MissingFile(button ? QStringLiteral("BUTTON") : QStringLiteral("IMG"), params.Name);
            return rsRunning;
        }
    }
    int32_t x = 0, y = 0;
    if (!TryStrToInt(params.X, x) || !TryStrToInt(params.Y, y)) {
        throw EQivError(QStringLiteral("Illegal coordinates in \"%1\": %2, %3.")
                            .arg(QLatin1String(name), params.X, params.Y));
    }
    TColor key = clNone;
    if (params.HasKey && !TryStrToColor(params.Key, key)) {
        throw EQivError(
            QStringLiteral("Illegal color in \"%1\": %2.").arg(QLatin1String(name), params.Key));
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
    object->LoadPicture(file, &damaged);
    p.PictureLoaded(file, damaged);
    // A bitmap's key colour is drawn transparent only when one was given; it is never hit.
    object->SetKeyColor(key, params.HasKey);
    object->SetPosition(x, y);
    if (asButton) {
        asButton->SetFrameCount(4);
        asButton->FTargetLabel = params.Label;
        asButton->FOnClick = [&p](TScreenButton *clicked) { p.ButtonClick(clicked); };
    }
    p.FScreenObjects->Add(std::move(object));
    return rsRunning;
}

int TScreenObjectCommands::Img(TStoryPlayer &p, const TCmdData &cmd)
{
    return AddScreenObject(p, cmd, false);
}

int TScreenObjectCommands::Button(TStoryPlayer &p, const TCmdData &cmd)
{
    return AddScreenObject(p, cmd, true);
}

int TScreenObjectCommands::Drop(TStoryPlayer &p, const TCmdData &cmd)
{
    if (cmd.Params.isEmpty()) {
        p.FScreenObjects->Clear();
        return rsRunning;
    }
    for (const QString &name : cmd.Params) {
        if (p.FScreenObjects->Delete(name)) {
            p.Log(QStringLiteral("Dropping \"%1\".").arg(name));
        } else {
            p.Log(QStringLiteral("Object \"%1\" not found, cannot delete.").arg(name));
        }
    }
    return rsRunning;
}

int TScreenObjectCommands::Choose(TStoryPlayer & /*p*/, const TCmdData & /*cmd*/)
{
    return rsWaitButton;
}

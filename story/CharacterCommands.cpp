// Characters: registering them and their poses, and hiding the one shown.
#include "CommandContext.h"
#include "PlayerCommands.h"
#include "StoryScene.h"
#include "TypeUtils.h"

namespace {

const QString &ReadChar(const TCmdData &cmd)
{
    RequireParams(cmd, 1, "char", "Not enough info.");
    return cmd.Params.at(0);
}

// «character, pose, file [, key colour]». A bad key colour is kept in Error: the command
// fails on an unregistered character first.
struct TPoseParams
{
    QString Character;
    QString Pose;
    QString File;
    TColor Color = clNone;
    QString Error;
};

TPoseParams ReadPose(const TCmdData &cmd)
{
    RequireParams(cmd, 3, "pose", "Not enough info.");
    TPoseParams r { cmd.Params.at(0), cmd.Params.at(1), cmd.Params.at(2), clNone, QString() };
    if (cmd.Params.size() > 3 && !TryStrToColor(cmd.Params.at(3), r.Color)) {
        r.Error = QStringLiteral("Invalid color in \"pose\": ") + cmd.Params.at(3);
    }
    return r;
}

void CheckChar(const TCmdData &cmd, TCommandCheck &check)
{
    check.RegistersCharacter(ReadChar(cmd));
}

// The picture is opened as it is named when a character line shows the pose, and only then.
constexpr TFileParam PoseFileParam { "FILE", TFileKind::Picture, TFileLookup::Opened, "" };

void CheckPose(const TCmdData &cmd, TCommandCheck &check)
{
    const TPoseParams r = ReadPose(cmd);
    check.NeedCharacter(r.Character);
    if (!r.Error.isEmpty()) {
        throw EQivError(r.Error);
    }
    check.DefinesPose(
        r.Character, r.Pose, TResourceFile::Of(PoseFileParam, check.Document(), r.File));
}

} // namespace

QString CharacterNotRegisteredText(const QString &name)
{
    return QStringLiteral("Character not registered: ") + name;
}

QList<TCommandEntry> TCharacterCommands::Entries()
{
    return {
        { "resetchars", &ResetChars },
        { "char", &Char, &CheckChar },
        { "pose", &Pose, &CheckPose, nullptr, { PoseFileParam } },
        { "hidechars", &HideChars },
    };
}

TRunState TCharacterCommands::ResetChars(TCommandContext &c, const TCmdData & /*cmd*/)
{
    c.Scene.HideCharacter();
    c.Scene.Characters().Clear();
    return rsRunning;
}

TRunState TCharacterCommands::Char(TCommandContext &c, const TCmdData &cmd)
{
    c.Scene.Characters().Register(ReadChar(cmd));
    return rsRunning;
}

TRunState TCharacterCommands::Pose(TCommandContext &c, const TCmdData &cmd)
{
    const TPoseParams r = ReadPose(cmd);
    const TCharRef character = c.Scene.Characters().Find(r.Character);
    if (!character) {
        throw EQivError(CharacterNotRegisteredText(r.Character));
    }
    if (!r.Error.isEmpty()) {
        throw EQivError(r.Error);
    }
    TCharManager::SetPose(*character, r.Pose, r.File, r.Color);
    return rsRunning;
}

TRunState TCharacterCommands::HideChars(TCommandContext &c, const TCmdData & /*cmd*/)
{
    c.Scene.HideCharacter();
    return rsRunning;
}

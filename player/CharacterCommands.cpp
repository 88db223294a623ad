// Characters: registering them and their poses, and hiding the one shown.
#include "PlayerCommands.h"
#include "StoryPlayer.h"
#include "TypeUtils.h"

// Handlers that keep the character register in FCharManager and hide the character on screen. A
// script has to name a character with char before pose can add to it, because Pose looks the
// character up and fails when it is not there. None of the handlers waits.
void TCharacterCommands::Register(TStoryPlayer &player)
{
    RegisterEntries(player, *player.FCommands,
        {
            { "resetchars", &ResetChars },
            { "char", &Char },
            { "pose", &Pose },
            { "hidechars", &HideChars },
        });
}

int TCharacterCommands::ResetChars(TStoryPlayer &p, const TCmdData & /*cmd*/)
{
    // Hidden first, while the character shown is still registered; then the register is emptied.
    p.HideCharacter();
    p.FCharManager->Clear();
    return rsRunning;
}

int TCharacterCommands::Char(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 1, "char", "Not enough info.");
    p.FCharManager->Register(cmd.Params.at(0));
    return rsRunning;
}

int TCharacterCommands::Pose(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 3, "pose", "Not enough info.");
    const TCharRef character = p.FCharManager->Find(cmd.Params.at(0));
    if (!character) {
        throw EQivError(QStringLiteral("Character not registered: ") + cmd.Params.at(0));
    }
    // Stays clNone when no fourth parameter is given.
    TColor color = clNone;
    // Read before SetPose, so a wrong colour leaves the character's poses as they were.
    if (cmd.Params.size() > 3 && !TryStrToColor(cmd.Params.at(3), color)) {
        throw EQivError(QStringLiteral("Invalid color in \"pose\": ") + cmd.Params.at(3));
    }
    TCharManager::SetPose(*character, cmd.Params.at(1), cmd.Params.at(2), color);
    return rsRunning;
}

// Keeps the register, so the characters and their poses can still be used afterwards, unlike after
// ResetChars.
int TCharacterCommands::HideChars(TStoryPlayer &p, const TCmdData & /*cmd*/)
{
    p.HideCharacter();
    return rsRunning;
}

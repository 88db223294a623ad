// The character commands and the characters list.
#include <QListWidget>

#include "QivErrors.h"
#include "QivParser_Form_Main.h"
#include "TypeUtils.h"

// Commands here feed FCharManager, and a character line in the script later looks the name up
// there and shows the pose. A name must be registered by "char" before "pose" accepts it.
void TForm_Main::RefreshCharsList()
{
    lbChars->clear();
    for (const TCharRef &character : FCharManager->Chars()) {
        lbChars->addItem(character->Name);
    }
}

void TForm_Main::CharsChanged()
{
    RefreshCharsList();
}

int TForm_Main::CmdResetChars(const TCmdData & /*cmd*/)
{
    // The shown picture goes too, since clearing the manager alone leaves FCurrentChar and
    // FPosePicture set.
    HideCharacter();
    FCharManager->Clear();
    return rsRunning;
}

int TForm_Main::CmdChar(const TCmdData &cmd)
{
    if (cmd.Params.isEmpty()) {
        throw EQivError(QStringLiteral("Illegal \"char\". Not enough info."));
    }
    FCharManager->Register(cmd.Params.at(0));
    return rsRunning;
}

int TForm_Main::CmdPose(const TCmdData &cmd)
{
    // Name, pose and file are required; the fourth parameter, a transparent colour, may be left
    // out and is then clNone.
    if (cmd.Params.size() < 3) {
        throw EQivError(QStringLiteral("Illegal \"pose\". Not enough info."));
    }
    const TCharRef character = FCharManager->Find(cmd.Params.at(0));
    if (!character) {
        throw EQivError(QStringLiteral("Character not registered: ") + cmd.Params.at(0));
    }
    TColor color = clNone;
    if (cmd.Params.size() > 3 && !TryStrToColor(cmd.Params.at(3), color)) {
        throw EQivError(QStringLiteral("Invalid color in \"pose\": ") + cmd.Params.at(3));
    }
    TCharManager::SetPose(*character, cmd.Params.at(1), cmd.Params.at(2), color);
    return rsRunning;
}

int TForm_Main::CmdHideChars(const TCmdData & /*cmd*/)
{
    HideCharacter();
    return rsRunning;
}

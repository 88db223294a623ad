// The choice menu: items are collected one by one and shown together by menu.
#include "PlayerCommands.h"
#include "StoryPlayer.h"

void TMenuCommands::Register(TStoryPlayer &player)
{
    RegisterEntries(player, *player.FCommands,
        {
            { "item", &Item },
            { "menu", &Menu },
        });
}

int TMenuCommands::Item(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 2, "item", "Not enough parametres.");
    p.FMenuItems.append(TItemPair { cmd.Params.at(0), cmd.Params.at(1) });
    return rsRunning;
}

int TMenuCommands::Menu(TStoryPlayer &p, const TCmdData & /*cmd*/)
{
    p.OpenMenu();
    return rsWaitMenu;
}

// The choice menu: items are collected one by one and shown together by menu.
#include "PlayerCommands.h"
#include "StoryPlayer.h"

namespace {

TItemPair ReadItem(const TCmdData &cmd)
{
    RequireParams(cmd, 2, "item", "Not enough parametres.");
    return TItemPair { cmd.Params.at(0), cmd.Params.at(1) };
}

// Choosing the item jumps to its label.
void CheckItem(const TCmdData &cmd, TCommandCheck &check)
{
    check.NeedLabel(ReadItem(cmd).Target, &LabelNotFoundText);
}

} // namespace

QList<TCommandEntry> TMenuCommands::Entries()
{
    return {
        { "item", &Item, &CheckItem },
        { "menu", &Menu },
    };
}

TRunState TMenuCommands::Item(TStoryPlayer &p, const TCmdData &cmd)
{
    p.FMenuItems.append(ReadItem(cmd));
    return rsRunning;
}

TRunState TMenuCommands::Menu(TStoryPlayer &p, const TCmdData & /*cmd*/)
{
    p.OpenMenu();
    return rsWaitMenu;
}

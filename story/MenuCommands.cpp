// The choice menu: items are collected one by one and shown together by menu.
#include "CommandContext.h"
#include "PlayerCommands.h"
#include "StoryScene.h"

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

TRunState TMenuCommands::Item(TCommandContext &c, const TCmdData &cmd)
{
    c.Scene.AddMenuItem(ReadItem(cmd));
    return rsRunning;
}

TRunState TMenuCommands::Menu(TCommandContext &c, const TCmdData & /*cmd*/)
{
    c.Scene.OpenMenu();
    return rsWaitMenu;
}

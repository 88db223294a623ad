// Where the story is: its title in the window's caption, the chapter card that waits for
// a click, and the section the debugger shows.
#include "PlayerCommands.h"
#include "StoryPlayer.h"

void TStoryInfoCommands::Register(TStoryPlayer &player)
{
    RegisterEntries(player, *player.FCommands,
        {
            { "title", &Title },
            { "chapter", &Chapter },
            { "section", &Section },
            { "scene", &Section },
        });
}

int TStoryInfoCommands::Title(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 1, "title", "No text specified.");
    p.SetTitle(cmd.Params.at(0));
    return rsRunning;
}

// «@chapter 2, The Storm» shows «2. The Storm» in yellow until the next text block or
// character line sets the typing font again.
int TStoryInfoCommands::Chapter(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 1, "chapter", "No name specified.");
    QString text = cmd.Params.at(0) + QLatin1Char('.');
    if (cmd.Params.size() > 1 && !cmd.Params.at(1).isEmpty()) {
        text += QLatin1Char(' ') + cmd.Params.at(1);
    }
    p.FTextBox->ClearName();
    p.FTextBox->FScroller.FontForChange().Color = 0x00FFFF;
    p.FTextBox->SetText(text);
    p.SetChapterInfo(text);
    return rsWaitClick;
}

// The message names section also when the command was written as scene.
int TStoryInfoCommands::Section(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 1, "section", "No name specified.");
    p.SetSectionInfo(cmd.Params.at(0));
    return rsRunning;
}

// Where the story is: its title in the window's caption, the chapter card that waits for
// a click, and the section the debugger shows.
#include "CommandContext.h"
#include "PlayerCommands.h"
#include "StoryScene.h"

namespace {

const QString &ReadTitle(const TCmdData &cmd)
{
    RequireParams(cmd, 1, "title", "No text specified.");
    return cmd.Params.at(0);
}

// «@chapter 2, The Storm» shows «2. The Storm».
QString ReadChapterText(const TCmdData &cmd)
{
    RequireParams(cmd, 1, "chapter", "No name specified.");
    QString text = cmd.Params.at(0) + QLatin1Char('.');
    if (cmd.Params.size() > 1 && !cmd.Params.at(1).isEmpty()) {
        text += QLatin1Char(' ') + cmd.Params.at(1);
    }
    return text;
}

// The card is typed out like narration, markup and all.
void CheckChapter(const TCmdData &cmd, TCommandCheck &check)
{
    check.ShowsText(ReadChapterText(cmd));
}

// The message names section also when the command was written as scene.
const QString &ReadSection(const TCmdData &cmd)
{
    RequireParams(cmd, 1, "section", "No name specified.");
    return cmd.Params.at(0);
}

} // namespace

QList<TCommandEntry> TStoryInfoCommands::Entries()
{
    return {
        { "title", &Title, &CheckRead<ReadTitle> },
        { "chapter", &Chapter, &CheckChapter },
        { "section", &Section, &CheckRead<ReadSection> },
        { "scene", &Section, &CheckRead<ReadSection> },
    };
}

TRunState TStoryInfoCommands::Title(TCommandContext &c, const TCmdData &cmd)
{
    c.Scene.SetTitle(ReadTitle(cmd));
    return rsRunning;
}

// The yellow lasts until the next text block or character line sets the typing font again.
TRunState TStoryInfoCommands::Chapter(TCommandContext &c, const TCmdData &cmd)
{
    const QString text = ReadChapterText(cmd);
    TTextBox &textBox = c.Scene.TextBox();
    textBox.ClearName();
    textBox.FScroller.FontForChange().Color = 0x00FFFF;
    textBox.SetText(text);
    c.Scene.SetChapterInfo(text);
    return rsWaitClick;
}

TRunState TStoryInfoCommands::Section(TCommandContext &c, const TCmdData &cmd)
{
    c.Scene.SetSectionInfo(ReadSection(cmd));
    return rsRunning;
}

/*
 * Lists the characters' names, rebuilding the whole list from the player's runtime at each
 * CharactersChanged; it stays empty until the first.
 */
#include "CharsPage.h"

#include "StoryPlayer.h"

TCharsPage::TCharsPage(TStoryPlayer *player, QWidget *parent)
    : QListWidget(parent)
    , FPlayer(player)
{
    connect(player, &TStoryPlayer::CharactersChanged, this, &TCharsPage::Refresh);
}

void TCharsPage::Refresh()
{
    clear();
    for (const TCharRef &character : FPlayer->Runtime().Scene().Characters().Chars()) {
        addItem(character->Name);
    }
}

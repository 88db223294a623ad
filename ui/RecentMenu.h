// File › Open Recent: the stories the player opened last, numbered for the keyboard, and
// Clear Recent at the bottom. It listens to the player for every story opened, however it
// was opened.
#pragma once

#include <QMenu>

#include "RecentStories.h"

class TStoryPlayer;

class TRecentMenu : public QMenu
{
    Q_OBJECT

public:
    // listPath: where the list is kept; empty keeps it as long as the menu. The menu is empty
    // until it opens or Rebuild is called, which the owner does once the player's log lines
    // reach the console.
    TRecentMenu(TStoryPlayer *player, const QString &listPath, QWidget *parent = nullptr);

    // Fills the menu from the list as it is now (the menu does so each time it opens).
    void Rebuild();

    TRecentStories &Stories() { return FStories; }

    // Longer paths are shortened in the middle in the menu.
    static constexpr int MaxShownChars = 80;

Q_SIGNALS:
    void OpenRequested(const QString &story);

private:
    TRecentStories FStories;
};

/*
 * Turns the stored list of recent stories into menu entries. The player's StoryOpened signal adds
 * to the list, each opening of the menu rebuilds the entries from it, and choosing one emits
 * OpenRequested, leaving the opening itself to whoever is connected.
 */
#include "RecentMenu.h"

#include "StoryPlayer.h"

namespace {

// "&1" to "&9", then "1&0": every entry has a key of its own.
QString Numbered(int number, const QString &story)
{
    QString shown = story;
    if (shown.size() > TRecentMenu::MaxShownChars) {
        // With a limit of 80, half is 39, so the result has 39 + 1 + 39 = 79 characters.
        const int half = TRecentMenu::MaxShownChars / 2 - 1;
        shown = shown.left(half) + QStringLiteral("…") + shown.right(half);
    }
    // Doubled so that the menu shows it instead of taking it as a shortcut mark. Done after
    // shortening, so a cut cannot split a pair.
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const QString key = number < 10 ? QStringLiteral("&%1").arg(number) : QStringLiteral("1&0");
    return key + QLatin1Char(' ') + shown;
}

} // namespace

TRecentMenu::TRecentMenu(TStoryPlayer *player, const QString &listPath, QWidget *parent)
    : QMenu(QStringLiteral("Open &Recent"), parent)
    , FStories(listPath, [player](const QString &line) { player->Log(line); })
{
    setObjectName(QStringLiteral("mRecent"));
    connect(player, &TStoryPlayer::StoryOpened, this,
        [this](const QString &path) { FStories.Add(path); });
    // Read when opened, so that it shows what other windows opened too and drops what went.
    connect(this, &QMenu::aboutToShow, this, &TRecentMenu::Rebuild);
}

void TRecentMenu::Rebuild()
{
    clear();
    const QStringList stories = FStories.Stories();
    int number = 0;
    for (const QString &story : stories) {
        QAction *action = addAction(Numbered(++number, story));
        action->setToolTip(story);
        action->setStatusTip(story);
        // The path is captured by value, as the list is local to this call.
        connect(action, &QAction::triggered, this, [this, story] { Q_EMIT OpenRequested(story); });
    }
    addSeparator();
    QAction *clearAction = addAction(QStringLiteral("&Clear Recent"));
    clearAction->setObjectName(QStringLiteral("actClearRecent"));
    clearAction->setEnabled(!stories.isEmpty());
    connect(clearAction, &QAction::triggered, this, [this] {
        FStories.Clear();
        Rebuild();
    });
}

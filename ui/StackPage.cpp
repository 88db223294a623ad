/*
 * Shows the player's stack as rows: a stack change refills the list, while a cursor move rewrites
 * the top row alone.
 */
#include "StackPage.h"

#include "StoryPlayer.h"

namespace {

QString Row(int line)
{
    return QStringLiteral("script@%1").arg(line);
}

} // namespace

TStackPage::TStackPage(TStoryPlayer *player, QWidget *parent)
    : QListWidget(parent)
    , FPlayer(player)
{
    setUniformItemSizes(true);
    connect(player, &TStoryPlayer::StackChanged, this, &TStackPage::StackChanged);
    connect(player, &TStoryPlayer::CursorChanged, this, &TStackPage::CursorChanged);
    // The signals tell only of later changes, so the first fill is made here.
    StackChanged();
}

void TStackPage::StackChanged()
{
    clear();
    const TQivParser &doc = FPlayer->Runtime().Document();
    QStringList rows { Row(doc.CurrentLine()) };
    for (int line : doc.StackFrames()) {
        rows.append(Row(line));
    }
    addItems(rows);
}

// Once per pass: only the first row moves.
void TStackPage::CursorChanged(int line)
{
    if (count() == 0) {
        insertItem(0, Row(line));
    } else {
        item(0)->setText(Row(line));
    }
}

#include "LabelsPage.h"

#include <QMouseEvent>
#include <QStringListModel>

#include "StoryPlayer.h"

TLabelsPage::TLabelsPage(TStoryPlayer *player, QWidget *parent)
    : QListView(parent)
    , FPlayer(player)
    , FModel(new QStringListModel(this))
{
    setModel(FModel);
    // Rows of one height let a list of a hundred thousand labels scroll at once.
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(player, &TStoryPlayer::ScriptLoaded, this, &TLabelsPage::ScriptLoaded);
}

QStringList TLabelsPage::Labels() const
{
    return FModel->stringList();
}

void TLabelsPage::ScriptLoaded(const QStringList &lines)
{
    QStringList labels;
    for (const QString &line : lines) {
        if (!line.isEmpty() && line.front() == QLatin1Char('#')) {
            labels.append(line.mid(1));
        }
    }
    FModel->setStringList(labels);
}

// Only a row under the pointer counts; below the last row nothing happens.
void TLabelsPage::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || !FPlayer) {
        return;
    }
    setCurrentIndex(index);
    const QString label = index.data().toString();
    FPlayer->Guarded([&] { FPlayer->Runtime().GoOnFromLabel(label); });
}

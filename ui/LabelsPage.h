// The "Labels" tool page: every label of the loaded script in script order, duplicates
// included; a double click goes to the label, leaving the run state as it is.
#pragma once

#include <QListView>
#include <QPointer>

class QStringListModel;
class TStoryPlayer;

class TLabelsPage : public QListView
{
    Q_OBJECT

public:
    explicit TLabelsPage(TStoryPlayer *player, QWidget *parent = nullptr);

    QStringList Labels() const;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void ScriptLoaded(const QStringList &lines);

    QPointer<TStoryPlayer> FPlayer;
    QStringListModel *FModel = nullptr;
};

// The "Chars" tool page: the names of the registered characters, kept current as the
// registry changes.
#pragma once

#include <QListWidget>
#include <QPointer>

class TStoryPlayer;

class TCharsPage : public QListWidget
{
    Q_OBJECT

public:
    explicit TCharsPage(TStoryPlayer *player, QWidget *parent = nullptr);

private:
    void Refresh();

    QPointer<TStoryPlayer> FPlayer;
};

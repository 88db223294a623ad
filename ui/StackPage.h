// The "Stack" tool page: where the story runs next, then the line each open call returns
// to, innermost first, as "script@LINE" (lines counted from 0).
#pragma once

#include <QListWidget>
#include <QPointer>

class TStoryPlayer;

class TStackPage : public QListWidget
{
    Q_OBJECT

public:
    explicit TStackPage(TStoryPlayer *player, QWidget *parent = nullptr);

private:
    void StackChanged();
    void CursorChanged(int line);

    QPointer<TStoryPlayer> FPlayer;
};

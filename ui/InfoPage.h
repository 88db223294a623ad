// The "Info" tool page: the chapter and the section the story last announced.
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class TStoryPlayer;

class TInfoPage : public QWidget
{
    Q_OBJECT

public:
    explicit TInfoPage(TStoryPlayer *player, QWidget *parent = nullptr);

    QLabel *lblCurrentChapter = nullptr;
    QLabel *lblCurrentSection = nullptr;
};

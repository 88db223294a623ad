// The widgets through which the story is seen and driven: the viewport that shows the
// player's frame and forwards the pointer to it in virtual-screen coordinates, and the
// console's command entry.
#pragma once

#include <functional>

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class TStoryPlayer;

class TViewportBox : public QWidget
{
    Q_OBJECT

public:
    explicit TViewportBox(TStoryPlayer *player, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void FrameChanged(bool now, const QRect &area);

    QPointer<TStoryPlayer> FPlayer;
};

// A line edit that keeps its own Enter, so the key never also reaches the story.
class TCommandEdit : public QLineEdit
{
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

    std::function<void()> OnEnter;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

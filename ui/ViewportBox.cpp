#include "ViewportBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "StoryPlayer.h"

TViewportBox::TViewportBox(TStoryPlayer *player, QWidget *parent)
    : QWidget(parent)
    , FPlayer(player)
{
    // Every pixel is painted from the player's frame, so nothing is erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    connect(player, &TStoryPlayer::FrameChanged, this, &TViewportBox::FrameChanged);
}

void TViewportBox::FrameChanged(bool now)
{
    if (now) {
        repaint();
    } else {
        update();
    }
}

void TViewportBox::paintEvent(QPaintEvent * /*event*/)
{
    if (!FPlayer) {
        return;
    }
    QPainter painter(this);
    FPlayer->Guarded([&] { painter.drawImage(0, 0, FPlayer->Frame()); });
}

void TViewportBox::mousePressEvent(QMouseEvent *event)
{
    if (FPlayer) {
        const QPoint point = FPlayer->ViewportToVirtual(event->position().toPoint());
        FPlayer->Guarded([&] { FPlayer->MouseDown(point); });
    }
}

void TViewportBox::mouseMoveEvent(QMouseEvent *event)
{
    if (FPlayer) {
        const QPoint point = FPlayer->ViewportToVirtual(event->position().toPoint());
        FPlayer->Guarded([&] { FPlayer->MouseMove(point); });
    }
}

void TViewportBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (FPlayer) {
        const QPoint point = FPlayer->ViewportToVirtual(event->position().toPoint());
        FPlayer->Guarded([&] { FPlayer->MouseUp(point); });
    }
}

// The player composes at the viewport's size while it is shown, and not at all while it
// is hidden.
void TViewportBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (FPlayer && isVisible()) {
        FPlayer->SetScreenSize(size());
    }
}

void TViewportBox::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (FPlayer) {
        FPlayer->SetScreenSize(size());
    }
}

void TViewportBox::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (FPlayer) {
        FPlayer->SetScreenSize(QSize());
    }
}

void TCommandEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (OnEnter) {
            OnEnter();
        }
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

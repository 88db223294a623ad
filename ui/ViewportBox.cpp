#include "ViewportBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

TViewportBox::TViewportBox(QWidget *parent)
    : QWidget(parent)
{
    // Every pixel is painted from the back buffer, so nothing is erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void TViewportBox::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    if (OnPaint) {
        OnPaint(painter);
    }
}

void TViewportBox::mousePressEvent(QMouseEvent *event)
{
    if (OnMouseDown) {
        OnMouseDown(event->position().toPoint());
    }
}

void TViewportBox::mouseMoveEvent(QMouseEvent *event)
{
    if (OnMouseMove) {
        OnMouseMove(event->position().toPoint());
    }
}

void TViewportBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (OnMouseUp) {
        OnMouseUp(event->position().toPoint());
    }
}

void TViewportBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (OnResize) {
        OnResize();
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

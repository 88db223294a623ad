// The widgets that the host window routes into the engine: the paint box of the virtual
// screen and the console's command entry. Both only forward their events to the host.
#pragma once

#include <functional>

#include <QLineEdit>
#include <QWidget>

class TViewportBox : public QWidget
{
    Q_OBJECT

public:
    explicit TViewportBox(QWidget *parent = nullptr);

    std::function<void(QPainter &)> OnPaint;
    std::function<void(QPoint)> OnMouseDown;
    std::function<void(QPoint)> OnMouseMove;
    std::function<void(QPoint)> OnMouseUp;
    std::function<void()> OnResize;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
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

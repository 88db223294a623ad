#include "ViewportBox.h"

#include <chrono>
#include <cstdio>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "StoryPlayer.h"

namespace {

// QIV_TRACE_FRAMES=1 writes a line to standard error for every painted frame and every
// press, with the wall-clock time in milliseconds, so that scripts/measure.sh can time
// what a user sees: "frame TIME SHOWN/LENGTH", "input TIME".
bool Tracing()
{
    static const bool tracing = qEnvironmentVariableIsSet("QIV_TRACE_FRAMES");
    return tracing;
}

void Trace(const QString &what)
{
    const double now = std::chrono::duration<double, std::milli>(
        std::chrono::system_clock::now().time_since_epoch())
                           .count();
    std::fprintf(stderr, "%s %.1f\n", qPrintable(what), now);
    std::fflush(stderr);
}

} // namespace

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

// Only the part that changed is painted again; the rest stays in the window's own store.
void TViewportBox::FrameChanged(bool now, const QRect &area)
{
    const QRect part = area.isEmpty() ? rect() : area;
    if (now) {
        repaint(part);
    } else {
        update(part);
    }
}

void TViewportBox::paintEvent(QPaintEvent *event)
{
    if (!FPlayer) {
        return;
    }
    QPainter painter(this);
    FPlayer->Guarded([&] { FPlayer->RenderFrame(painter, event->region()); });
    if (Tracing()) {
        const TTextScroller &text = FPlayer->TextBox().FScroller;
        Trace(QStringLiteral("frame %1/%2").arg(text.Shown()).arg(text.Text().size()));
    }
}

void TViewportBox::mousePressEvent(QMouseEvent *event)
{
    if (Tracing()) {
        Trace(QStringLiteral("input"));
    }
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

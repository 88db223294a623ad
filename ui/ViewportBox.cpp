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
    const QRect part = area.isEmpty() ? FPicture : area.translated(FPicture.topLeft());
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
    for (const QRect &bar : event->region() - FPicture) {
        painter.fillRect(bar, Qt::black);
    }
    const QRegion inside = event->region().intersected(FPicture).translated(-FPicture.topLeft());
    if (!inside.isEmpty()) {
        painter.translate(FPicture.topLeft());
        FPlayer->Guarded([&] { FPlayer->Composer().RenderFrame(painter, inside); });
    }
    if (Tracing()) {
        const TTextScroller &text = FPlayer->Runtime().Scene().TextBox().FScroller;
        Trace(QStringLiteral("frame %1/%2").arg(text.Shown()).arg(text.Text().size()));
    }
}

void TViewportBox::mousePressEvent(QMouseEvent *event)
{
    if (Tracing()) {
        Trace(QStringLiteral("input"));
    }
    if (FPlayer) {
        const QPoint point = ToVirtual(event);
        FPlayer->Guarded([&] { FPlayer->MouseDown(point); });
    }
}

void TViewportBox::mouseMoveEvent(QMouseEvent *event)
{
    if (FPlayer) {
        const QPoint point = ToVirtual(event);
        FPlayer->Guarded([&] { FPlayer->MouseMove(point); });
    }
}

void TViewportBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (FPlayer) {
        const QPoint point = ToVirtual(event);
        FPlayer->Guarded([&] { FPlayer->MouseUp(point); });
    }
}

QPoint TViewportBox::ToVirtual(const QMouseEvent *event) const
{
    return FPlayer->Composer().ViewportToVirtual(event->position().toPoint() - FPicture.topLeft());
}

// The story keeps its shape whatever room the panes leave it: the box's other shape shows
// as black bars beside or above and below the picture.
void TViewportBox::PlacePicture()
{
    const qint64 w = width();
    const qint64 h = height();
    qint64 pw = w;
    qint64 ph = w * VirtualHeight / VirtualWidth;
    if (ph > h) {
        ph = h;
        pw = h * VirtualWidth / VirtualHeight;
    }
    FPicture = QRect(int((w - pw) / 2), int((h - ph) / 2), int(pw), int(ph));
}

// The player composes at the picture's size while the box is shown, and not at all while it
// is hidden.
void TViewportBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    PlacePicture();
    update();
    if (FPlayer && isVisible()) {
        FPlayer->Composer().SetScreenSize(FPicture.size());
    }
}

void TViewportBox::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    PlacePicture();
    if (FPlayer) {
        FPlayer->Composer().SetScreenSize(FPicture.size());
    }
}

void TViewportBox::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (FPlayer) {
        FPlayer->Composer().SetScreenSize(QSize());
    }
}

void TCommandEdit::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Remember(text());
        if (OnEnter) {
            OnEnter();
        }
        break;
    case Qt::Key_Up:
        if (FHistoryIndex > 0) {
            ShowHistory(FHistoryIndex - 1);
        }
        break;
    case Qt::Key_Down:
        if (FHistoryIndex < FHistory.size()) {
            ShowHistory(FHistoryIndex + 1);
        }
        break;
    default:
        QLineEdit::keyPressEvent(event);
        break;
    }
    // A key the entry has no use for is dropped here rather than handed on to the story.
    event->accept();
}

void TCommandEdit::Remember(const QString &line)
{
    if (!line.isEmpty() && (FHistory.isEmpty() || FHistory.last() != line)) {
        FHistory.append(line);
    }
    FHistoryIndex = FHistory.size();
    FDraft.clear();
}

void TCommandEdit::ShowHistory(qsizetype index)
{
    if (FHistoryIndex == FHistory.size()) {
        FDraft = text();
    }
    FHistoryIndex = index;
    setText(index == FHistory.size() ? FDraft : FHistory.at(index));
}

void TViewportBox::wheelEvent(QWheelEvent *event)
{
    if (event->angleDelta().y() > 0 && OnWheelUp) {
        OnWheelUp();
    }
    event->accept();
}

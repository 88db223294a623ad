// The frame: the back buffer, the per-pass frame update, the composition of the layers
// and the mapping of viewport pixels to the virtual screen.
#include <QPainter>

#include "QivParser_Form_Main.h"
#include "ViewportBox.h"

// Sizes the buffer to the viewport and gives the layers the matching virtual-to-pixel scale, so
// both must be redone together after a size change.
void TForm_Main::CreateBackBuffer()
{
    const QSize size = pbViewport->size();
    // A zero-sized image would be null, which the other methods read as "no buffer"; a 0x300
    // viewport therefore gets a 1x300 image.
    FBackBuffer = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    FBgControl->SetScreenSize(size);
    const TScaleFactors factors = MakeScaleFactors(
        size.width() / double(VirtualWidth), size.height() / double(VirtualHeight));
    FBgControl->SetScale(factors);
    FScreenObjects->SetScale(factors);
    FTextBox->SetScale(factors);
    FMenuBox->FScale = factors;
    FFrameValid = false;
}

void TForm_Main::FreeBackBuffer()
{
    FBackBuffer = QImage();
}

void TForm_Main::RecreateBackBuffer()
{
    if (FBackBuffer.isNull()) {
        return;
    }
    FreeBackBuffer();
    CreateBackBuffer();
    pbViewport->repaint();
}

// Only marks the frame stale and queues a paint; a paint that finds the frame still valid just
// copies the buffer.
void TForm_Main::Invalidate()
{
    FFrameValid = false;
    if (pbViewport) {
        pbViewport->update();
    }
}

void TForm_Main::RepaintNow()
{
    Invalidate();
    pbViewport->repaint();
}

void TForm_Main::ResumeRepaint()
{
    if (!FRepaintSuspended) {
        return;
    }
    // Cleared first, because RenderFrame draws nothing while the flag is set.
    FRepaintSuspended = false;
    RepaintNow();
}

void TForm_Main::UpdateFrame()
{
    const uint32_t now = FClock->Ticks();
    // Unsigned subtraction survives the counter's wrap: from 0xFFFFFFF0 to 0x10 gives 32.
    const int elapsed = SaturatedElapsed(now - FLastTick);
    bool changed = FBgControl->Update(elapsed);
    // The Update call stands left of || so that an earlier change cannot short-circuit it away.
    // The mask keeps the tick non-negative as an int.
    changed = FScreenObjects->Update(static_cast<int>(now & 0x7FFFFFFF)) || changed;
    changed = FTextBox->Update(elapsed) || changed;
    if (FMenuBox->Visible() && FMenuBox->NeedsRepaint()) {
        changed = true;
    }
    // While layers keep changing (typing, glides), frames are composed at most once per
    // FrameIntervalMs; a change seen in between is kept and shown with the next frame.
    FFramePending = FFramePending || changed;
    if (FFramePending && now - FLastInvalidate >= FrameIntervalMs) {
        FFramePending = false;
        FLastInvalidate = now;
        Invalidate();
    }
    FLastTick = now;
}

// Draws back to front, so each later layer covers the earlier ones.
void TForm_Main::RenderFrame(QPainter &canvas)
{
    if (FRepaintSuspended) {
        return;
    }
    ++FRenderCount;
    if (!isVisible()) {
        return;
    }
    FBgControl->Draw(canvas);
    if (FCurrentChar && !FPosePicture.isNull()) {
        // Bottom-centred at the picture's own size, whatever the window's size.
        const int w = FBackBuffer.width(), h = FBackBuffer.height();
        const int pw = FPosePicture.width(), ph = FPosePicture.height();
        // Halving drops the odd pixel: in an 800 wide buffer a 101 wide picture spans 350 to 450,
        // 100 pixels. A picture taller than the buffer loses its top.
        const QRect target(w / 2 - pw / 2, h - ph, (w / 2 + pw / 2) - (w / 2 - pw / 2), ph);
        canvas.drawImage(target, FPosePicture);
    }
    FScreenObjects->Draw(canvas);
    FTextBox->Draw(canvas);
    FMenuBox->Draw(canvas);
    if (FDebug) {
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(PointsToPixels(8));
        canvas.setFont(font);
        canvas.setPen(Qt::white);
        canvas.drawText(QRect(0, 0, FBackBuffer.width(), FBackBuffer.height()),
            Qt::AlignLeft | Qt::AlignTop, QStringLiteral("RenderCnt: %1").arg(FRenderCount));
    }
}

void TForm_Main::pbViewportPaint(QPainter &painter)
{
    if (FBackBuffer.isNull()) {
        return;
    }
    if (!FFrameValid) {
        // Scoped to this block so that painting on the buffer ends before the buffer itself is
        // drawn.
        QPainter canvas(&FBackBuffer);
        RenderFrame(canvas);
        FFrameValid = true;
    }
    painter.drawImage(0, 0, FBackBuffer);
}

QPoint TForm_Main::ViewportToVirtual(QPoint p) const
{
    const qint64 width = pbViewport->width();
    const qint64 height = pbViewport->height();
    if (width == 0 || height == 0) {
        return QPoint(0, 0);
    }
    // Multiplies before dividing, since dividing first would give 0 for every pixel inside the
    // viewport. Points outside are not clamped.
    return QPoint(static_cast<int>(p.x() * qint64(VirtualWidth) / width),
        static_cast<int>(p.y() * qint64(VirtualHeight) / height));
}

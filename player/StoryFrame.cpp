// The frame: the back buffer, the per-pass frame update, the composition of the layers and
// the mapping of viewport pixels to the virtual screen.
#include <QPainter>

#include "StoryPlayer.h"

void TStoryPlayer::SetScreenSize(QSize size)
{
    FScreenSize = size;
    if (size.isEmpty()) {
        FBackBuffer = QImage();
        return;
    }
    FBackBuffer = QImage(size, QImage::Format_RGB32);
    FBgControl->SetScreenSize(size);
    const TScaleFactors factors = MakeScaleFactors(
        size.width() / double(VirtualWidth), size.height() / double(VirtualHeight));
    FBgControl->SetScale(factors);
    FScreenObjects->SetScale(factors);
    FTextBox->SetScale(factors);
    FMenuBox->FScale = factors;
    FFrameValid = false;
    Q_EMIT FrameChanged(true);
}

void TStoryPlayer::Invalidate()
{
    FFrameValid = false;
    Q_EMIT FrameChanged(false);
}

void TStoryPlayer::RepaintNow()
{
    FFrameValid = false;
    Q_EMIT FrameChanged(true);
}

void TStoryPlayer::SuspendRepaint()
{
    FRepaintSuspended = true;
}

void TStoryPlayer::ResumeRepaint()
{
    if (!FRepaintSuspended) {
        return;
    }
    FRepaintSuspended = false;
    RepaintNow();
}

void TStoryPlayer::UpdateFrame()
{
    const uint32_t now = FClock->Ticks();
    const int elapsed = SaturatedElapsed(now - FLastTick);
    bool changed = FBgControl->Update(elapsed);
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

const QImage &TStoryPlayer::Frame()
{
    if (!FFrameValid && !FBackBuffer.isNull()) {
        QPainter canvas(&FBackBuffer);
        RenderFrame(canvas);
        FFrameValid = true;
    }
    return FBackBuffer;
}

void TStoryPlayer::RenderFrame(QPainter &canvas)
{
    // While repainting is off the last frame stays as it was.
    if (FRepaintSuspended) {
        return;
    }
    ++FRenderCount;
    FBgControl->Draw(canvas);
    if (FCurrentChar && !FPosePicture.isNull()) {
        // Bottom-centred at the picture's own size, whatever the window's size.
        const int w = FBackBuffer.width(), h = FBackBuffer.height();
        const int pw = FPosePicture.width(), ph = FPosePicture.height();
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

QPoint TStoryPlayer::ViewportToVirtual(QPoint p) const
{
    const qint64 width = FScreenSize.width();
    const qint64 height = FScreenSize.height();
    if (width <= 0 || height <= 0) {
        return QPoint(0, 0);
    }
    return QPoint(static_cast<int>(p.x() * qint64(VirtualWidth) / width),
        static_cast<int>(p.y() * qint64(VirtualHeight) / height));
}

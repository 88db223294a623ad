// The frame: the back buffer, the per-pass frame update, the composition of the layers and
// the mapping of viewport pixels to the virtual screen.
#include "FrameComposer.h"

#include <optional>

#include <QPainter>

#include "Clock.h"
#include "StoryScene.h"

TFrameComposer::TFrameComposer(TClock *clock, TStoryScene &scene, TShow show)
    : FClock(clock)
    , FScene(scene)
    , FShow(std::move(show))
{
    Q_ASSERT(FClock);
}

void TFrameComposer::SetScreenSize(QSize size)
{
    FScreenSize = size;
    FBackBuffer = QImage();
    if (size.isEmpty()) {
        return;
    }
    FScene.SetScreenSize(size);
    ShowFrame(true, QRect());
}

void TFrameComposer::SetDebug(bool debug)
{
    FDebug = debug;
    Invalidate();
}

void TFrameComposer::StartClock()
{
    FLastTick = FClock->Ticks();
}

void TFrameComposer::Invalidate()
{
    ShowFrame(false, QRect());
}

void TFrameComposer::RepaintNow()
{
    // A story that repaints on every line of a loop gets one frame at once per frame
    // interval, not thousands; a change in between is shown with the next frame.
    const uint32_t now = FClock->Ticks();
    if (FRepaintedNow && now - FLastRepaintNow < FrameIntervalMs) {
        Invalidate();
        return;
    }
    FRepaintedNow = true;
    FLastRepaintNow = now;
    ShowFrame(true, QRect());
}

// Everyone who shows the frame is told; the back buffer, when there is one, remembers what
// it must compose again.
void TFrameComposer::ShowFrame(bool now, const QRect &area)
{
    FPendingAll = false;
    FPendingArea = TRect();
    if (!FBackBuffer.isNull()) {
        if (area.isEmpty()) {
            FBufferAll = true;
        } else {
            FBufferArea += area;
        }
    }
    FShow(now, area);
}

void TFrameComposer::SuspendRepaint()
{
    FRepaintSuspended = true;
}

void TFrameComposer::ResumeRepaint()
{
    if (!FRepaintSuspended) {
        return;
    }
    FRepaintSuspended = false;
    RepaintNow();
}

// Each layer that changed says whether the change is confined to a part of the screen:
// typed letters, a cursor frame, a button's frame, a menu's highlight. Only those parts are
// composed and shown again; anything else changes the whole frame.
void TFrameComposer::UpdateFrame()
{
    const uint32_t now = FClock->Ticks();
    const int elapsed = SaturatedElapsed(now - FLastTick);
    FLastTick = now;
    TRect area;
    bool all = false;
    auto note = [&](const TGraphicObject &layer) {
        TRect part;
        if (layer.ChangedWithin(part)) {
            area = area.United(part);
        } else {
            all = true;
        }
    };
    if (FScene.Background().Update(elapsed)) {
        all = true;
    }
    TScreenObjectMgr &objects = FScene.ScreenObjects();
    if (objects.Update(static_cast<int>(now & 0x7FFFFFFF))) {
        note(objects);
    }
    TTextBox &textBox = FScene.TextBox();
    if (textBox.Update(elapsed)) {
        note(textBox);
    }
    const TSelectionBox &menu = FScene.MenuBox();
    if (menu.Visible() && menu.NeedsRepaint()) {
        if (menu.OnlySelectionChanged()) {
            area = area.United(menu.OuterRect());
        } else {
            all = true;
        }
    }
    // A hidden screen shows nothing: all is composed again when it is shown.
    if (FScreenSize.isEmpty()) {
        return;
    }
    FPendingAll = FPendingAll || all;
    FPendingArea = FPendingArea.United(area);
    // While layers keep changing (typing, glides), frames are composed at most once per
    // FrameIntervalMs; a change seen in between is kept and shown with the next frame.
    const bool pending = FPendingAll || !FPendingArea.IsEmpty();
    if (pending && now - FLastInvalidate >= FrameIntervalMs) {
        // A frame after a pause holds nothing back: the first letter of a page that a
        // click showed follows as soon as it is typed, and the pace begins from there.
        FLastInvalidate
            = now - FLastInvalidate >= 2 * FrameIntervalMs ? now - FrameIntervalMs : now;
        // A pixel more on each side, for what rounding puts at the edge when scaled.
        const QRect device = FPendingAll
            ? QRect()
            : ScaleRect(MakeScaleFactors(FScreenSize.width() / double(VirtualWidth),
                            FScreenSize.height() / double(VirtualHeight)),
                FPendingArea)
                  .ToQRect()
                  .adjusted(-1, -1, 1, 1)
                  .intersected(QRect(QPoint(0, 0), FScreenSize));
        ShowFrame(false, device);
    }
}

uint32_t TFrameComposer::NextFrameDueMs() const
{
    uint32_t due = UINT32_MAX;
    // Frames are composed at most every FrameIntervalMs, so nothing is due sooner than that.
    const uint32_t sinceFrame = FClock->Ticks() - FLastInvalidate;
    const uint32_t frameDue = sinceFrame >= FrameIntervalMs ? 1 : FrameIntervalMs - sinceFrame;
    if (FPendingAll || !FPendingArea.IsEmpty() || FScene.Background().Animating()) {
        due = std::min(due, frameDue);
    }
    const TTextBox &textBox = FScene.TextBox();
    if (textBox.Visible() && textBox.IsTyping()) {
        due = std::min<uint32_t>(
            due, std::max<uint32_t>(frameDue, textBox.FScroller.MsToNextLetter()));
    }
    if (textBox.Visible()) {
        due = std::min(due, std::max(textBox.FCursor.MsToNextFrame(), frameDue));
    }
    return due;
}

const QImage &TFrameComposer::Frame()
{
    if (FScreenSize.isEmpty()) {
        FBackBuffer = QImage();
        return FBackBuffer;
    }
    if (FBackBuffer.size() != FScreenSize) {
        FBackBuffer = QImage(FScreenSize, QImage::Format_RGB32);
        FBufferAll = true;
    }
    if (FBufferAll || !FBufferArea.isEmpty()) {
        QPainter canvas(&FBackBuffer);
        RenderFrame(canvas, FBufferAll ? QRegion() : FBufferArea);
        FBufferAll = false;
        FBufferArea = QRegion();
    }
    return FBackBuffer;
}

void TFrameComposer::RenderFrame(QPainter &canvas, const QRegion &region)
{
    // While repainting is off the last frame stays as it was.
    if (FRepaintSuspended || FScreenSize.isEmpty()) {
        return;
    }
    ++FRenderCount;
    const QRect screen(QPoint(0, 0), FScreenSize);
    // One rectangle around all that changed: under a clip of several rectangles text is
    // drawn by another path, a shade different from a whole frame's.
    QRect clip = region.isEmpty() ? screen : region.boundingRect().intersected(screen);
    QRect counter;
    // The counter has a font of its own: the layers leave theirs on the canvas.
    std::optional<QFont> counterFont;
    if (FDebug) {
        counterFont.emplace(QStringLiteral("Arial"));
        counterFont->setPixelSize(PointsToPixels(8));
        // The counter is drawn with every frame, whatever part of it is composed.
        canvas.setFont(*counterFont);
        counter
            = canvas.fontMetrics().boundingRect(QStringLiteral("RenderCnt: %1").arg(FRenderCount));
        counter.moveTopLeft(QPoint(0, 0));
        counter.setWidth(counter.width() + 20);
        clip = clip.united(counter);
        FCounterArea = counter;
    }
    canvas.save();
    canvas.setClipRect(clip);
    FScene.Background().Draw(canvas);
    const QImage &pose = FScene.PosePicture();
    if (FScene.CurrentChar() && !pose.isNull()) {
        // Bottom-centred, scaled with the virtual screen like every other layer.
        const int w = FScreenSize.width(), h = FScreenSize.height();
        const TRect size = ScaleRect(FScene.Background().Scale(), BitmapRect(pose));
        const int pw = size.Right, ph = size.Bottom;
        const QRect target(w / 2 - pw / 2, h - ph, (w / 2 + pw / 2) - (w / 2 - pw / 2), ph);
        if (pw == pose.width() && ph == pose.height()) {
            canvas.drawImage(target, pose);
        } else {
            FPoseScaled.Draw(canvas, pose,
                TRect64 { target.left(), target.top(), target.left() + target.width(),
                    target.top() + target.height() },
                screen);
        }
    }
    FScene.ScreenObjects().Draw(canvas);
    FScene.TextBox().Draw(canvas);
    FScene.MenuBox().Draw(canvas);
    if (FDebug) {
        canvas.setFont(*counterFont);
        canvas.setPen(Qt::white);
        canvas.drawText(QRect(0, 0, FScreenSize.width(), FScreenSize.height()),
            Qt::AlignLeft | Qt::AlignTop, QStringLiteral("RenderCnt: %1").arg(FRenderCount));
    }
    canvas.restore();
}

QImage TFrameComposer::FrameForReader()
{
    const QImage &frame = Frame();
    if (!FDebug || frame.isNull() || FCounterArea.isEmpty()) {
        return frame;
    }
    // The layers composed again where the counter stood: a part composed equals the whole.
    QImage copy = frame.copy();
    const int count = FRenderCount;
    FDebug = false;
    {
        QPainter canvas(&copy);
        RenderFrame(canvas, QRegion(FCounterArea));
    }
    FDebug = true;
    FRenderCount = count;
    return copy;
}

QPoint TFrameComposer::ViewportToVirtual(QPoint p) const
{
    const qint64 width = FScreenSize.width();
    const qint64 height = FScreenSize.height();
    if (width <= 0 || height <= 0) {
        return QPoint(0, 0);
    }
    return QPoint(static_cast<int>(p.x() * qint64(VirtualWidth) / width),
        static_cast<int>(p.y() * qint64(VirtualHeight) / height));
}

TFramePacing TFrameComposer::Pacing() const
{
    const uint32_t now = FClock->Ticks();
    return TFramePacing { now - FLastTick, now - FLastInvalidate, FRepaintedNow,
        now - FLastRepaintNow };
}

void TFrameComposer::SetPacing(const TFramePacing &pacing)
{
    const uint32_t now = FClock->Ticks();
    FLastTick = now - pacing.SinceUpdate;
    FLastInvalidate = now - pacing.SinceInvalidate;
    FRepaintedNow = pacing.RepaintedNow;
    FLastRepaintNow = now - pacing.SinceRepaintNow;
}

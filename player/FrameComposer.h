// The frame: the screen's size, the back buffer, what changed since the frame was last
// shown, the pace of frames, and the composition of the scene's layers onto a painter. It
// tells its owner when the frame should be shown again.
#pragma once

#include <functional>

#include <QImage>
#include <QRegion>
#include <QSize>

#include "GraphicControls.h"
#include "StoryState.h"

class QPainter;
class TClock;
class TStoryScene;

class TFrameComposer
{
public:
    // The shortest time between two composed frames, about 60 frames a second.
    static constexpr uint32_t FrameIntervalMs = 16;

    // The frame changed inside area (device pixels; empty: everywhere); now: show it at once
    // rather than with the next paint.
    using TShow = std::function<void(bool now, const QRect &area)>;

    TFrameComposer(TClock *clock, TStoryScene &scene, TShow show);

    // The screen is the viewport's size in device pixels; an empty size (the window hidden)
    // frees the back buffer and nothing is composed.
    void SetScreenSize(QSize size);
    // The debug setting: frames show a render counter.
    void SetDebug(bool debug);
    // Layers animate from now on: time that passed before does not count.
    void StartClock();

    // Something changed: the whole frame is shown again with the next paint.
    void Invalidate();
    // The whole frame is shown at once, or with the next frame when one was shown at once
    // within the frame interval.
    void RepaintNow();
    // While repainting is off the last frame stays as it was.
    void SuspendRepaint();
    void ResumeRepaint();

    bool RepaintSuspended() const { return FRepaintSuspended; }

    // Advances the layers' animations by the time since the last update and tells what
    // changed, at most once per frame interval.
    void UpdateFrame();
    // The next frame, typed letter, cursor frame or animation step that is due.
    uint32_t NextFrameDueMs() const;

    TFramePacing Pacing() const;
    void SetPacing(const TFramePacing &pacing);

    // The frame as it should be shown, composed first where something changed. The window
    // paints with RenderFrame instead; this image serves those without one (tests, tools).
    const QImage &Frame();
    // Composes the layers onto canvas, at the screen's size, inside region (device pixels;
    // empty: the whole screen). The result inside region equals a whole composition's.
    void RenderFrame(QPainter &canvas, const QRegion &region = QRegion());
    QPoint ViewportToVirtual(QPoint p) const;

    // The frame without the debug counter, for pictures of it that a reader keeps.
    QImage FrameForReader();

    // Frames composed since creation.
    int RenderCount() const { return FRenderCount; }

private:
    void ShowFrame(bool now, const QRect &area);

    TClock *FClock = nullptr;
    TStoryScene &FScene;
    TShow FShow;

    QSize FScreenSize;
    bool FDebug = false;
    bool FRepaintSuspended = false;
    int FRenderCount = 0;
    // Where the last frame's counter was drawn.
    QRect FCounterArea;
    uint32_t FLastTick = 0;
    uint32_t FLastInvalidate = 0;
    // When the frame was last shown at once (RepaintNow), if ever.
    bool FRepaintedNow = false;
    uint32_t FLastRepaintNow = 0;
    // Changes seen but not yet shown: everything, or an area of the virtual screen.
    bool FPendingAll = false;
    TRect FPendingArea;
    // Made by the first call of Frame; what it must compose again.
    QImage FBackBuffer;
    bool FBufferAll = true;
    QRegion FBufferArea;
    // The pose picture at the screen's scale, made again only when either changes.
    TScaledPicture FPoseScaled;
};

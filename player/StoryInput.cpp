// The window's side of the story: the keys, the pointer and the viewport's clicks routed
// into the story, the window's waits, skip and auto-advance, and how long the main loop may
// sleep.
#include <QCoreApplication>

#include "QivErrors.h"
#include "StoryPlayer.h"

// The window's waits ask this through TEventLoopWaits::THost, and the answer follows the reading
// mode at that moment.
bool TStoryPlayer::SkipsWaits() const
{
    return FReading.Skipping();
}

// Does for a running wait what RunPass does between steps, but never steps the story or advances a
// page.
void TStoryPlayer::WaitTurn()
{
    // A cross-fade begun just before the wait would otherwise hold the new music at volume 1
    // until the wait ends.
    FRuntime->Sound().UpdateFades();
    FComposer->UpdateFrame();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Checked after the events, since painting handled there can meet bad markup. The failure is
    // only queued here; RunPass shows it.
    ReportMarkupError();
}

void TStoryPlayer::WaitOver()
{
    FComposer->UpdateFrame();
}

void TStoryPlayer::KeyPressed(int key)
{
    if (key == 13 || key == 32) {
        // Asked before the run state is looked at: a click the debugger keeps must not also end a
        // wait or confirm a choice.
        if (FDebugger->KeepClick(FRuntime->RunState())) {
            return;
        }
        if (FRuntime->RunState() == rsWaitClick) {
            FRuntime->ClickAdvance();
        } else if (FRuntime->RunState() == rsWaitMenu) {
            FRuntime->ConfirmMenuSelection();
        }
    } else if (key == 38 && FRuntime->RunState() == rsWaitMenu) {
        FRuntime->Scene().MenuBox().SelectPrevious();
    } else if (key == 40 && FRuntime->RunState() == rsWaitMenu) {
        FRuntime->Scene().MenuBox().SelectNext();
    }
}

void TStoryPlayer::MouseDown(QPoint point)
{
    if (FRuntime->RunState() == rsWaitClick || FRuntime->RunState() == rsWaitButton) {
        // A press inside the visible text window is a plain click, never a button's.
        const TTextBox &textBox = FRuntime->Scene().TextBox();
        const bool inTextWindow = textBox.Visible() && textBox.HitTest(point);
        if (!inTextWindow && FRuntime->Scene().ScreenObjects().MouseDown(point)) {
            return;
        }
    }
    // A press no screen object took still counts as a click. In rsWaitButton it ends nothing,
    // because ViewportClicked acts only on click and menu waits.
    ViewportClicked(point);
}

void TStoryPlayer::MouseMove(QPoint point)
{
    if (FRuntime->RunState() == rsWaitMenu) {
        TSelectionBox &menu = FRuntime->Scene().MenuBox();
        const int index = menu.HitTest(point);
        // Off the rows the last selection stays, so the keyboard can still confirm it.
        if (index >= 0) {
            menu.SetSelected(index);
        }
    } else if (FRuntime->RunState() == rsWaitClick || FRuntime->RunState() == rsWaitButton) {
        FRuntime->Scene().ScreenObjects().MouseMove(point);
    }
}

void TStoryPlayer::MouseUp(QPoint point)
{
    if (FRuntime->RunState() == rsWaitClick || FRuntime->RunState() == rsWaitButton) {
        FRuntime->Scene().ScreenObjects().MouseUp(point);
    }
}

void TStoryPlayer::ViewportClicked(QPoint point)
{
    if (FDebugger->KeepClick(FRuntime->RunState())) {
        return;
    }
    if (FRuntime->RunState() == rsWaitClick) {
        FRuntime->ClickAdvance();
    } else if (FRuntime->RunState() == rsWaitMenu) {
        const TSelectionBox &menu = FRuntime->Scene().MenuBox();
        const int index = menu.HitTest(point);
        // Only the row already selected is confirmed. With row 2 selected, a click on row 1 that
        // no pointer move preceded does nothing.
        if (index >= 0 && index == menu.FSelected) {
            FRuntime->ConfirmMenuSelection();
        }
    }
}

uint32_t TStoryPlayer::NextDueMs() const
{
    if (Closing()) {
        return 0;
    }
    // Paused before a line, the story sleeps like any other wait.
    const bool linesToRun = FRuntime->LinesToRun();
    if (linesToRun) {
        return 0;
    }
    uint32_t due = NextFrameDueMs();
    if (FRuntime->RunState() == rsWaitClick && !FDebugger->Paused()) {
        const uint32_t at = FReading.AdvanceAt(!FRuntime->Scene().TextBox().IsTyping());
        if (at != UINT32_MAX) {
            // The signed difference survives the tick counter's wrap: at 5 with ticks 0xFFFFFFFB
            // leaves 10 ms. A deadline already past comes out negative and is raised to 0.
            const auto left = static_cast<int32_t>(at - FClock->Ticks());
            due = std::min(due, static_cast<uint32_t>(std::max(left, 0)));
        }
    }
    return due;
}

void TStoryPlayer::AdvanceByMode()
{
    if (FReading.Skipping()) {
        // Transitions end at once.
        TBgControl &bg = FRuntime->Scene().Background();
        if (bg.Animating()) {
            bg.SetState(bg.State());
        }
    }
    // Tested only after the background is finished, so skipping ends transitions in other run
    // states too.
    if (FRuntime->RunState() != rsWaitClick || FDebugger->Paused() || FRuntime->ScriptEnded()) {
        return;
    }
    TTextBox &box = FRuntime->Scene().TextBox();
    if (FReading.Skipping()) {
        // Returning here also keeps auto-advance from turning a page that skip may not pass.
        if (!FReading.SkipMayPass()) {
            return;
        }
        if (box.IsTyping()) {
            box.FinishTyping();
        }
    }
    const uint32_t now = FClock->Ticks();
    // Must come before AdvanceAt, so that a page FinishTyping has just completed counts as typed
    // in this same pass.
    if (!box.IsTyping()) {
        FReading.PageTyped(now);
    }
    const uint32_t at = FReading.AdvanceAt(!box.IsTyping());
    // UINT32_MAX means no deadline. The signed test holds across the wrap: now 2 and at 0xFFFFFFFE
    // give 4, so the time has come.
    if (at != UINT32_MAX && static_cast<int32_t>(now - at) >= 0) {
        FRuntime->ClickAdvance();
    }
}

uint32_t TStoryPlayer::NextFrameDueMs() const
{
    // MaxIdleMs is the ceiling, so a sleep ends within a second even when nothing moves.
    uint32_t due = std::min(MaxIdleMs, FComposer->NextFrameDueMs());
    if (FRuntime->Sound().IsFading()) {
        due = std::min(due, TSoundPlayer::FadeStepMs);
    }
    return due;
}

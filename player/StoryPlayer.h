// The window's player: it owns the story's runtime and is its host, runs the main loop and
// the window's waits, routes clicks, keys and pointer events into the story, keeps the
// reading modes, the debugger and the saves, and composes the frame into an image. It uses
// no widget: the window shows what it composes and listens to its notifications.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QPoint>
#include <QStringList>

#include "AudioOutput.h"
#include "Clock.h"
#include "EventLoopWaits.h"
#include "FrameComposer.h"
#include "ReadingModes.h"
#include "StoryDebugger.h"
#include "StoryRuntime.h"
#include "StorySaves.h"

// Shows a failure: (caption, message).
using TErrorBox = std::function<void(const QString &caption, const QString &message)>;

class TStoryPlayer : public QObject, private TStoryRuntime::THost, private TEventLoopWaits::THost
{
    Q_OBJECT

public:
    // A failure's text is shown up to this many characters, then cut with "…".
    static constexpr int MaxErrorChars = 1000;
    static constexpr uint32_t FrameIntervalMs = TFrameComposer::FrameIntervalMs;

    // audio: where sound goes; none opens the sound device (or plays silently without one).
    // A new player is not started yet: its owner connects the notifications first, so that
    // the log lines of the start reach it, and then calls Start.
    explicit TStoryPlayer(
        TClock *clock, std::unique_ptr<TAudioOutput> audio = nullptr, QObject *parent = nullptr);
    ~TStoryPlayer() override;

    // Logs what went wrong while the player was made (a missing sound device) and performs
    // the full reset.
    void Start();

    // The main loop's pass: pending events, fades, one step, the frame update.
    void RunPass();
    // Passes until Close, sleeping between them until something is due; returns the
    // program's exit code.
    int Run();
    // The main loop's sleep between passes: until something is due or an event comes.
    void SleepUntilDue();
    // How long the main loop may sleep before the next pass: 0 while the story runs lines;
    // else until the next typed letter, glide frame, cursor frame or fade step is due.
    uint32_t NextDueMs() const;
    // The longest the main loop sleeps when nothing is due at all.
    static constexpr uint32_t MaxIdleMs = 1000;
    // Closing: the product's globals are saved, a running wait ends and Run returns.
    void Close();

    bool Closing() const { return FRuntime->Closing(); }

    // The story itself: its document, variables, scene, step, choices and state.
    TStoryRuntime &Runtime() { return *FRuntime; }

    const TStoryRuntime &Runtime() const { return *FRuntime; }

    // Input. Points are in virtual-screen coordinates (TFrameComposer::ViewportToVirtual).
    void KeyPressed(int key);
    void MouseDown(QPoint point);
    void MouseMove(QPoint point);
    void MouseUp(QPoint point);
    void ViewportClicked(QPoint point);
    // A line typed into the console: empty is a click, a debugger word (".break 12",
    // ".continue", ...) acts at once, otherwise a command whose result is ignored. Fails
    // (leaving the entry to be kept) on a line without "@" or a failing command.
    void ExecuteConsoleEntry(const QString &entry);

    // The debugger: breakpoints, the pause before a line, steps and reload. Its pause keeps
    // the run state's meaning: the frame goes on, and input that ends a wait works as before;
    // a click that could only be lost while paused is kept for the first wait for a click
    // after the story goes on.
    TStoryDebugger &Debugger() { return *FDebugger; }

    // Failures are queued where they happen and shown by the main loop.
    void Guarded(const std::function<void()> &fn);
    void ReportError(const QString &message);
    void ShowQueuedErrors();

    void SetErrorBox(TErrorBox box) { FErrorBox = std::move(box); }

    // The console log.
    void Log(const QString &text) override;

    // The reader's saves of the story, and the pages seen.
    TStorySaves &Saves() { return *FSaves; }

    // Skip, auto-advance and the text history.
    TReadingModes &Reading() { return FReading; }

    // Plays on from where the story stands making the choices of path by itself (each
    // counted from 1; a 0 ends a playthrough, which then starts again with its globals), in
    // story time, then pauses before the first line the last choice leads to. Fails when the
    // story offers no such choice, or ends or loops before the path does.
    void PlayPath(const QList<int> &path);

    // The frame: the screen's size, the frame composed into an image or onto the window's
    // painter, and the mapping of the window's points to the virtual screen.
    TFrameComposer &Composer() { return *FComposer; }

Q_SIGNALS:
    void LogLine(const QString &text);
    // The frame changed inside area (device pixels; empty: everywhere); now: show it at once
    // rather than with the next paint.
    void FrameChanged(bool now, const QRect &area);
    void TitleChanged(const QString &title);
    void ChapterChanged(const QString &text);
    void SectionChanged(const QString &text);
    void ScriptLoaded(const QStringList &lines);
    // OpenScript read the script at path with its includes (ScriptLoaded also tells of a
    // reload and of a load that failed).
    void StoryOpened(const QString &path);
    void StackChanged();
    void CursorChanged(int line);
    void VariablesChanged();
    void CharactersChanged();
    void RunStateChanged(TRunState state);
    void BreakpointsChanged();
    // The story paused before line (from 0); -1: it goes on.
    void PauseChanged(int line);
    // The story asked to end (exit); the owner closes, which calls Close.
    void CloseRequested();

protected:
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    // The runtime's host: the frame, the reading modes and the saves hear of the story, and
    // its notifications become the signals.
    void Invalidate() override;
    void RepaintNow() override;
    void SuspendRepaint() override;
    void ResumeRepaint() override;
    bool RepaintSuspended() const override;
    void CaughtUp() override;
    TFramePacing Pacing() const override;
    void SetPacing(const TFramePacing &pacing) override;
    // The history, the pages seen and the reading modes hear of a page shown.
    void PageShown(const QString &name, const QString &page) override;
    void StoryClosing() override;
    void ScriptOpened() override;
    void OnStoryOpened(const QString &path) override;
    void OnScriptLoaded(const QStringList &lines) override;
    void OnStackChanged() override;
    void OnCursorChanged(int line) override;
    void OnVariablesChanged() override;
    void OnCharactersChanged() override;
    void OnTitleChanged(const QString &title) override;
    void OnChapterChanged(const QString &text) override;
    void OnSectionChanged(const QString &text) override;
    void OnRunStateChanged(TRunState state) override;
    void OnCloseRequested() override;

    // Skip and auto-advance: finish what runs and move on when the time has come.
    void AdvanceByMode();
    // The window's side of a wait.
    bool SkipsWaits() const override;
    void WaitTurn() override;
    void WaitOver() override;
    // Queues a markup failure met while the text window was drawn.
    void ReportMarkupError();
    // The next frame, animation or fade deadline, whether or not lines can run.
    uint32_t NextFrameDueMs() const override;

    // Created in this order and freed in reverse: the runtime outlives what shows it.
    std::unique_ptr<TStoryRuntime> FRuntime;
    std::unique_ptr<TStoryDebugger> FDebugger;
    std::unique_ptr<TFrameComposer> FComposer;
    std::unique_ptr<TStorySaves> FSaves;
    TReadingModes FReading;
    std::unique_ptr<TEventLoopWaits> FWindowWaits;

    TClock *FClock = nullptr;
    TErrorBox FErrorBox;
    QStringList FPendingErrors;
    // PlayPath plays through endings without closing the window.
    bool FFollowingPath = false;
};

// The story player: it owns the script document, the variables, the command registry, the
// sound player and every layer of the frame, runs the interpreter step and its waits, routes
// clicks, keys and pointer events into the story, and composes the frame into an image. It
// uses no widget: the window shows what it composes and listens to its notifications.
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
#include "CommandContext.h"
#include "CommandHandlers.h"
#include "EventLoopWaits.h"
#include "FileKinds.h"
#include "FrameComposer.h"
#include "GlobalsStore.h"
#include "LineTable.h"
#include "QivEngine.h"
#include "QivVariables.h"
#include "ReadingModes.h"
#include "SoundPlayer.h"
#include "StoryDebugger.h"
#include "StorySaves.h"
#include "StoryScene.h"
#include "StoryState.h"
#include "StoryTimeFiles.h"
#include "StoryWaits.h"

// Shows a failure: (caption, message).
using TErrorBox = std::function<void(const QString &caption, const QString &message)>;

// The command handlers reach the interpreter through TCommandHost only.
class TStoryPlayer : public QObject, private TCommandHost, private TEventLoopWaits::THost
{
    Q_OBJECT

public:
    // One pass executes at most this many lines, so a script that loops without waiting
    // keeps the window alive; the next pass goes on from the cursor.
    static constexpr int MaxLinesPerPass = 100000;
    // Nor does a pass run lines for longer than this: a loop whose lines are slow (each one
    // logging or drawing) still leaves the window its events and frames several times a
    // second.
    static constexpr uint32_t MaxPassMs = 50;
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
    void Step();
    // Closing: the product's globals are saved, a running wait ends and Run returns.
    void Close();

    bool Closing() const { return FClosing; }

    // Reads the script whole before anything changes: one that cannot be read leaves the
    // story playing where it was.
    void OpenScript(const QString &path);
    // Opens a script already read, shared with whoever else holds it: the full reset, then
    // the story from its first line.
    void OpenLoaded(TScript::TPtr script);
    // Starts decoding the pictures the story shows before its first text, from the current
    // line on, so that they are ready when the first pass reaches them.
    void PrefetchPictures();
    // Goes on from the label; fails when the script has none of that name.
    void GotoLabel(const QString &name) override;
    void ResetStory();
    // The story from its first line again, at once, a wait ending: the product and the
    // globals stay, the script is not read again, but its fonts are.
    void Restart();
    // Goes on from the label: an empty name does nothing; any wait ends, everything on screen
    // stays.
    void JumpTo(const QString &label);
    // The Labels page's jump: goes on from the label; the run state stays, so a wait for a
    // click, a menu or a button goes on from there at its next advance.
    void GoOnFromLabel(const QString &label);
    // Goes on from a line of the script (counted from 0), as from a label.
    void JumpToLine(int line);

    // Input. Points are in virtual-screen coordinates (TFrameComposer::ViewportToVirtual).
    void ClickAdvance();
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
    // Logs "TAG file not found: ..." (and the hint), tells the missing-file listener, with
    // the kind of the file when it is known, and fails with it unless missing files are
    // skipped.
    void MissingFile(const QString &tag, const QString &name, const QString &hint,
        std::optional<TFileKind> kind = std::nullopt);
    void MissingFile(const TResourceFile &file) override;

    void SetSkipMissingFiles(bool skip) { FSkipMissingFiles = skip; }

    bool SkipMissingFiles() const { return FSkipMissingFiles; }

    // The story's whole state, and the story put back to one. A state given back while a
    // timed wait runs ends the wait and takes its place when the pass is over; a timed wait
    // in the state goes on for the time it had left.
    TStoryState TakeState() const;
    void RestoreState(const TStoryState &state);

    // The reader's saves of the story, and the pages seen.
    TStorySaves &Saves() { return *FSaves; }

    // Skip, auto-advance and the text history.
    TReadingModes &Reading() { return FReading; }

    // What the window, the tool pages and the tests read.
    TRunState RunState() const { return FRunState; }

    bool ScriptEnded() const { return FScriptEnded; }

    bool InTextBlock() const { return FInTextBlock; }

    // How often each line of the script was played since it was opened or reloaded.
    const std::vector<uint32_t> &LinesRun() const { return FLinesRun; }

    // Lines played since the player was made, and the last one played (-1 before any).
    uint64_t LinesExecuted() const { return FLinesExecuted; }

    int LastLine() const { return FLastLine; }

    // Story time, for the explorer: timed and sound waits end at once and the clock (a
    // manual one) moves on by their length, so nothing waits for the wall clock; sound
    // files are checked, not played. Each file a command names is found, checked and decoded
    // once per run, however often commands name it: files is the record the explorer's
    // players share; without it the player keeps one of its own until story time ends.
    void SetStoryTime(bool on, std::shared_ptr<TStoryTimeFiles> files = nullptr);

    bool StoryTime() const { return FStoryTime; }

    // Asked every few hundred lines of a pass: true ends the pass there, as its time does.
    // The explorer's story time never runs out, so its own limit ends a long pass this way.
    void SetPassInterrupt(std::function<bool()> interrupt)
    {
        FPassInterrupt = std::move(interrupt);
    }

    // Timed and sound waits begun since the player was made.
    uint64_t WaitsBegun() const { return FWaitsBegun; }

    // The choices the story waits for: the open menu's items, or the visible buttons with a
    // label that a choose waits for. Choose takes one as the reader's click would, and
    // fails as the click would (a label that is missing).
    int ChoiceCount() const;
    void Choose(int index);

    // Plays on from where the story stands making the choices of path by itself (each
    // counted from 1; a 0 ends a playthrough, which then starts again with its globals), in
    // story time, then pauses before the first line the last choice leads to. Fails when the
    // story offers no such choice, or ends or loops before the path does.
    void PlayPath(const QList<int> &path);

    // What the story misses: a file, of the kind its command names (unknown only for one
    // reported without its command), or a pose a character line names that its character
    // lacks.
    struct TMissed
    {
        bool File = true;
        std::optional<TFileKind> Kind = std::nullopt;
        QString Text;
    };

    // Hears of everything the story misses, whether or not missing files are skipped.
    void SetMissingListener(std::function<void(const TMissed &missed)> listener)
    {
        FOnMissing = std::move(listener);
    }

    // The explorer detaches the globals from the product folders.
    TGlobalsStore &GlobalsForChange() { return *FGlobals; }

    const TQivParser &Document() const { return *FParser; }

    const TQivVariables &Variables() const { return *FVars; }

    // The debugger's edits of the variables.
    TQivVariables &VariablesForChange() { return *FVars; }

    const TCommandManager &Commands() const { return *FCommands; }

    // The script's lines as the step runs them.
    const TLineTable &LineTable() const { return *FLineTable; }

    const TSoundPlayer &Sound() const { return *FSoundPlayer; }

    const TGlobalsStore &Globals() const { return *FGlobals; }

    // What the story shows: background, character, screen objects, text window, menu,
    // title, chapter and section.
    const TStoryScene &Scene() const { return *FScene; }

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
    void RegisterCommands();
    void SetRunState(TRunState state);

    // Whether the step would execute lines (or go on with a wait it was given) now.
    bool StepCanRun() const
    {
        return !FScriptEnded && (FRunState == rsRunning || FResumeWait) && !FDebugger->Paused();
    }

    void ApplyState(const TStoryState &state);
    // A page of text is shown: the history, the pages seen and the reading modes hear of it.
    void PageShown(const QString &text);
    // Skip and auto-advance: finish what runs and move on when the time has come.
    void AdvanceByMode();
    // Runs the timed or sound wait that a state brought, as the command would have.
    void ResumeWait();

    // Executes the character line at the cursor; false when the step must stop.
    bool CharacterLine(const QString &line);
    void ShowPose(const TCharRef &character, const TCharPose &pose);
    void ResetAll();
    void WaitDelay();
    void WaitForSound();
    // Ends a timed wait or a sound wait at once, as the debugger's jumps and restarts do; a
    // sound waited for keeps playing.
    void EndWait();
    // The buttons that Choose counts, in the order they were placed.
    QList<TScreenButton *> ChoiceButtons() const;
    // Waits while goOn holds (none: for the wait's time), looking again every pollMs.
    void WaitWhile(const std::function<bool()> &goOn, uint32_t pollMs);
    // The window's side of a wait.
    bool SkipsWaits() const override;
    void WaitTurn() override;
    void WaitOver() override;
    void ConfirmMenuSelection();
    void CloseMenu();
    // Queues a markup failure met while the text window was drawn.
    void ReportMarkupError();
    // The next frame, animation or fade deadline, whether or not lines can run.
    uint32_t NextFrameDueMs() const override;
    // Inside a pass the variables' changes are told once, at its end (or before a wait).
    void VariablesTouched();
    void FlushVariablesChanged();
    // Adds the font files of the script's fonts folder.
    void LoadScriptFonts();

    // What the command handlers ask of the interpreter.
    void SetDelay(uint32_t ms) override;
    void SetSoundWait(uint32_t ms, bool cut) override;
    void ButtonClicked(TScreenButton *button) override;
    TRunState RunCommand(const TCmdData &cmd) override;
    void ResetScene() override;
    QString FindFile(const TResourceFile &file) override;
    QImage Picture(const QString &path, bool *damaged) override;
    void PictureLoaded(const QString &path, bool damaged) override;
    void Invalidate() override;
    void RepaintNow() override;
    void SuspendRepaint() override;
    void ResumeRepaint() override;
    bool RepaintSuspended() const override;

    // Created in this order and freed in reverse.
    std::unique_ptr<TQivParser> FParser;
    std::unique_ptr<TStoryDebugger> FDebugger;
    std::unique_ptr<TQivVariables> FVars;
    std::unique_ptr<TGlobalsStore> FGlobals;
    std::unique_ptr<TCommandManager> FCommands;
    std::unique_ptr<TLineTable> FLineTable;
    std::unique_ptr<TSoundPlayer> FSoundPlayer;
    std::unique_ptr<TStoryScene> FScene;
    std::unique_ptr<TFrameComposer> FComposer;
    std::unique_ptr<TCommandContext> FContext;
    std::unique_ptr<TStorySaves> FSaves;
    TReadingModes FReading;
    // Who keeps the story's time: the window's event loop, or story time.
    std::unique_ptr<TEventLoopWaits> FWindowWaits;
    std::unique_ptr<TStoryTimeWaits> FStoryTimeWaits;
    TStoryWaits *FWaits = nullptr;

    // Story state.
    TRunState FRunState = rsRunning;
    bool FScriptEnded = false;
    bool FInTextBlock = false;
    uint32_t FWaitMs = 0;
    // The effect stops when the sound wait ends.
    bool FCutSound = false;
    // The running wait was ended by the debugger rather than by its time or its sound.
    bool FWaitInterrupted = false;
    // Timed waits and sound waits under way (a wait lets events in, which may start none
    // other, but the count keeps that plain).
    int FWaitDepth = 0;
    // A state given back during a wait, for the end of the pass.
    std::optional<TStoryState> FPendingState;
    // The state brought a timed or sound wait that the next step runs.
    bool FResumeWait = false;

    TClock *FClock = nullptr;
    TErrorBox FErrorBox;
    QStringList FPendingErrors;
    bool FSkipMissingFiles = true;
    bool FClosing = false;
    bool FVarsBatch = false;
    bool FVarsDirty = false;
    bool FStoryTime = false;
    // In story time: what this run found of the files its commands name.
    std::shared_ptr<TStoryTimeFiles> FStoryFiles;
    // PlayPath plays through endings without closing the window.
    bool FFollowingPath = false;
    uint64_t FWaitsBegun = 0;
    std::function<void(const TMissed &)> FOnMissing;
    std::function<bool()> FPassInterrupt;
    std::vector<uint32_t> FLinesRun;
    uint64_t FLinesExecuted = 0;
    int FLastLine = -1;
};

// The story running without a window: the document, the variables, the globals, the command
// table and the lines made ready to run, the sound and the scene, the interpreter's step and
// its waits, choices, the story's state, and story time. What it needs of a window it asks
// its host; a runtime with no window (the automatic reader, tests) has a host that does
// nothing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QStringList>

#include "AudioOutput.h"
#include "Clock.h"
#include "CommandContext.h"
#include "CommandHandlers.h"
#include "GlobalsStore.h"
#include "LineTable.h"
#include "QivEngine.h"
#include "QivVariables.h"
#include "SoundPlayer.h"
#include "StoryPause.h"
#include "StoryReport.h"
#include "StoryScene.h"
#include "StoryState.h"
#include "StoryTimeFiles.h"
#include "StoryWaits.h"

class TStoryRuntime : private TCommandHost
{
public:
    // One step executes at most this many lines, so a script that loops without waiting
    // keeps the window alive; the next step goes on from the cursor.
    static constexpr int MaxLinesPerPass = 100000;
    // Nor does a step run lines for longer than this: a loop whose lines are slow (each one
    // logging or drawing) still leaves the window its events and frames several times a
    // second.
    static constexpr uint32_t MaxPassMs = 50;

    // What the story asks of the window that shows it, and what it tells it. Every call
    // does nothing unless the window has a use for it.
    class THost
    {
    public:
        virtual ~THost() = default;

        // The console log.
        virtual void Log(const QString &) { }

        // The frame: shown again with the next paint, or at once; while repainting is
        // suspended the last frame stays as it was.
        virtual void Invalidate() { }

        virtual void RepaintNow() { }

        virtual void SuspendRepaint() { FSuspended = true; }

        virtual void ResumeRepaint() { FSuspended = false; }

        virtual bool RepaintSuspended() const { return FSuspended; }

        // A wait in story time is over: what follows the clock takes its time too.
        virtual void CaughtUp() { }

        // The frame's pace, kept with the story's state.
        virtual TFramePacing Pacing() const { return {}; }

        virtual void SetPacing(const TFramePacing &) { }

        // A page of text is shown: name is the speaker shown, page the text trimmed.
        virtual void PageShown(const QString & /*name*/, const QString & /*page*/) { }

        // Another script is about to be opened; then it was read (its fonts not loaded yet);
        // then the story from path stands at its first line.
        virtual void StoryClosing() { }

        virtual void ScriptOpened() { }

        virtual void OnStoryOpened(const QString & /*path*/) { }

        // The script's lines were read (a load, a reload, or a load that failed).
        virtual void OnScriptLoaded(const QStringList &) { }

        virtual void OnStackChanged() { }

        virtual void OnCursorChanged(int /*line*/) { }

        virtual void OnVariablesChanged() { }

        virtual void OnCharactersChanged() { }

        virtual void OnTitleChanged(const QString &) { }

        virtual void OnChapterChanged(const QString &) { }

        virtual void OnSectionChanged(const QString &) { }

        virtual void OnRunStateChanged(TRunState) { }

        // The story asked to end (exit).
        virtual void OnCloseRequested() { }

    private:
        bool FSuspended = false;
    };

    // What the story has played: how often each line of the script since it was opened or
    // reloaded, the lines since the runtime was made, the last one (-1 before any), and the
    // timed and sound waits begun.
    struct TCounters
    {
        std::vector<uint32_t> LinesRun;
        uint64_t LinesExecuted = 0;
        int LastLine = -1;
        uint64_t WaitsBegun = 0;
    };

    // host: none is a host that does nothing. audio: where sound goes; none opens the sound
    // device (or plays silently without one).
    explicit TStoryRuntime(
        TClock *clock, std::unique_ptr<TAudioOutput> audio = nullptr, THost *host = nullptr);
    ~TStoryRuntime() override;

    // The debugger that may pause the story before a line, and who keeps the time of a wait
    // out of story time; without one, waits pass in story time.
    void Attach(TStoryPause *pause, TStoryWaits *windowWaits);

    // Logs what went wrong while the runtime was made (a missing sound device) and performs
    // the full reset.
    void Start();
    // Executes lines from the cursor until the story waits, ends, or the step's lines or time
    // are used up; a state given back during a wait takes its place after it.
    void Step();
    // Ends a running wait; the step returns at once.
    void Close();

    bool Closing() const { return FClosing; }

    // Reads the script whole before anything changes: one that cannot be read leaves the
    // story playing where it was.
    void OpenScript(const QString &path);
    // Opens a script already read, shared with whoever else holds it: the full reset, then
    // the story from its first line.
    void OpenLoaded(TScript::TPtr script);
    // A reload changed the document's lines: the lines run are counted afresh.
    void LinesReloaded();
    // Starts decoding the pictures the story shows before its first text, from the current
    // line on, so that they are ready when the first step reaches them.
    void PrefetchPictures();

    // Goes on from the label; fails when the script has none of that name.
    void GotoLabel(const QString &name) override;
    // The scene, the story's layers, the local variables and the story's information as at
    // the start; the product and the globals stay.
    void ResetStory();
    // Ends a timed wait or a sound wait at once, as the debugger's jumps and restarts do; a
    // sound waited for keeps playing.
    void EndWait();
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

    // The reader's click: finishes the typing, else the story goes on (unless the debugger
    // keeps the click).
    void ClickAdvance();
    // The menu's selected item is taken; a missing label fails and leaves the menu open.
    void ConfirmMenuSelection();
    // The choices the story waits for: the open menu's items, or the visible buttons with a
    // label that a choose waits for. Choose takes one as the reader's click would, and
    // fails as the click would (a label that is missing).
    int ChoiceCount() const;
    void Choose(int index);

    // The story's whole state, and the story put back to one. A state given back while a
    // timed wait runs ends the wait and takes its place when the step is over; a timed wait
    // in the state goes on for the time it had left.
    TStoryState TakeState() const;
    void RestoreState(const TStoryState &state);

    // Story time, for the automatic reader: timed and sound waits end at once and the clock
    // (a manual one) moves on by their length, so nothing waits for the wall clock; sound
    // files are checked, not played. Each file a command names is found, checked and decoded
    // once per run, however often commands name it: files is the record that runtimes share;
    // without it the runtime keeps one of its own until story time ends.
    void SetStoryTime(bool on, std::shared_ptr<TStoryTimeFiles> files = nullptr);

    bool StoryTime() const { return FStoryTime; }

    // Asked every few hundred lines of a step: true ends the step there, as its time does.
    // Story time never runs out, so the reader's own limit ends a long step this way.
    void SetPassInterrupt(std::function<bool()> interrupt)
    {
        FPassInterrupt = std::move(interrupt);
    }

    const TCounters &Counters() const { return FCounters; }

    // Whether the next step would execute lines (or go on with a wait it was given).
    bool LinesToRun() const
    {
        return StepCanRun() && FParser->CurrentLine() < FParser->LineCount();
    }

    TRunState RunState() const { return FRunState; }

    bool ScriptEnded() const { return FScriptEnded; }

    // A missing file fails the command unless missing files are skipped; either way it is
    // logged and reported.
    void SetSkipMissingFiles(bool skip) { FSkipMissingFiles = skip; }

    // Hears of every failure, missing file and missing pose reported; returns the listener
    // it replaces.
    std::function<void(const TStoryReport &)> SetReportListener(
        std::function<void(const TStoryReport &)> listener);
    void Report(const TStoryReport &report);

    // The variables' changes are told to the host only while asked for: they come with
    // nearly every command of a busy loop.
    void SetVariablesListened(bool listened);

    TQivParser &Document() { return *FParser; }

    const TQivParser &Document() const { return *FParser; }

    TQivVariables &Variables() { return *FVars; }

    const TQivVariables &Variables() const { return *FVars; }

    TGlobalsStore &Globals() { return *FGlobals; }

    const TGlobalsStore &Globals() const { return *FGlobals; }

    TCommandManager &Commands() { return *FCommands; }

    // The script's lines as the step runs them.
    const TLineTable &LineTable() const { return *FLineTable; }

    TSoundPlayer &Sound() { return *FSoundPlayer; }

    const TSoundPlayer &Sound() const { return *FSoundPlayer; }

    // What the story shows: background, character, screen objects, text window, menu,
    // title, chapter and section.
    TStoryScene &Scene() { return *FScene; }

    const TStoryScene &Scene() const { return *FScene; }

private:
    void RegisterCommands();
    void SetRunState(TRunState state);
    void RunLines();

    bool Paused() const { return FPause && FPause->Paused(); }

    bool KeepClick() { return FPause && FPause->KeepClick(FRunState); }

    // Whether the step would execute lines (or go on with a wait it was given) now.
    bool StepCanRun() const
    {
        return !FScriptEnded && (FRunState == rsRunning || FResumeWait) && !Paused();
    }

    void ApplyState(const TStoryState &state);
    void PageShown(const QString &text);
    // Runs the timed or sound wait that a state brought, as the command would have.
    void ResumeWait();
    // Executes the character line at the cursor; false when the step must stop.
    bool CharacterLine(const QString &line);
    void ShowPose(const TCharRef &character, const TCharPose &pose);
    void ResetAll();
    void WaitDelay();
    void WaitForSound();
    // The buttons that Choose counts, in the order they were placed.
    QList<TScreenButton *> ChoiceButtons() const;
    // Waits while goOn holds (none: for the wait's time), looking again every pollMs.
    void WaitWhile(const std::function<bool()> &goOn, uint32_t pollMs);
    void CloseMenu();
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
    void Log(const QString &text) override;
    QString FindFile(const TResourceFile &file) override;
    QImage Picture(const QString &path, bool *damaged) override;
    void PictureLoaded(const QString &path, bool damaged) override;
    void MissingFile(const TResourceFile &file) override;
    void Invalidate() override;
    void RepaintNow() override;
    void SuspendRepaint() override;
    void ResumeRepaint() override;
    bool RepaintSuspended() const override;

    TClock *FClock = nullptr;
    // The host given, or FQuietHost.
    THost FQuietHost;
    THost *FHost = nullptr;
    TStoryPause *FPause = nullptr;

    // Created in this order and freed in reverse.
    std::unique_ptr<TQivParser> FParser;
    std::unique_ptr<TQivVariables> FVars;
    std::unique_ptr<TGlobalsStore> FGlobals;
    std::unique_ptr<TCommandManager> FCommands;
    std::unique_ptr<TLineTable> FLineTable;
    std::unique_ptr<TSoundPlayer> FSoundPlayer;
    std::unique_ptr<TStoryScene> FScene;
    std::unique_ptr<TCommandContext> FContext;
    // Who keeps the story's time: the window, or story time.
    std::unique_ptr<TStoryTimeWaits> FStoryTimeWaits;
    TStoryWaits *FWindowWaits = nullptr;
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
    // A state given back during a wait, for the end of the step.
    std::optional<TStoryState> FPendingState;
    // The state brought a timed or sound wait that the next step runs.
    bool FResumeWait = false;

    bool FSkipMissingFiles = true;
    bool FClosing = false;
    bool FVarsBatch = false;
    bool FVarsDirty = false;
    bool FStoryTime = false;
    // In story time: what this run found of the files its commands name.
    std::shared_ptr<TStoryTimeFiles> FStoryFiles;
    std::function<void(const TStoryReport &)> FOnReport;
    std::function<bool()> FPassInterrupt;
    TCounters FCounters;
};

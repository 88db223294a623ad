// The debugger's hold on the story: breakpoints, the pause before a line, stepping over, into
// and out of calls, the console's words, and reading the script again in place. The pause is
// the debugger's own: the interpreter asks it before each line and keeps its run state.
#pragma once

#include <functional>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "QivEngine.h"
#include "StoryPause.h"

class TStoryDebugger : public TStoryPause
{
public:
    // What the debugger tells the rest of the program.
    struct TListener
    {
        std::function<void(const QString &)> Log;
        std::function<void()> BreakpointsChanged;
        // The story paused before line (from 0); -1: it goes on.
        std::function<void(int)> PauseChanged;
        // The document's lines changed by a reload.
        std::function<void(const QStringList &)> ScriptLoaded;
    };

    // What .help NAME shows (an empty name: the overview); fails on a name it does not know.
    using THelp = std::function<QStringList(const QString &name)>;

    TStoryDebugger(TQivParser &document, TListener listener);

    // Breakpoints, lines counted from 0 in the expanded script.
    void ToggleBreakpoint(int line);
    void SetBreakpoint(int line, bool on);

    bool HasBreakpoint(int line) const { return FBreakpoints.contains(line); }

    // In line order.
    QList<int> Breakpoints() const;
    // "LINE" (from 1 in the expanded script) or "FILE:LINE" (from 1 in that file, FILE as the
    // script names it or its file name): the line from 0. Fails when there is no such line.
    int FindBreakpointLine(const QString &where) const;
    // "line 12 (story.qiv:12)", counted from 1.
    QString DescribeLine(int line) const;

    bool Paused() const override { return FPaused; }

    // Whether the interpreter must ask PauseBefore before each line.
    bool Watching() const override
    {
        return !FBreakpoints.isEmpty() || FStepMode != TStepMode::None || FResumeLine >= 0;
    }

    // Pauses before line when a breakpoint or a step asks to; true when it did. inTextBlock:
    // whether the line is read as a page of a text block.
    bool PauseBefore(int line, bool inTextBlock) override;

    // Going on from a pause. Step: until the next line that does something at this call
    // depth or above, a call being one step; Step Into: until the next such line at any
    // depth; Step Out: until the current call has returned. A breakpoint on the way pauses
    // first. Without a pause, a step pauses at the first line once the story goes on.
    void Continue();
    void StepOver();
    void StepInto();
    void StepOut();
    // Ends a pause and any step (a restart, a load).
    void EndPause() override;
    // A script goes: its breakpoints and any pause go with it.
    void Forget() override;

    // A click that the paused story would lose (state: the run state); true when kept.
    bool KeepClick(TRunState state) override;
    // The click kept while paused, taken once.
    bool TakeKeptClick() override;

    // .break, .breaks, .continue, .step, .stepin, .stepout, .help; fails on any other word.
    void Word(const QString &entry);

    // The reference lives with the author's tools: the program gives the debugger its help.
    void SetHelp(THelp help) { FHelp = std::move(help); }

    // Reads the script again and goes on where the story was: the same label and the same
    // number of lines after it, or the start when the label is gone. Returns of open calls
    // and breakpoints move the same way; everything else of the story stays. A script that
    // cannot be read fails and leaves the story as it was.
    void ReloadScript();

private:
    enum class TStepMode
    {
        None,
        Over,
        Into,
        Out,
    };

    void Resume(TStepMode mode);
    TQivParser &FDoc;
    TListener FListener;
    THelp FHelp;
    QSet<int> FBreakpoints;
    bool FPaused = false;
    TStepMode FStepMode = TStepMode::None;
    // The call depth the step began at.
    int FStepDepth = 0;
    // The line the story goes on from after a pause: it runs without pausing again.
    int FResumeLine = -1;
    bool FKeptClick = false;
};

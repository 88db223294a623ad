// The hold a debugger has on a running story: the runtime asks it before each line whether
// to pause, and whether a click that the paused story would lose is to be kept for later.
// A runtime without a debugger never pauses.
#pragma once

#include "QivEngine.h"

class TStoryPause
{
public:
    virtual ~TStoryPause() = default;

    // Whether the runtime must ask PauseBefore before each line: a line costs no call when
    // nothing could pause it.
    virtual bool Watching() const = 0;
    // Pauses before line when a breakpoint or a step asks to; true when it did. inTextBlock:
    // whether the line is read as a page of a text block.
    virtual bool PauseBefore(int line, bool inTextBlock) = 0;
    virtual bool Paused() const = 0;
    // Ends a pause and any step (a restart, a load).
    virtual void EndPause() = 0;
    // A script goes: its breakpoints and any pause go with it.
    virtual void Forget() = 0;
    // A click that the paused story would lose (state: the run state); true when kept.
    virtual bool KeepClick(TRunState state) = 0;
    // The click kept while paused, taken once.
    virtual bool TakeKeptClick() = 0;
};

// The automatic reader: advances a story runtime in story time the way the explorer and
// --path both read a story, clicking through its pages up to the next choice, the end of a
// playthrough, a loop or a stop. What ends a page, a playthrough and a loop, where a choice
// is offered, and what becomes of a failure met on the way are decided here, once.
#pragma once

#include <cstdint>
#include <functional>

#include <QSet>
#include <QString>

#include "QivEngine.h"
#include "StateDigest.h"

class TStoryRuntime;

enum class TDriveStop
{
    // A menu or a @choose offers choices.
    Choice,
    // The playthrough ended: an @exit, a quit, or the end of the script.
    Ending,
    // A menu or a @choose offers nothing to choose.
    DeadEnd,
    Loop,
    // The hook Stopped asked to stop.
    Stopped,
};

enum class TDriveLoop
{
    // Lines without waiting for the reader, beyond the limit.
    Lines,
    // The same, in a loop that waits for time: the window goes on, the reader never can.
    TimedLines,
    // More pages in a row than MaxPages without a choice or an ending.
    Pages,
    // A page the reader comes back to with nothing changed.
    SamePage,
};

struct TDriveResult
{
    TDriveStop Stop = TDriveStop::Stopped;
    // Expanded line, from 0: the choice's, the exit's, the script's last line at its end, the
    // dead end's, or the loop's first line.
    int Line = -1;
    // An ending by @exit or a quit, rather than at the end of the script.
    bool Exit = false;
    // A choice or a dead end: what waits, rsWaitMenu or rsWaitButton, and what it offers.
    TRunState Wait = rsRunning;
    int Choices = 0;
    TDriveLoop Loop = TDriveLoop::Lines;
};

class TStoryDriver
{
public:
    // Lines a story may play without waiting for the reader before it counts as looping.
    static constexpr int64_t DefaultMaxLines = 1'000'000;
    // Pages in a row without a choice or an ending before it counts as looping.
    static constexpr int MaxPages = 100'000;

    // A failure met on the way is reported on the runtime's channel, on its line, in the
    // words playing shows, and the reader goes on as playing does. stopped is asked at every
    // step; true ends the advance as Stopped.
    TStoryDriver(
        TStoryRuntime &runtime, std::function<bool()> stopped, int64_t maxLines = DefaultMaxLines);

    // Plays on from where the story stands until one of TDriveStop; the runtime is in story
    // time.
    TDriveResult Advance();
    // Takes the choice (from 0) offered on line. A failure goes to Failed; false when the
    // story cannot go on from it, its choice still open.
    bool Choose(int index, int line);

    int64_t MaxLines() const { return FMaxLines; }

private:
    void Fail(int line, const QString &message);

    bool Interrupted() const { return FStopped && FStopped(); }

    // The loop's first line: the lines played a little longer are the loop's, and what the
    // story meets then it met before, so nothing is reported. Stopped when interrupted.
    TDriveResult Locate(bool timed);
    // At a click: the page's text checked, then clicked through, unless it loops.
    bool TurnPage(QSet<TStateDigest> &pages, int &pageCount, TDriveResult &result);

    TStoryRuntime &FRuntime;
    std::function<bool()> FStopped;
    int64_t FMaxLines = DefaultMaxLines;
};

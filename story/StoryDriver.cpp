// The automatic reader's rules: a click wait is clicked through (twice when the first only
// finishes the typing), a menu or a @choose with something to choose is where it stops, and
// lines counted from the last time the story waited for the reader tell a loop.
#include "StoryDriver.h"

#include <exception>
#include <vector>

#include "QivErrors.h"
#include "StoryRuntime.h"
#include "StoryScene.h"
#include "TextMarkup.h"

TStoryDriver::TStoryDriver(TStoryRuntime &runtime, std::function<bool()> stopped, int64_t maxLines)
    : FRuntime(runtime)
    , FStopped(std::move(stopped))
    , FMaxLines(maxLines)
{ }

void TStoryDriver::Fail(int line, const QString &message)
{
    FRuntime.Report(TStoryReport { TFindingKind::Error, std::nullopt, line, message });
}

TDriveResult TStoryDriver::Advance()
{
    TStoryRuntime &p = FRuntime;
    // Out of story time a wait would keep the story where it is.
    Q_ASSERT(p.StoryTime());
    const TQivParser &doc = p.Document();
    uint64_t readerMark = p.Counters().LinesExecuted;
    uint64_t waitsMark = p.Counters().WaitsBegun;
    int64_t errors = 0;
    int pageCount = 0;
    QSet<TStateDigest> pages;
    TDriveResult result;
    for (;;) {
        if (Interrupted()) {
            return result;
        }
        try {
            p.Step();
        } catch (const EQivError &e) {
            Fail(p.Counters().LastLine, e.Message());
            ++errors;
        } catch (const std::exception &e) {
            Fail(p.Counters().LastLine, QString::fromLocal8Bit(e.what()));
            ++errors;
        }
        if (static_cast<int64_t>(p.Counters().LinesExecuted - readerMark) > FMaxLines
            || errors > FMaxLines) {
            return Locate(p.Counters().WaitsBegun != waitsMark);
        }
        const TRunState state = p.RunState();
        if (state == rsQuit) {
            result.Stop = TDriveStop::Ending;
            result.Line = p.Counters().LastLine;
            result.Exit = true;
            return result;
        }
        if (state == rsRunning || state == rsWaitDelay || state == rsWaitSound) {
            if (p.ScriptEnded() || doc.CurrentLine() >= doc.LineCount()) {
                result.Stop = TDriveStop::Ending;
                result.Line = doc.LineCount() - 1;
                return result;
            }
            continue;
        }
        readerMark = p.Counters().LinesExecuted;
        waitsMark = p.Counters().WaitsBegun;
        if (state == rsWaitClick) {
            if (!TurnPage(pages, pageCount, result)) {
                return result;
            }
            continue;
        }
        // A menu or a @choose.
        result.Line = p.Counters().LastLine;
        result.Wait = state;
        result.Choices = p.ChoiceCount();
        result.Stop = result.Choices == 0 ? TDriveStop::DeadEnd : TDriveStop::Choice;
        return result;
    }
}

bool TStoryDriver::TurnPage(QSet<TStateDigest> &pages, int &pageCount, TDriveResult &result)
{
    TStoryRuntime &p = FRuntime;
    // Nothing is drawn in story time: the text is checked as drawing it would.
    try {
        CheckMarkupText(p.Scene().TextBox().FScroller.Text());
    } catch (const EQivError &e) {
        Fail(p.Counters().LastLine, e.Message());
    }
    result.Stop = TDriveStop::Loop;
    result.Line = p.Counters().LastLine;
    if (++pageCount > MaxPages) {
        result.Loop = TDriveLoop::Pages;
        return false;
    }
    const TStateDigest key = StateDigest(p.TakeState(), p.Globals().DetachedSaves());
    if (pages.contains(key)) {
        result.Loop = TDriveLoop::SamePage;
        return false;
    }
    pages.insert(key);
    // The first click finishes the typing when there is any.
    p.ClickAdvance();
    if (p.RunState() == rsWaitClick) {
        p.ClickAdvance();
    }
    return true;
}

TDriveResult TStoryDriver::Locate(bool timed)
{
    TStoryRuntime &p = FRuntime;
    TDriveResult result;
    const std::vector<uint32_t> before = p.Counters().LinesRun;
    const uint64_t start = p.Counters().LinesExecuted;
    // Nothing is reported while the loop is played again.
    auto listener = p.SetReportListener(nullptr);

    struct TListenAgain
    {
        TStoryRuntime &Runtime;
        std::function<void(const TStoryReport &)> &Listener;

        ~TListenAgain() { Runtime.SetReportListener(std::move(Listener)); }
    } again { p, listener };

    while (p.Counters().LinesExecuted - start < 100'000 && p.RunState() == rsRunning
        && !p.ScriptEnded()) {
        if (Interrupted()) {
            return result;
        }
        try {
            p.Step();
        } catch (const std::exception &) {
            // Its failures were reported the first time round.
        }
    }
    const std::vector<uint32_t> &after = p.Counters().LinesRun;
    result.Stop = TDriveStop::Loop;
    result.Loop = timed ? TDriveLoop::TimedLines : TDriveLoop::Lines;
    result.Line = p.Counters().LastLine;
    for (size_t i = 0; i < after.size() && i < before.size(); ++i) {
        if (after[i] != before[i]) {
            result.Line = static_cast<int>(i);
            break;
        }
    }
    return result;
}

bool TStoryDriver::Choose(int index, int line)
{
    try {
        FRuntime.Choose(index);
    } catch (const EQivError &e) {
        Fail(line, e.Message());
        // A menu stays open for another choice.
        return FRuntime.RunState() != rsWaitMenu && FRuntime.RunState() != rsWaitButton;
    }
    return true;
}

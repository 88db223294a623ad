// The automatic reader's rules: a click wait is clicked through (twice when the first only
// finishes the typing), a menu or a @choose with something to choose is where it stops, and
// lines counted from the last time the story waited for the reader tell a loop.
#include "StoryDriver.h"

#include <exception>
#include <vector>

#include "QivErrors.h"
#include "StoryPlayer.h"
#include "StoryScene.h"
#include "TextMarkup.h"

TStoryDriver::TStoryDriver(TStoryPlayer &player, THooks hooks, int64_t maxLines)
    : FPlayer(player)
    , FHooks(std::move(hooks))
    , FMaxLines(maxLines)
{ }

void TStoryDriver::Fail(int line, const QString &message)
{
    if (FHooks.Failed && !FLocating) {
        FHooks.Failed(line, message);
    }
}

TDriveResult TStoryDriver::Advance()
{
    TStoryPlayer &p = FPlayer;
    // Out of story time a wait would keep the story where it is.
    Q_ASSERT(p.StoryTime());
    const TQivParser &doc = p.Document();
    uint64_t readerMark = p.LinesExecuted();
    uint64_t waitsMark = p.WaitsBegun();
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
            Fail(p.LastLine(), e.Message());
            ++errors;
        } catch (const std::exception &e) {
            Fail(p.LastLine(), QString::fromLocal8Bit(e.what()));
            ++errors;
        }
        if (static_cast<int64_t>(p.LinesExecuted() - readerMark) > FMaxLines
            || errors > FMaxLines) {
            return Locate(p.WaitsBegun() != waitsMark);
        }
        const TRunState state = p.RunState();
        if (state == rsQuit) {
            result.Stop = TDriveStop::Ending;
            result.Line = p.LastLine();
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
        readerMark = p.LinesExecuted();
        waitsMark = p.WaitsBegun();
        if (state == rsWaitClick) {
            if (!TurnPage(pages, pageCount, result)) {
                return result;
            }
            continue;
        }
        // A menu or a @choose.
        result.Line = p.LastLine();
        result.Wait = state;
        result.Choices = p.ChoiceCount();
        result.Stop = result.Choices == 0 ? TDriveStop::DeadEnd : TDriveStop::Choice;
        return result;
    }
}

bool TStoryDriver::TurnPage(QSet<TStateDigest> &pages, int &pageCount, TDriveResult &result)
{
    TStoryPlayer &p = FPlayer;
    // Nothing is drawn in story time: the text is checked as drawing it would.
    try {
        CheckMarkupText(p.Scene().TextBox().FScroller.Text());
    } catch (const EQivError &e) {
        Fail(p.LastLine(), e.Message());
    }
    result.Stop = TDriveStop::Loop;
    result.Line = p.LastLine();
    if (++pageCount > MaxPages) {
        result.Loop = TDriveLoop::Pages;
        return false;
    }
    const TStateDigest key = StateDigest(p.TakeState(), p.GlobalsForChange().DetachedSaves());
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
    TStoryPlayer &p = FPlayer;
    TDriveResult result;
    const std::vector<uint32_t> before = p.LinesRun();
    const uint64_t start = p.LinesExecuted();
    FLocating = true;
    while (p.LinesExecuted() - start < 100'000 && p.RunState() == rsRunning && !p.ScriptEnded()) {
        if (Interrupted()) {
            FLocating = false;
            return result;
        }
        try {
            p.Step();
        } catch (const std::exception &) {
            // Its failures were reported the first time round.
        }
    }
    FLocating = false;
    const std::vector<uint32_t> &after = p.LinesRun();
    result.Stop = TDriveStop::Loop;
    result.Loop = timed ? TDriveLoop::TimedLines : TDriveLoop::Lines;
    result.Line = p.LastLine();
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
        FPlayer.Choose(index);
    } catch (const EQivError &e) {
        Fail(line, e.Message());
        // A menu stays open for another choice.
        return FPlayer.RunState() != rsWaitMenu && FPlayer.RunState() != rsWaitButton;
    }
    return true;
}

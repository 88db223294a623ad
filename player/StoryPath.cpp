// Following a path of choices: the story is played in story time making the choices by
// itself, so that the place an explorer finding names is one command away.
#include "QivErrors.h"
#include "StoryPlayer.h"

namespace {

// A path that plays this many lines without a choice is looping.
constexpr uint64_t MaxPathLines = 10'000'000;

} // namespace

void TStoryPlayer::PlayPath(const QList<int> &path)
{
    const bool wasStoryTime = FStoryTime;

    struct TBackInTime
    {
        TStoryPlayer &Player;
        bool StoryTime;

        ~TBackInTime()
        {
            Player.FFollowingPath = false;
            Player.SetStoryTime(StoryTime);
        }
    } back { *this, wasStoryTime };

    SetStoryTime(true);
    FFollowingPath = true;
    EndWait();
    FDebugger->EndPause();

    qsizetype next = 0;
    uint64_t mark = FLinesExecuted;
    const auto where = [&] { return FDebugger->DescribeLine(FLastLine); };
    while (next < path.size()) {
        try {
            Step();
        } catch (const EQivError &e) {
            // Playing shows the failure and goes on, and so does the path.
            ReportError(e.Message());
        }
        if (FLinesExecuted - mark > MaxPathLines) {
            throw EQivError(QStringLiteral("The path runs more than %1 lines without a choice, "
                                           "at %2: it loops.")
                                .arg(MaxPathLines)
                                .arg(where()));
        }
        const bool ended = FRunState == rsQuit
            || (FRunState == rsRunning
                && (FScriptEnded || FParser->CurrentLine() >= FParser->LineCount()));
        if (ended) {
            if (path.at(next) != 0) {
                throw EQivError(QStringLiteral("The story ends at %1, before choice %2 of the "
                                               "path.")
                                    .arg(where())
                                    .arg(next + 1));
            }
            // The next playthrough starts with the globals this one left.
            ++next;
            Restart();
            mark = FLinesExecuted;
            continue;
        }
        if (FRunState == rsWaitClick) {
            ClickAdvance();
            if (FRunState == rsWaitClick) {
                ClickAdvance();
            }
            continue;
        }
        if (FRunState != rsWaitMenu && FRunState != rsWaitButton) {
            continue;
        }
        const int choice = path.at(next);
        const int offered = ChoiceCount();
        if (choice < 1 || choice > offered) {
            throw EQivError(
                QStringLiteral("Choice %1 of the path is %2, but the story offers %3 at %4.")
                    .arg(next + 1)
                    .arg(choice == 0 ? QStringLiteral("the end of a playthrough")
                                     : QString::number(choice))
                    .arg(offered == 1 ? QStringLiteral("1 choice")
                                      : QStringLiteral("%1 choices").arg(offered))
                    .arg(where()));
        }
        Choose(choice - 1);
        ++next;
        mark = FLinesExecuted;
    }
    // The first line the last choice leads to is where the story waits.
    FDebugger->StepInto();
}

// Following a path of choices: the story is played in story time making the choices by
// itself, so that the place an explorer finding names is one command away. It reads the story
// as the explorer does, through the same automatic reader.
#include "QivErrors.h"
#include "StoryDebugger.h"
#include "StoryDriver.h"
#include "StoryPlayer.h"

void TStoryPlayer::PlayPath(const QList<int> &path)
{
    TStoryRuntime &runtime = *FRuntime;
    const bool wasStoryTime = runtime.StoryTime();

    struct TBackInTime
    {
        TStoryPlayer &Player;
        bool StoryTime;

        ~TBackInTime()
        {
            Player.FFollowingPath = false;
            Player.FRuntime->SetStoryTime(StoryTime);
        }
    } back { *this, wasStoryTime };

    runtime.SetStoryTime(true);
    FFollowingPath = true;
    runtime.EndWait();
    FDebugger->EndPause();

    // Playing shows the failure and goes on, and so does the path: the failures the reader
    // reports are shown as the window shows them.
    TStoryDriver driver(runtime, {});
    qsizetype next = 0;
    while (next < path.size()) {
        const TDriveResult at = driver.Advance();
        const QString where = FDebugger->DescribeLine(at.Line);
        switch (at.Stop) {
        case TDriveStop::Loop:
            if (at.Loop == TDriveLoop::Lines || at.Loop == TDriveLoop::TimedLines) {
                throw EQivError(QStringLiteral("The path runs more than %1 lines without "
                                               "waiting for the reader, at %2: it loops.")
                                    .arg(driver.MaxLines())
                                    .arg(where));
            }
            if (at.Loop == TDriveLoop::SamePage) {
                throw EQivError(QStringLiteral("The path comes back to the page at %1 with "
                                               "nothing changed: it loops.")
                                    .arg(where));
            }
            throw EQivError(QStringLiteral("The path shows more than %1 pages without a "
                                           "choice, at %2: it loops.")
                                .arg(TStoryDriver::MaxPages)
                                .arg(where));
        case TDriveStop::Ending:
            if (path.at(next) != 0) {
                throw EQivError(QStringLiteral("The story ends at %1, before choice %2 of the "
                                               "path.")
                                    .arg(where)
                                    .arg(next + 1));
            }
            // The next playthrough starts with the globals this one left.
            ++next;
            runtime.Restart();
            continue;
        case TDriveStop::Choice:
        case TDriveStop::DeadEnd:
            break;
        case TDriveStop::Stopped:
            // Nothing asks a path to stop.
            Q_UNREACHABLE();
        }
        const int choice = path.at(next);
        if (choice < 1 || choice > at.Choices) {
            throw EQivError(
                QStringLiteral("Choice %1 of the path is %2, but the story offers %3 at %4.")
                    .arg(next + 1)
                    .arg(choice == 0 ? QStringLiteral("the end of a playthrough")
                                     : QString::number(choice))
                    .arg(at.Choices == 1 ? QStringLiteral("1 choice")
                                         : QStringLiteral("%1 choices").arg(at.Choices))
                    .arg(where));
        }
        if (!driver.Choose(choice - 1, at.Line)) {
            // The failure is shown; the story waits at its choice.
            return;
        }
        ++next;
    }
    // The first line the last choice leads to is where the story waits.
    FDebugger->StepInto();
}

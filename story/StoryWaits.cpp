#include "StoryWaits.h"

#include "Clock.h"

void TStoryTimeWaits::Wait(const TStoryWait &wait)
{
    FClock.Skip(wait.RemainingMs);
    wait.RemainingMs = 0;
    // The frame takes that time now, so the page after the wait types from its first letter.
    if (FCaughtUp) {
        FCaughtUp();
    }
}

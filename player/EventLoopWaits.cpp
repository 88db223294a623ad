#include "EventLoopWaits.h"

#include <algorithm>

#include "Clock.h"

void TEventLoopWaits::Wait(const TStoryWait &wait)
{
    uint32_t &remaining = wait.RemainingMs;
    uint32_t start = FClock.Ticks();
    // GoOn is asked every PollMs from the start of the wait, whenever frames wake the loop
    // in between, so that how long a wait lasts does not depend on the frames shown.
    const uint32_t pollMs = wait.PollMs;
    uint32_t nextPoll = start + pollMs;
    bool going = !wait.GoOn || wait.GoOn();
    while (remaining != 0 && going) {
        // Skipping waits for no time and no sound.
        if (FHost.SkipsWaits()) {
            remaining = 0;
            break;
        }
        FHost.WaitTurn();
        if (remaining == 0) {
            break;
        }
        // Asleep until the wait ends, something is due, the next look or an event comes.
        const uint32_t toPoll = pollMs == UINT32_MAX ? UINT32_MAX : nextPoll - FClock.Ticks();
        const uint32_t sleep = std::min({ remaining, FHost.NextFrameDueMs(), toPoll });
        FClock.WaitForEvents(std::max<uint32_t>(sleep, 1));
        const uint32_t now = FClock.Ticks();
        const uint32_t elapsed = now - start;
        if (elapsed < remaining) {
            remaining -= elapsed;
            start = now;
        } else {
            remaining = 0;
        }
        if (pollMs != UINT32_MAX && static_cast<int32_t>(now - nextPoll) >= 0) {
            while (static_cast<int32_t>(now - nextPoll) >= 0) {
                nextPoll += pollMs;
            }
            going = !wait.GoOn || wait.GoOn();
        }
    }
    // The frame's clock catches up with the last sleep here, as it does after every other
    // sleep: handed to the next page, the wait would type that page in part at once.
    FHost.WaitOver();
}

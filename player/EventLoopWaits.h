// The window's waits: the wait sleeps in the event loop until its time is up, what it waits
// for is over or something is due, and between sleeps the frame animates, the music fades go
// on and input is handled, so that the window stays alive during a long wait.
#pragma once

#include "StoryWaits.h"

class TEventLoopWaits : public TStoryWaits
{
public:
    // What the window does while a wait lasts.
    class THost
    {
    public:
        virtual ~THost() = default;
        // The reader skips: waits take no time.
        virtual bool SkipsWaits() const = 0;
        // One turn of the window during the wait: fades, the frame, pending events.
        virtual void WaitTurn() = 0;
        // Until the next frame, animation or fade step is due.
        virtual uint32_t NextFrameDueMs() const = 0;
        // After the last sleep: the frame's clock takes the time slept.
        virtual void WaitOver() = 0;
    };

    TEventLoopWaits(TClock &clock, THost &host)
        : FClock(clock)
        , FHost(host)
    { }

    void Wait(const TStoryWait &wait) override;

private:
    TClock &FClock;
    THost &FHost;
};

// The story's timed waits and sound waits are handed to whoever keeps its time: the window
// waits with its event loop, so that frames, fades and input go on; story time, for the
// explorer and --path, lets the time pass at once. The interpreter knows only this interface.
#pragma once

#include <cstdint>
#include <functional>

class TClock;

// One wait of the story.
struct TStoryWait
{
    // Milliseconds left. Whatever ends the wait early (closing, the debugger's jumps, a state
    // given back) sets it to 0 while the wait runs.
    uint32_t &RemainingMs;
    // Whether the wait goes on before its time is up (the effect waited for still plays),
    // asked every PollMs from the start of the wait; UINT32_MAX: never asked.
    std::function<bool()> GoOn;
    uint32_t PollMs = UINT32_MAX;
};

class TStoryWaits
{
public:
    virtual ~TStoryWaits() = default;
    // Returns when the wait's time is up, GoOn said no or the wait was ended.
    virtual void Wait(const TStoryWait &wait) = 0;
};

// Story time: the wait's time passes at once on the clock (a manual one moves on, so that
// glides and fades end with the wait), and caughtUp then lets what follows the clock take
// that time too.
class TStoryTimeWaits : public TStoryWaits
{
public:
    TStoryTimeWaits(TClock &clock, std::function<void()> caughtUp)
        : FClock(clock)
        , FCaughtUp(std::move(caughtUp))
    { }

    void Wait(const TStoryWait &wait) override;

private:
    TClock &FClock;
    std::function<void()> FCaughtUp;
};

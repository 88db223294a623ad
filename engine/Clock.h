// The millisecond tick counter behind one small interface, so that waits, transitions
// and typing can be driven by a clock that a test advances by hand.
#pragma once

#include <cstdint>

class TClock
{
public:
    virtual ~TClock() = default;
    // Milliseconds of a monotonic clock; differences are taken in uint32_t, so wrapping is fine.
    virtual uint32_t Ticks() = 0;
    virtual void Sleep(uint32_t ms) = 0;

    // Sleeps up to ms, and less when the program has events to handle; the caller handles
    // them. A clock without events just sleeps.
    virtual void WaitForEvents(uint32_t ms) { Sleep(ms); }

    // Story time passing without a wait: a clock that can be moved moves on by ms; the
    // system's cannot, and stays.
    virtual void Skip(uint32_t /*ms*/) { }
};

class TSystemClock : public TClock
{
public:
    uint32_t Ticks() override;
    void Sleep(uint32_t ms) override;
    // Wakes for the first event of Qt's event loop, or when ms have passed.
    void WaitForEvents(uint32_t ms) override;
};

// A clock that only moves when told to; sleeping advances it by the time slept.
class TManualClock : public TClock
{
public:
    uint32_t Ticks() override { return FNow; }

    void Sleep(uint32_t ms) override { FNow += ms; }

    void Advance(uint32_t ms) { FNow += ms; }

    void Skip(uint32_t ms) override { FNow += ms; }

    void Set(uint32_t now) { FNow = now; }

private:
    uint32_t FNow = 0;
};

// A tick difference handed to an Update(int) saturates instead of turning negative.
inline int SaturatedElapsed(uint32_t elapsed)
{
    return elapsed > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(elapsed);
}

// Where mixed sound goes: the sound device through SDL, a buffer rendered on demand for
// tests and measurements, or nowhere at real-time pace when no device can be opened.
// Every output pulls interleaved stereo floats from a renderer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QList>

class TClock;

class TAudioRenderer
{
public:
    virtual ~TAudioRenderer() = default;
    // Fills out with frames interleaved stereo frames; called from the output's thread.
    virtual void Render(float *out, int frames) = 0;
    // Whether frames can be rendered now without a streamed sound running dry.
    virtual bool Ready(int frames) const = 0;
};

class TAudioOutput
{
public:
    // Frames per second the output plays at; sounds are converted to it.
    static constexpr int DefaultRate = 44100;
    // Frames asked for at a time by the device: about 12 ms at 44.1 kHz.
    static constexpr int DefaultBlockFrames = 512;

    virtual ~TAudioOutput() = default;

    virtual int Rate() const = 0;
    // Starts pulling from renderer, which must outlive Stop.
    virtual void Start(TAudioRenderer *renderer) = 0;
    // After it returns the renderer is not called again.
    virtual void Stop() = 0;

    // Renders what is due by now, for outputs without a thread of their own.
    virtual void Pump() { }

    // While nothing plays a device may stop asking for sound, so an idle story costs no CPU;
    // it asks again as soon as it is no longer idle.
    virtual void SetIdle(bool /*idle*/) { }
};

// Renders only when pulled; nothing is played. For tests and measurements.
class TOfflineAudioOutput : public TAudioOutput
{
public:
    explicit TOfflineAudioOutput(int rate = DefaultRate, int blockFrames = DefaultBlockFrames);

    int Rate() const override { return FRate; }

    void Start(TAudioRenderer *renderer) override { FRenderer = renderer; }

    void Stop() override { FRenderer = nullptr; }

    // The next frames frames, interleaved stereo, rendered a block at a time as a device
    // would ask for them. Rendering offline waits for streamed music to be decoded ahead.
    std::vector<float> Pull(int frames);

private:
    TAudioRenderer *FRenderer = nullptr;
    int FRate = DefaultRate;
    int FBlockFrames = DefaultBlockFrames;
};

// Plays nothing but renders at the pace of a clock, whenever pumped, so that sounds end
// when they would have ended on a device.
class TClockedAudioOutput : public TAudioOutput
{
public:
    explicit TClockedAudioOutput(TClock *clock, int rate = DefaultRate);

    int Rate() const override { return FRate; }

    void Start(TAudioRenderer *renderer) override;

    void Stop() override { FRenderer = nullptr; }

    void Pump() override;

private:
    TClock *FClock = nullptr;
    TAudioRenderer *FRenderer = nullptr;
    int FRate = DefaultRate;
    uint32_t FLastTicks = 0;
    uint32_t FCarry = 0; // milliseconds times rate not yet rendered, below one frame
    std::vector<float> FScratch;
};

// How long a sound device stays open while nothing sounds (5 s unless set); it opens again
// for the next sound.
void SetDeviceRestMs(int ms);

// The SDL drivers tried in order by OpenAudioOutput: an empty name is the driver SDL
// picks itself (SDL_AUDIODRIVER may name one), then the dummy driver.
QList<QByteArray> DefaultAudioDrivers();

// Opens the sound device with the first of drivers that starts; fellBack tells whether
// the first one failed, and reason (when given) what SDL said of that. When none starts,
// the output is a clocked one that keeps time without sound, so this never fails.
std::unique_ptr<TAudioOutput> OpenAudioOutput(TClock *clock, bool *fellBack,
    const QList<QByteArray> &drivers = DefaultAudioDrivers(), QString *reason = nullptr);

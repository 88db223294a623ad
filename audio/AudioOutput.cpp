#include "AudioOutput.h"

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <thread>

#include "Clock.h"

namespace {

// Offline rendering waits this long at most for music to be decoded ahead; a decoder that
// never catches up leaves a gap in the output instead of a hang.
constexpr int MaxReadyWaitMs = 10000;
// A clocked output that was not pumped for longer than this does not catch up on the rest:
// nothing is heard, and the sounds it times last seconds, not minutes.
constexpr uint32_t MaxCatchUpMs = 60000;
// How long a device stays open while nothing sounds; see SetDeviceRestMs.
std::atomic<int> DeviceRestMs { 5000 };

// Does nothing: ALSA's own report of a missing card.
void IgnoreAlsaError(const char * /*file*/, int /*line*/, const char * /*function*/, int /*err*/,
    const char * /*format*/, ...)
{ }

// Without a sound card ALSA writes a page of its own errors to standard error while SDL
// probes it; what failed is told in the console instead. SDL loads ALSA itself, so its
// handler is set through the same library, which stays loaded for it.
void QuietAlsa()
{
    static const bool quiet = [] {
        void *alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!alsa) {
            return false;
        }
        using TErrorHandler = void (*)(const char *, int, const char *, int, const char *, ...);
        using TSetErrorHandler = int (*)(TErrorHandler);
        const auto set
            = reinterpret_cast<TSetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
        return set && set(&IgnoreAlsaError) == 0;
    }();
    static_cast<void>(quiet);
}

// SDL's audio device: float stereo at DefaultRate, converted by SDL to whatever the
// hardware takes. SDL's audio is one per process; the program has one player.
class TSdlAudioOutput : public TAudioOutput
{
public:
    // Starts SDL audio with the driver (empty: SDL's own choice) and opens the default
    // device; null when either fails.
    // reason: set to SDL's words when null is returned.
    static std::unique_ptr<TSdlAudioOutput> Open(const QByteArray &driver, QString *reason)
    {
        QuietAlsa();
        // SDL would otherwise turn SIGINT and SIGTERM into a quit event that nothing reads,
        // and the program could no longer be ended by a signal.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (!driver.isEmpty()) {
            SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver.constData(), SDL_HINT_OVERRIDE);
        }
        const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!driver.isEmpty()) {
            SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        }
        if (!started) {
            *reason = QString::fromUtf8(SDL_GetError());
            return nullptr;
        }
        std::unique_ptr<TSdlAudioOutput> output(new TSdlAudioOutput);
        if (!output->OpenDevice()) {
            *reason = QString::fromUtf8(SDL_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return nullptr;
        }
        return output;
    }

    ~TSdlAudioOutput() override
    {
        if (FDevice != 0) {
            SDL_CloseAudioDevice(FDevice);
        }
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    int Rate() const override { return DefaultRate; }

    void Start(TAudioRenderer *renderer) override
    {
        FIdle = false;
        if (FDevice == 0) {
            FRenderer = renderer;
            Reopen();
            return;
        }
        // The callback runs under the device lock, so it never sees a half-made change.
        SDL_LockAudioDevice(FDevice);
        FRenderer = renderer;
        SDL_UnlockAudioDevice(FDevice);
        SDL_PauseAudioDevice(FDevice, 0);
    }

    void Stop() override
    {
        if (FDevice == 0) {
            FRenderer = nullptr;
            return;
        }
        SDL_PauseAudioDevice(FDevice, 1);
        SDL_LockAudioDevice(FDevice);
        FRenderer = nullptr;
        SDL_UnlockAudioDevice(FDevice);
    }

    // A paused SDL device still wakes its thread for every block. After a while of silence
    // the device is closed, so an idle story costs nothing, and opened again for the next
    // sound.
    void SetIdle(bool idle) override
    {
        if (!FRenderer) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (idle && !FIdle) {
            FIdle = true;
            FIdleSince = now;
            SDL_PauseAudioDevice(FDevice, 1);
        } else if (idle && FDevice != 0
            && now - FIdleSince >= std::chrono::milliseconds(DeviceRestMs.load())) {
            SDL_CloseAudioDevice(FDevice);
            FDevice = 0;
        } else if (!idle && FIdle) {
            FIdle = false;
            if (FDevice == 0) {
                Reopen();
            } else {
                SDL_PauseAudioDevice(FDevice, 0);
            }
        }
    }

private:
    TSdlAudioOutput() = default;

    bool OpenDevice()
    {
        SDL_AudioSpec want {};
        want.freq = DefaultRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = DefaultBlockFrames;
        want.callback = &TSdlAudioOutput::Callback;
        want.userdata = this;
        SDL_AudioSpec have {};
        // No changes allowed: SDL converts to the hardware's format itself.
        FDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        return FDevice != 0;
    }

    // Opens the device again after a rest and lets it play. When the device is gone
    // meanwhile, the dummy driver takes its place: nothing is heard, but sounds still end
    // on time and the story never waits for ever.
    void Reopen()
    {
        if (!OpenDevice()) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
            const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
            SDL_ResetHint(SDL_HINT_AUDIODRIVER);
            if (!started || !OpenDevice()) {
                return;
            }
        }
        SDL_PauseAudioDevice(FDevice, 0);
    }

    static void SDLCALL Callback(void *user, Uint8 *stream, int bytes)
    {
        auto *self = static_cast<TSdlAudioOutput *>(user);
        const int frames = bytes / int(2 * sizeof(float));
        auto *out = reinterpret_cast<float *>(stream);
        if (self->FRenderer) {
            self->FRenderer->Render(out, frames);
        } else {
            std::fill(out, out + 2 * ptrdiff_t(frames), 0.0f);
        }
    }

    SDL_AudioDeviceID FDevice = 0;
    TAudioRenderer *FRenderer = nullptr;
    bool FIdle = false;
    std::chrono::steady_clock::time_point FIdleSince;
};

} // namespace

TOfflineAudioOutput::TOfflineAudioOutput(int rate, int blockFrames)
    : FRate(rate)
    , FBlockFrames(blockFrames)
{ }

std::vector<float> TOfflineAudioOutput::Pull(int frames)
{
    std::vector<float> out(size_t(std::max(frames, 0)) * 2, 0.0f);
    if (!FRenderer) {
        return out;
    }
    for (int done = 0; done < frames;) {
        const int n = std::min(FBlockFrames, frames - done);
        for (int waited = 0; !FRenderer->Ready(n) && waited < MaxReadyWaitMs; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FRenderer->Render(out.data() + 2 * ptrdiff_t(done), n);
        done += n;
    }
    return out;
}

TClockedAudioOutput::TClockedAudioOutput(TClock *clock, int rate)
    : FClock(clock)
    , FRate(rate)
    , FScratch(size_t(DefaultBlockFrames) * 2)
{ }

void TClockedAudioOutput::Start(TAudioRenderer *renderer)
{
    FRenderer = renderer;
    FLastTicks = FClock->Ticks();
    FCarry = 0;
}

void TClockedAudioOutput::Pump()
{
    if (!FRenderer) {
        return;
    }
    const uint32_t now = FClock->Ticks();
    const uint32_t elapsed = std::min(now - FLastTicks, MaxCatchUpMs);
    FLastTicks = now;
    const uint64_t due = uint64_t(elapsed) * uint64_t(FRate) + FCarry;
    FCarry = uint32_t(due % 1000);
    for (auto left = int64_t(due / 1000); left > 0;) {
        const auto n = int(std::min<int64_t>(left, DefaultBlockFrames));
        FRenderer->Render(FScratch.data(), n);
        left -= n;
    }
}

void SetDeviceRestMs(int ms)
{
    DeviceRestMs.store(ms);
}

QList<QByteArray> DefaultAudioDrivers()
{
    return { QByteArray(), QByteArrayLiteral("dummy") };
}

std::unique_ptr<TAudioOutput> OpenAudioOutput(
    TClock *clock, bool *fellBack, const QList<QByteArray> &drivers, QString *reason)
{
    for (qsizetype i = 0; i < drivers.size(); ++i) {
        QString failed;
        if (auto device = TSdlAudioOutput::Open(drivers.at(i), &failed)) {
            *fellBack = i > 0;
            return device;
        }
        // The first driver's failure is the one that matters: the others stand in for it.
        if (reason && i == 0) {
            *reason = failed;
        }
    }
    *fellBack = true;
    return std::make_unique<TClockedAudioOutput>(clock);
}

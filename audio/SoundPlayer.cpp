/*
 * Turns requests for music, background sound and effects into sounds on the channels of one mixer,
 * which the output renders. While silent, a play request is only checked, and what should play is
 * kept in FSilentState. Otherwise a state waiting in FPending is applied first, the output is
 * pumped so that time already due is rendered with the old settings, and only then does the mixer
 * change. Fades move only when UpdateFades is called, by the clock time passed since FFadeTick.
 * SetState merely stores a state; the next sound call or UpdateFades opens its files.
 */
#include "SoundPlayer.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>

#include <QtGlobal>

#include "AudioMixer.h"
#include "Clock.h"
#include "MusicStream.h"
#include "QivErrors.h"
#include "SoundDecoder.h"

namespace {

// A fade moves 2 volume steps every 8 ms: from full volume to silence in about a second.
constexpr int FadeStepVolume = 2;

// Runs load, turning its failure into the error the author sees.
template <typename TLoad> auto Loaded(const QString &fileName, TLoad load)
{
    const QString text = QStringLiteral("Cannot load \"%1\".").arg(fileName);
    try {
        // The load may return nothing, as in CheckFile: C++ allows returning a void call from a
        // function whose type is deduced.
        return load();
    } catch (const ESoundError &e) {
        throw EQivError(TSoundPlayer::SoundErrorMessage(text, e.Code()));
    } catch (const std::bad_alloc &) {
        throw EQivError(TSoundPlayer::SoundErrorMessage(text, SoundErrors::OutOfMemory));
    }
}

} // namespace

TSoundPlayer::TSoundPlayer(TClock *clock, std::unique_ptr<TAudioOutput> output)
    : FClock(clock)
    , FOutput(std::move(output))
{
    Q_ASSERT(FClock);
    if (!FOutput) {
        bool fellBack = false;
        QString reason;
        FOutput = OpenAudioOutput(FClock, &fellBack, DefaultAudioDrivers(), &reason);
        if (fellBack) {
            FInitError = SoundErrorMessage(
                QStringLiteral("Cannot initialize sound!"), SoundErrors::OutputDevice);
            FInitDetail = QStringLiteral("No sound device: %1. The story plays without sound.")
                              .arg(reason.isEmpty() ? QStringLiteral("no reason given") : reason);
        }
    }
    // The mixer takes its rate from the output, so the output must exist first. Starting the
    // output comes last, because it is handed a plain pointer to the mixer.
    FMixer = std::make_unique<TAudioMixer>(FOutput->Rate());
    FFeeder = std::make_unique<TStreamFeeder>();
    FFadeTick = FClock->Ticks();
    FOutput->Start(FMixer.get());
}

// Members are destroyed in reverse order of declaration, so the mixer goes before the output that
// still points to it. Hence the explicit stop.
TSoundPlayer::~TSoundPlayer()
{
    // Nothing renders from here on, so the mixer and the streams can go in any order.
    FOutput->Stop();
}

QString TSoundPlayer::SoundErrorText(int code)
{
    // The error number is the index, so the order is fixed. The two adjacent literals join into
    // entry 4; a comma between them would shift every later text by one.
    static const char *const texts[] = {
        "No errors",
        "Cannot call this command after FSOUND_Init. Call FSOUND_Close first",
        "This command failed because FSOUND_Init was not called",
        "Error initializing output device",
        // One text, too long for a line.
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
        "Error initializing output device, but more specifically, the output device is already in "
        "use and cannot be reused",
        "Playing the sound failed",
        "Soundcard does not support the features needed for this soundsystem (16bit stereo output)",
        "Error setting cooperative level for hardware",
        "Error creating hardware sound buffer",
        "File not found",
        "Unknown file format",
        "Error loading file",
        "Not enough memory or resources",
        "The version number of this file format is not supported",
        "An invalid parameter was passed to this function",
        "Tried to use an EAX command on a non EAX enabled channel or output",
        "Failed to allocate a new channel",
        "Recording is not supported on this machine",
        "Windows Media Player not installed so cannot play wma or use internet streaming",
        "An error occured trying to open the specified CD device",
    };
    if (code < 0 || code >= int(std::size(texts))) {
        return QStringLiteral("Unknown error");
    }
    return QString::fromLatin1(texts[code]);
}

void TSoundPlayer::CheckFile(const QString &fileName, bool sample)
{
    Loaded(fileName, [&] { CheckSoundFile(fileName, sample); });
}

QString TSoundPlayer::SoundErrorMessage(const QString &text, int code)
{
    // One arg() for all three, so that a "%2" in a file name stays as it is.
    return QStringLiteral("%1 Sound error %2. %3.")
        .arg(text, QString::number(code), SoundErrorText(code));
}

void TSoundPlayer::Pump() const
{
    FOutput->Pump();
}

void TSoundPlayer::PlayMusic(const QString &fileName, bool fade, uint8_t volume)
{
    StartMusic(fileName, fade, volume, 0);
}

// Also stops the music when the name is empty: the old stream is then stopped or faded out and no
// new one takes its place.
void TSoundPlayer::StartMusic(const QString &fileName, bool fade, uint8_t volume, int64_t startMs)
{
    // The check comes before the state changes, so a file that fails leaves the recorded music as
    // it was.
    if (FSilent) {
        if (!fileName.isEmpty()) {
            FSilentCheck(fileName, false);
        }
        FSilentState.Music = fileName;
        FSilentState.MusicVolume = volume;
        return;
    }
    ApplyPending();
    FOutput->SetIdle(false);
    std::shared_ptr<TMusicStream> stream;
    if (!fileName.isEmpty()) {
        // The new stream is opened into a local before the current music is touched. If that
        // throws, the old stream, its channel and FMusicFile are unchanged.
        stream = Loaded(fileName,
            [&] { return std::make_shared<TMusicStream>(fileName, FMixer->Rate(), startMs); });
    }
    FMusicFile = fileName;
    // Pumped after loading, so that the time the load took is rendered with the old music.
    Pump();
    // Must be asked before the streams change below, since they decide the answer.
    const bool wasFading = Fading();
    // A fade-out still running is cut off.
    if (FFadingStream) {
        // This frees the fade channel, which the swap below may hand to the new music.
        StopStream(FFadingStream, FFadeChannel);
    }
    if (FMusicStream) {
        if (fade) {
            // The old music keeps its channel and fades out there; the new one takes the other.
            FFadingStream = std::move(FMusicStream);
            FFadeVolume = FMusicVolume;
            // Example: with the music on 9 and the fade channel 10, the old music fades on 9 and
            // the new one starts on 10.
            std::swap(FMusicChannel, FFadeChannel);
        } else {
            StopStream(FMusicStream, FMusicChannel);
        }
    }
    if (stream) {
        FMusicTargetVolume = volume;
        FMusicVolume = fade ? 1 : volume;
        FMusicStream = stream;
        FFeeder->Add(stream);
        FMixer->Play(FMusicChannel, std::move(stream), FMusicVolume);
    }
    // A new fade counts from now. If one was already running, the tick stays, so that time not yet
    // turned into steps is not lost.
    if (!wasFading) {
        FFadeTick = FClock->Ticks();
    }
}

void TSoundPlayer::SetMusicVolume(uint8_t volume, bool fade)
{
    if (FSilent) {
        FSilentState.MusicVolume = volume;
        return;
    }
    ApplyPending();
    Pump();
    const bool wasFading = Fading();
    FMusicTargetVolume = volume;
    if (!fade) {
        FMusicVolume = volume;
    }
    // With fade this sets the volume the music already has; FadeStep then raises it towards the
    // target.
    FMixer->SetVolume(FMusicChannel, FMusicVolume);
    if (!wasFading) {
        FFadeTick = FClock->Ticks();
    }
}

void TSoundPlayer::PlayBgSound(const QString &fileName, bool once, uint8_t volume)
{
    if (FSilent) {
        if (!fileName.isEmpty()) {
            FSilentCheck(fileName, true);
        }
        FSilentState.BgSound = fileName;
        FSilentState.BgSoundOnce = once;
        FSilentState.BgSoundVolume = volume;
        return;
    }
    ApplyPending();
    FOutput->SetIdle(false);
    Pump();
    if (fileName.isEmpty()) {
        // Stopped even when the last load failed, which leaves an older sound playing.
        FMixer->Stop(TAudioMixer::BgSoundChannel);
        FBgSoundFile.clear();
        return;
    }
    // Decoding comes before any field changes, so a failed load leaves the older sound and its
    // name in place.
    const auto sample
        = Loaded(fileName, [&] { return DecodeSample(fileName, FMixer->Rate(), !once); });
    FBgSoundFile = fileName;
    FBgSoundOnce = once;
    FBgSoundVolume = volume;
    // Decoding a whole file can take a while; what fell due meanwhile is rendered before the sound
    // is replaced.
    Pump();
    FMixer->Play(
        TAudioMixer::BgSoundChannel, std::make_shared<TSampleSource>(sample, !once), volume);
}

void TSoundPlayer::SetBgSoundVolume(uint8_t volume)
{
    if (FSilent) {
        FSilentState.BgSoundVolume = volume;
        return;
    }
    ApplyPending();
    Pump();
    FBgSoundVolume = volume;
    FMixer->SetVolume(TAudioMixer::BgSoundChannel, volume);
}

void TSoundPlayer::PlayEffect(const QString &fileName, uint8_t volume)
{
    StartEffect(fileName, volume, 0);
}

void TSoundPlayer::StartEffect(const QString &fileName, uint8_t volume, double startMs)
{
    // There is nothing to record: a silent effect is over at once, so only its file is checked.
    if (FSilent) {
        FSilentCheck(fileName, true);
        return;
    }
    ApplyPending();
    FOutput->SetIdle(false);
    Pump();
    const auto sample
        = Loaded(fileName, [&] { return DecodeSample(fileName, FMixer->Rate(), false); });
    Pump();
    // Milliseconds become the nearest frame: 500 ms at a rate of 44100 is frame 22050. State
    // converts back without rounding to whole milliseconds, so a saved place returns to the same
    // frame.
    FEffect = std::make_shared<TSampleSource>(
        sample, false, std::llround(startMs * FMixer->Rate() / 1000.0));
    FEffectFile = fileName;
    FEffectVolume = volume;
    FMixer->Play(TAudioMixer::EffectChannel, FEffect, volume);
}

// FEffect stays set after the stop; State asks the mixer whether the effect still plays before it
// reports it.
void TSoundPlayer::StopEffect()
{
    ApplyPending();
    Pump();
    FMixer->Stop(TAudioMixer::EffectChannel);
}

bool TSoundPlayer::IsEffectPlaying() const
{
    if (FSilent) {
        return false;
    }
    // A const method cannot apply the waiting state, so its effect counts as playing until the
    // state is applied, however short the effect is.
    if (FPending) {
        return !FPending->Effect.isEmpty();
    }
    Pump();
    return FMixer->IsPlaying(TAudioMixer::EffectChannel);
}

bool TSoundPlayer::Fading() const
{
    return FFadingStream || (FMusicStream && FMusicVolume < FMusicTargetVolume);
}

void TSoundPlayer::UpdateFades()
{
    ApplyPending();
    Pump();
    const uint32_t now = FClock->Ticks();
    if (!Fading()) {
        // Keeps the tick current while no fade runs, so that idle time never turns into fade
        // steps.
        FFadeTick = now;
        FOutput->SetIdle(!FMixer->IsPlaying(TAudioMixer::BgSoundChannel)
            && !FMixer->IsPlaying(TAudioMixer::EffectChannel) && !FMusicStream);
        return;
    }
    // Only whole steps are taken and the rest is carried over: after 20 ms two steps run, the tick
    // moves 16 ms, and 4 ms stay for the next call. The unsigned difference stays right when the
    // clock wraps around.
    uint32_t steps = (now - FFadeTick) / FadeStepMs;
    FFadeTick += steps * FadeStepMs;
    // Ends early once both fades are done; the steps left over are dropped, since the tick has
    // already moved past them.
    for (; steps > 0 && Fading(); --steps) {
        FadeStep();
    }
}

void TSoundPlayer::FadeStep()
{
    if (FFadingStream) {
        // The fading music is held at volume 1 for one step before it stops.
        if (FFadeVolume <= 1) {
            StopStream(FFadingStream, FFadeChannel);
        } else if (FFadeVolume <= 1 + FadeStepVolume) {
            FFadeVolume = 1;
            FMixer->SetVolume(FFadeChannel, FFadeVolume);
        } else {
            FFadeVolume -= FadeStepVolume;
            FMixer->SetVolume(FFadeChannel, FFadeVolume);
        }
    }
    // Not an else: in a cross-fade one step lowers the old music and raises the new.
    if (FMusicStream && FMusicVolume < FMusicTargetVolume) {
        // The sum is an int, so 254 + 2 gives 256 and is cut to the target instead of wrapping to
        // 0.
        FMusicVolume = uint8_t(std::min(FMusicVolume + FadeStepVolume, int(FMusicTargetVolume)));
        FMixer->SetVolume(FMusicChannel, FMusicVolume);
    }
}

// The stream is passed by reference to the member that holds it, so the reset also ends its part
// in Fading.
void TSoundPlayer::StopStream(std::shared_ptr<TMusicStream> &stream, int channel)
{
    FMixer->Stop(channel);
    FFeeder->Remove(stream.get());
    stream.reset();
}

TSoundState TSoundPlayer::State() const
{
    if (FSilent) {
        return FSilentState;
    }
    if (FPending) {
        // As it would play by now.
        TSoundState state = *FPending;
        // A state given 40 ms ago with its music at 5000 ms is reported at 5040 ms.
        const uint32_t elapsed = FClock->Ticks() - FPendingTick;
        if (!state.Music.isEmpty()) {
            state.MusicMs += elapsed;
        }
        if (!state.Effect.isEmpty()) {
            state.EffectMs += elapsed;
        }
        return state;
    }
    TSoundState state;
    if (FMusicStream) {
        state.Music = FMusicFile;
        // A rise still running ends at its target; a lower target was only recorded.
        state.MusicVolume = std::max(FMusicVolume, FMusicTargetVolume);
        state.MusicMs = FMusicStream->PositionMs();
    }
    // The name outlives a sound played once, so the mixer decides whether it is still part of the
    // state.
    if (!FBgSoundFile.isEmpty() && FMixer->IsPlaying(TAudioMixer::BgSoundChannel)) {
        state.BgSound = FBgSoundFile;
        state.BgSoundOnce = FBgSoundOnce;
        state.BgSoundVolume = FBgSoundVolume;
    }
    if (FEffect && IsEffectPlaying()) {
        state.Effect = FEffectFile;
        state.EffectVolume = FEffectVolume;
        state.EffectMs = double(FEffect->Position()) * 1000.0 / FMixer->Rate();
    }
    return state;
}

void TSoundPlayer::SetSilent(bool silent, TFileCheck check)
{
    // The check is replaced even when the mode stays the same, so a second call can be used to
    // change only the check.
    FSilentCheck = check ? std::move(check) : TFileCheck(&CheckFile);
    if (silent == FSilent) {
        return;
    }
    if (silent) {
        // Taken before FSilent is set, because from then on State returns FSilentState itself. A
        // waiting state is included, with its elapsed time, and can then be dropped.
        FSilentState = State();
        FPending.reset();
        FSilent = true;
        if (FMusicStream) {
            StopStream(FMusicStream, FMusicChannel);
        }
        if (FFadingStream) {
            StopStream(FFadingStream, FFadeChannel);
        }
        FMixer->Stop(TAudioMixer::BgSoundChannel);
        FMixer->Stop(TAudioMixer::EffectChannel);
        FMusicFile.clear();
        FBgSoundFile.clear();
        return;
    }
    // Cleared first, or SetState would only store the state again instead of making it wait to be
    // played.
    FSilent = false;
    SetState(FSilentState);
}

void TSoundPlayer::SetState(const TSoundState &state)
{
    if (FSilent) {
        FSilentState = state;
        return;
    }
    FPending = state;
    FPendingTick = FClock->Ticks();
}

void TSoundPlayer::ApplyPending()
{
    if (!FPending) {
        return;
    }
    TSoundState state = std::move(*FPending);
    // Emptied before applying: ApplyState calls methods that call ApplyPending themselves and
    // would otherwise come back here. It also means that a state whose file fails to load is not
    // tried again.
    FPending.reset();
    // The state began to play when it was given.
    const uint32_t elapsed = FClock->Ticks() - FPendingTick;
    state.MusicMs += elapsed;
    state.EffectMs += elapsed;
    ApplyState(state);
}

// Goes in the order music, background sound, effect. An exception from one skips those after it.
void TSoundPlayer::ApplyState(const TSoundState &state)
{
    StopEffect();
    // Music that already plays goes on from where it is; only its volume is taken over, not the
    // place in the state.
    const bool sameMusic = FMusicStream && state.Music == FMusicFile;
    if (sameMusic) {
        SetMusicVolume(state.MusicVolume, false);
    } else if (state.Music.isEmpty()) {
        // An old stream still fading out is also cut off, even with no current music.
        if (FMusicStream || FFadingStream) {
            StartMusic(QString(), false, 0, 0);
        }
    } else {
        StartMusic(state.Music, false, state.MusicVolume, state.MusicMs);
    }
    const bool bgPlays = !FBgSoundFile.isEmpty() && FMixer->IsPlaying(TAudioMixer::BgSoundChannel);
    // The once flag must match too, because the sample is decoded and played differently for
    // looping.
    if (bgPlays && state.BgSound == FBgSoundFile && state.BgSoundOnce == FBgSoundOnce) {
        SetBgSoundVolume(state.BgSoundVolume);
    } else if (!state.BgSound.isEmpty() || bgPlays) {
        PlayBgSound(state.BgSound, state.BgSoundOnce, state.BgSoundVolume);
    }
    if (!state.Effect.isEmpty()) {
        StartEffect(state.Effect, state.EffectVolume, state.EffectMs);
    }
}

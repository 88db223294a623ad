// The sound player: background music streamed with cross-fades, a looping or play-once
// background sound, and one effect channel whose end a script can wait for. Everything is
// called from the main thread; failures raise EQivError with the message the author sees.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include "AudioOutput.h"
#include "StateFields.h"

class TAudioMixer;
class TSampleSource;
class TClock;
class TMusicStream;
class TStreamFeeder;

// What plays: the music (its full path, volume and place), the background sound and the
// effect that still plays, with its place.
struct TSoundState
{
    QString Music;
    uint8_t MusicVolume = 0;
    int64_t MusicMs = 0;
    QString BgSound;
    bool BgSoundOnce = false;
    uint8_t BgSoundVolume = 0;
    // The effect that still plays, and where in it.
    QString Effect;
    uint8_t EffectVolume = 0;
    // Fractions kept: the effect's end is then found on the same frame again.
    double EffectMs = 0;

    // A new field is one line here, with its traits (StateFields.h); TSoundPlayer::State and
    // SetState copy it.
    template <typename S, typename V> static void Fields(S &s, V &v)
    {
        v("music", s.Music, fdMusic);
        v("musicVolume", s.MusicVolume);
        v("musicMs", s.MusicMs);
        v("bgSound", s.BgSound, fdSound);
        v("bgSoundOnce", s.BgSoundOnce);
        v("bgSoundVolume", s.BgSoundVolume);
        v("effect", s.Effect, fdSound);
        v("effectVolume", s.EffectVolume);
        v("effectMs", s.EffectMs);
    }

    friend bool operator==(const TSoundState &, const TSoundState &) = default;
};

class TSoundPlayer
{
public:
    // clock times the fades. Without an output the sound device is opened: SDL's own driver,
    // then the dummy driver, then silence kept at the pace of clock. That never fails;
    // InitError tells what to log.
    explicit TSoundPlayer(TClock *clock, std::unique_ptr<TAudioOutput> output = nullptr);
    ~TSoundPlayer();
    TSoundPlayer(const TSoundPlayer &) = delete;
    TSoundPlayer &operator=(const TSoundPlayer &) = delete;

    // Empty when the sound device opened; otherwise the message to log
    // ("Cannot initialize sound! Sound error 3. ...").
    QString InitError() const { return FInitError; }

    // With InitError: what SDL said failed ("No sound device: ...").
    QString InitDetail() const { return FInitDetail; }

    // Starts looping music from fileName (a full path), replacing the current music: at once,
    // or with fade as a cross-fade in which the new music rises from volume 1 to volume while
    // the old one falls. An empty name only stops the music (fading it out with fade). A file
    // that cannot be loaded raises "Cannot load ..." and the music that played goes on.
    void PlayMusic(const QString &fileName, bool fade, uint8_t volume);
    // Without fade the music changes to volume at once. With fade it rises to a higher volume;
    // a lower one is only recorded as the target.
    void SetMusicVolume(uint8_t volume, bool fade);
    // Starts the background sound, looping or played once, replacing the one before; an empty
    // name stops it.
    void PlayBgSound(const QString &fileName, bool once, uint8_t volume);
    // The volume of the background sound that plays now; the next one brings its own.
    void SetBgSoundVolume(uint8_t volume);
    // Plays an effect once, replacing one that still plays.
    void PlayEffect(const QString &fileName, uint8_t volume);
    void StopEffect();
    bool IsEffectPlaying() const;
    // Advances the music fades by the time passed: 2 volume steps every 8 ms of the clock.
    // May be called at any rate. With nothing left to play, the device rests.
    void UpdateFades();

    // A fade running is taken at its end.
    TSoundState State() const;
    // Plays what the state plays from the next UpdateFades (or sound call) on, as if it had
    // started when it was given: what differs from what plays now starts (music and the
    // effect at their places), what the state does not play stops. A state given back and
    // replaced before then opens no file. Applying it fails as PlayMusic, PlayBgSound and
    // PlayEffect do.
    void SetState(const TSoundState &state);

    // Whether a fade runs (or a state waits to be played), so UpdateFades is due again
    // within one step.
    bool IsFading() const { return Fading() || FPending.has_value(); }

    // How often UpdateFades is due while a fade runs.
    static constexpr uint32_t FadeStepMs = 8;

    // The text of a sound error number, as it appears in messages.
    static QString SoundErrorText(int code);
    // text + " Sound error " + code + ". " + SoundErrorText(code) + "."
    static QString SoundErrorMessage(const QString &text, int code);
    // Fails as playing fileName would, found without decoding it whole; sample: an effect or
    // a background sound, which is decoded whole, rather than music, which is streamed.
    static void CheckFile(const QString &fileName, bool sample);

    // How a silent player checks a file: as CheckFile does, or from what a run found of it.
    using TFileCheck = std::function<void(const QString &fileName, bool sample)>;

    // Silent, the player checks each file as playing it would (with check; CheckFile when
    // none) and keeps what plays, but decodes and plays nothing: an effect ends as it starts.
    // For playing a story in story time, where nothing is heard.
    // Leaving it, what was kept starts to play as a state given back.
    void SetSilent(bool silent, TFileCheck check = nullptr);

private:
    bool Fading() const;
    void FadeStep();
    void StopStream(std::shared_ptr<TMusicStream> &stream, int channel);
    // The output without a device renders what is due before anything changes.
    void Pump() const;

    TClock *FClock = nullptr;
    QString FInitError;
    QString FInitDetail;
    std::unique_ptr<TAudioOutput> FOutput;
    std::unique_ptr<TAudioMixer> FMixer;
    std::unique_ptr<TStreamFeeder> FFeeder;

    void StartMusic(const QString &fileName, bool fade, uint8_t volume, int64_t startMs);
    void StartEffect(const QString &fileName, uint8_t volume, double startMs);
    void ApplyPending();
    void ApplyState(const TSoundState &state);

    std::shared_ptr<TMusicStream> FMusicStream;
    QString FMusicFile;
    QString FBgSoundFile;
    QString FEffectFile;
    uint8_t FEffectVolume = 0;
    std::shared_ptr<TSampleSource> FEffect;
    // A state given back and not played yet, and when it was given.
    std::optional<TSoundState> FPending;
    uint32_t FPendingTick = 0;
    bool FBgSoundOnce = false;
    uint8_t FBgSoundVolume = 0;
    std::shared_ptr<TMusicStream> FFadingStream;
    uint8_t FMusicTargetVolume = 0;
    uint8_t FMusicVolume = 0;
    uint8_t FFadeVolume = 0;
    // The two music channels; they swap when the current music starts fading out.
    int FMusicChannel = 9;
    int FFadeChannel = 10;
    // Clock time up to which fade steps have been applied.
    uint32_t FFadeTick = 0;
    bool FSilent = false;
    TFileCheck FSilentCheck;
    // Silent: what plays.
    TSoundState FSilentState;
};

// The pull mixer: four voices on fixed channels (background sound 0, effect 8, music 9 and
// 10), each playing one sound at a volume of 0..255. The output's thread renders; the main
// thread starts, stops and sets volumes under a lock that is only held for moments.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "AudioOutput.h"
#include "SoundDecoder.h"

// Something a voice plays: stereo frames at the mixer's rate, read on the output's thread,
// where nothing may read a file, allocate or wait.
class TSoundSource
{
public:
    virtual ~TSoundSource() = default;
    // Copies up to frames frames into out. Fewer when the sound has ended, or when a
    // stream's decoder has fallen behind (the voice then goes on next time).
    virtual int Read(float *out, int frames) = 0;
    // Whether the sound has nothing more to give.
    virtual bool Ended() const = 0;
    // Frames that Read can give now.
    virtual int64_t FramesReady() const = 0;
};

// A decoded sample played once or looping.
class TSampleSource : public TSoundSource
{
public:
    // startFrame: where playing starts.
    TSampleSource(std::shared_ptr<const TSampleData> data, bool loop, int64_t startFrame = 0);

    int Read(float *out, int frames) override;

    // The next frame to play; read from any thread.
    int64_t Position() const { return FPlayed.load(std::memory_order_relaxed); }

    bool Ended() const override { return FEnded; }

    int64_t FramesReady() const override { return INT64_MAX; }

private:
    std::shared_ptr<const TSampleData> FData;
    bool FLoop = false;
    int64_t FPosition = 0;
    std::atomic<int64_t> FPlayed = 0;
    bool FEnded = false;
};

class TAudioMixer : public TAudioRenderer
{
public:
    static constexpr int BgSoundChannel = 0;
    static constexpr int EffectChannel = 8;
    static constexpr int MusicChannelA = 9;
    static constexpr int MusicChannelB = 10;

    explicit TAudioMixer(int rate);

    int Rate() const { return FRate; }

    // Replaces what the channel plays; the new sound starts at volume with no ramp.
    void Play(int channel, std::shared_ptr<TSoundSource> source, uint8_t volume);
    void Stop(int channel);
    // Takes effect at once, ramped over a few milliseconds so that the step does not click.
    void SetVolume(int channel, uint8_t volume);
    // False once a play-once sound has been rendered to its end, or after Stop.
    bool IsPlaying(int channel) const;

    void Render(float *out, int frames) override;
    bool Ready(int frames) const override;

private:
    struct TVoice
    {
        std::shared_ptr<TSoundSource> Source;
        bool Playing = false;
        float Gain = 0; // the gain being applied
        float TargetGain = 0; // the gain of the volume last set
    };

    static int VoiceIndex(int channel);
    void MixVoice(TVoice &voice, float *out, int frames);

    int FRate = 0;
    // Largest gain change per frame: a full swing takes 4 ms.
    float FMaxGainStep = 0;
    mutable std::mutex FMutex;
    std::array<TVoice, 4> FVoices;
    std::vector<float> FScratch;
};

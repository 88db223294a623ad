/*
 * Adds the voices' stereo frames into the output's buffer, scaled by a gain per voice. Play, Stop
 * and SetVolume only change a voice's state under FMutex. Render takes the same mutex for the
 * whole mixing pass, and MixVoice then pulls each playing voice's source through the shared
 * scratch buffer. A source reports its end through Ended, which MixVoice turns into Playing =
 * false for IsPlaying to see.
 */
#include "AudioMixer.h"

#include <algorithm>
#include <cmath>

#include <QtGlobal>

namespace {

constexpr int ScratchFrames = 1024;
constexpr float VolumeRampSeconds = 0.004f;

float GainOf(uint8_t volume)
{
    return float(volume) / 255.0f;
}

} // namespace

// data must not be null, as its length bounds startFrame. A start at or past the end leaves a
// play-once sound with nothing to give, while a loop wraps to frame 0.
TSampleSource::TSampleSource(std::shared_ptr<const TSampleData> data, bool loop, int64_t startFrame)
    : FData(std::move(data))
    , FLoop(loop)
    , FPosition(std::clamp<int64_t>(startFrame, 0, FData->Frames()))
    , FPlayed(FPosition)
{ }

int TSampleSource::Read(float *out, int frames)
{
    const int64_t total = FData->Frames();
    int done = 0;
    while (done < frames && !FEnded) {
        if (FPosition >= total) {
            // Without the test for an empty sample, a loop would wrap to 0 forever without copying
            // a frame.
            if (!FLoop || total == 0) {
                FEnded = true;
                break;
            }
            FPosition = 0;
        }
        const auto n = int(std::min<int64_t>(frames - done, total - FPosition));
        const float *from = FData->Samples.data() + 2 * FPosition;
        std::copy(from, from + 2 * ptrdiff_t(n), out + 2 * ptrdiff_t(done));
        FPosition += n;
        done += n;
    }
    FPlayed.store(FPosition, std::memory_order_relaxed);
    // A play-once sound that has given its last frame is over now, not on the next read.
    if (!FLoop && FPosition >= total) {
        FEnded = true;
    }
    return done;
}

// At 44100 frames per second a full swing takes 176.4 frames, so the step is about 0.0057 per
// frame.
TAudioMixer::TAudioMixer(int rate)
    : FRate(rate)
    , FMaxGainStep(1.0f / (float(rate) * VolumeRampSeconds))
    , FScratch(size_t(ScratchFrames) * 2)
{ }

int TAudioMixer::VoiceIndex(int channel)
{
    switch (channel) {
    case BgSoundChannel:
        return 0;
    case EffectChannel:
        return 1;
    case MusicChannelA:
        return 2;
    case MusicChannelB:
        return 3;
    default:
        Q_ASSERT_X(false, "TAudioMixer", "no voice on this channel");
        return 0;
    }
}

void TAudioMixer::Play(int channel, std::shared_ptr<TSoundSource> source, uint8_t volume)
{
    {
        const std::lock_guard lock(FMutex);
        TVoice &voice = FVoices.at(size_t(VoiceIndex(channel)));
        // The replaced sound leaves the lock in source and is released on this thread,
        // never on the output's.
        std::swap(voice.Source, source);
        // A null source silences the channel; Playing therefore implies a Source that can be
        // dereferenced.
        voice.Playing = voice.Source != nullptr;
        voice.Gain = voice.TargetGain = GainOf(volume);
    }
}

void TAudioMixer::Stop(int channel)
{
    // Declared outside the locked block, so the sound is released after the mutex is unlocked.
    std::shared_ptr<TSoundSource> old;
    {
        const std::lock_guard lock(FMutex);
        TVoice &voice = FVoices.at(size_t(VoiceIndex(channel)));
        std::swap(voice.Source, old);
        voice.Playing = false;
    }
}

void TAudioMixer::SetVolume(int channel, uint8_t volume)
{
    const std::lock_guard lock(FMutex);
    FVoices.at(size_t(VoiceIndex(channel))).TargetGain = GainOf(volume);
}

bool TAudioMixer::IsPlaying(int channel) const
{
    const std::lock_guard lock(FMutex);
    return FVoices.at(size_t(VoiceIndex(channel))).Playing;
}

bool TAudioMixer::Ready(int frames) const
{
    const std::lock_guard lock(FMutex);
    return std::all_of(FVoices.begin(), FVoices.end(), [&](const TVoice &voice) {
        // An ended voice counts as ready, since waiting would bring it no more frames.
        return !voice.Playing || voice.Source->Ended() || voice.Source->FramesReady() >= frames;
    });
}

void TAudioMixer::Render(float *out, int frames)
{
    std::fill(out, out + 2 * ptrdiff_t(frames), 0.0f);
    {
        const std::lock_guard lock(FMutex);
        for (TVoice &voice : FVoices) {
            if (voice.Playing) {
                MixVoice(voice, out, frames);
            }
        }
    }
    for (ptrdiff_t i = 0; i < 2 * ptrdiff_t(frames); ++i) {
        // Voices are summed unscaled, so two samples of 0.8 and 0.7 give 1.5 and are cut to 1.
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
    }
}

// Needs FMutex held and voice.Source set.
void TAudioMixer::MixVoice(TVoice &voice, float *out, int frames)
{
    for (int done = 0; done < frames;) {
        const int wanted = std::min(frames - done, ScratchFrames);
        const int got = voice.Source->Read(FScratch.data(), wanted);
        const float *src = FScratch.data();
        float *dst = out + 2 * ptrdiff_t(done);
        ptrdiff_t i = 0;
        for (; i < got && voice.Gain != voice.TargetGain; ++i) {
            const float diff = voice.TargetGain - voice.Gain;
            // The last step lands on the target exactly, which lets the loop's comparison of
            // floats end the ramp.
            voice.Gain = std::abs(diff) <= FMaxGainStep
                ? voice.TargetGain
                : voice.Gain + std::copysign(FMaxGainStep, diff);
            dst[2 * i] += src[2 * i] * voice.Gain;
            dst[2 * i + 1] += src[2 * i + 1] * voice.Gain;
        }
        const float gain = voice.Gain;
        for (; i < got; ++i) {
            dst[2 * i] += src[2 * i] * gain;
            dst[2 * i + 1] += src[2 * i + 1] * gain;
        }
        done += got;
        // Checked after mixing, so the final frames are heard. Source stays in the voice until
        // Play or Stop swaps it out.
        if (voice.Source->Ended()) {
            voice.Playing = false;
            return;
        }
        if (got < wanted) {
            // A stream whose decoder fell behind: silence for the rest of this block.
            return;
        }
    }
}

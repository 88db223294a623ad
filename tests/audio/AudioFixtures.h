// Fixtures of the audio tests: tones written with libsndfile, a player whose output is
// rendered on demand under a clock the test moves, and measurements of rendered sound.
#pragma once

#include <cmath>
#include <numbers>
#include <sndfile.h>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTest>

#include "AudioOutput.h"
#include "Clock.h"
#include "SoundPlayer.h"

struct TToneFile
{
    double Freq = 440;
    double Seconds = 0.5;
    int Rate = 44100;
    int Channels = 1;
    double Amplitude = 0.5;
    int Format = 0; // a libsndfile format; 0: from the extension
    int OnlyChannel = -1; // the one channel that holds the sine; -1: every channel
};

inline int SndFormatFor(const QString &path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("ogg")) {
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    }
    if (ext == QLatin1String("mp3")) {
        return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    }
    if (ext == QLatin1String("flac")) {
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    }
    if (ext == QLatin1String("aif")) {
        return SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    }
    // Float samples, so that comparisons with the ideal tone need no room for rounding.
    return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
}

// A sine in every channel (or in one), written in the format the extension names.
inline void WriteTone(const QString &path, const TToneFile &tone)
{
    SF_INFO info {};
    info.samplerate = tone.Rate;
    info.channels = tone.Channels;
    info.format = tone.Format ? tone.Format : SndFormatFor(path);
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    QVERIFY2(file, sf_strerror(nullptr));
    const auto frames = sf_count_t(std::llround(tone.Seconds * tone.Rate));
    std::vector<float> samples(size_t(frames) * size_t(tone.Channels));
    for (sf_count_t i = 0; i < frames; ++i) {
        const auto value = float(
            tone.Amplitude * std::sin(2 * std::numbers::pi * tone.Freq * double(i) / tone.Rate));
        for (int c = 0; c < tone.Channels; ++c) {
            if (tone.OnlyChannel < 0 || tone.OnlyChannel == c) {
                samples[size_t(i) * size_t(tone.Channels) + size_t(c)] = value;
            }
        }
    }
    QCOMPARE(sf_writef_float(file, samples.data(), frames), frames);
    QCOMPARE(sf_close(file), 0);
}

// One channel (0 left, 1 right) of interleaved stereo.
inline std::vector<float> Channel(const std::vector<float> &stereo, int channel)
{
    std::vector<float> samples(stereo.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = stereo[2 * i + size_t(channel)];
    }
    return samples;
}

// A player that plays into a buffer the test pulls, timed by a clock the test advances.
class TOfflinePlayer
{
public:
    explicit TOfflinePlayer(int rate = TAudioOutput::DefaultRate)
    {
        auto output = std::make_unique<TOfflineAudioOutput>(rate);
        FOutput = output.get();
        FPlayer = std::make_unique<TSoundPlayer>(&FClock, std::move(output));
    }

    TSoundPlayer *operator->() { return FPlayer.get(); }

    TSoundPlayer &Player() { return *FPlayer; }

    TManualClock &Clock() { return FClock; }

    // The next frames of output, left channel only.
    std::vector<float> PullLeft(int frames) { return Channel(FOutput->Pull(frames), 0); }

    std::vector<float> Pull(int frames) { return FOutput->Pull(frames); }

private:
    TManualClock FClock;
    TOfflineAudioOutput *FOutput = nullptr;
    std::unique_ptr<TSoundPlayer> FPlayer;
};

// The amplitude of the part of samples at freq (Goertzel); exact for a whole number of
// periods in the window.
inline double ToneAmplitude(const std::vector<float> &samples, double freq, int rate)
{
    const double w = 2 * std::numbers::pi * freq / rate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0;
    double s2 = 0;
    for (const float x : samples) {
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / double(samples.size());
}

// The frequency of a tone from its rising zero crossings.
inline double ZeroCrossingFreq(const std::vector<float> &samples, int rate)
{
    int first = -1;
    int last = -1;
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (first < 0) {
                first = int(i);
            }
            last = int(i);
            ++crossings;
        }
    }
    return crossings > 1 ? double(crossings - 1) * rate / double(last - first) : 0;
}

inline float PeakOf(const std::vector<float> &samples, size_t from = 0, size_t to = SIZE_MAX)
{
    float peak = 0;
    for (size_t i = from; i < std::min(to, samples.size()); ++i) {
        peak = std::max(peak, std::abs(samples[i]));
    }
    return peak;
}

// Sound speed and size: mixing four voices, mixing 5.1 down to stereo, decoding streamed
// music, the memory a long piece of music adds, and the time from PlayEffect to the effect's
// first sample in the output.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <numbers>
#include <sndfile.h>

#include <QFile>
#include <QTemporaryDir>

#include "AudioMixer.h"
#include "ChannelMix.h"
#include "Clock.h"
#include "MusicStream.h"
#include "ProcessStatus.h"
#include "SoundPlayer.h"

namespace {

// Chords of a few partials, so that the encoders have more than a pure tone to work on.
void WriteMusic(const QString &path, int format, int rate, double seconds)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = 2;
    info.format = format;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file) {
        qFatal("cannot write %s: %s", qPrintable(path), sf_strerror(nullptr));
    }
    const double chords[4][3] = { { 261.6, 329.6, 392.0 }, { 220.0, 261.6, 329.6 },
        { 174.6, 220.0, 261.6 }, { 196.0, 246.9, 293.7 } };
    constexpr int Block = 4096;
    std::vector<float> samples(2 * Block);
    const auto frames = int64_t(seconds * rate);
    for (int64_t done = 0; done < frames; done += Block) {
        for (int i = 0; i < Block; ++i) {
            const double t = double(done + i) / rate;
            const double *chord = chords[int64_t(t) % 4];
            double value = 0;
            for (int n = 0; n < 3; ++n) {
                value += 0.2 * std::sin(2 * std::numbers::pi * chord[n] * t);
            }
            samples[2 * size_t(i)] = float(value);
            samples[2 * size_t(i) + 1] = float(value * 0.8);
        }
        sf_writef_float(file, samples.data(), std::min<int64_t>(Block, frames - done));
    }
    sf_close(file);
}

constexpr int Ogg = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
constexpr int Mp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;

// Music files made once for the whole run.
class TMusicFiles
{
public:
    static TMusicFiles &Get()
    {
        static TMusicFiles files;
        return files;
    }

    QString Path(const char *name, int format, int rate, double seconds)
    {
        const QString path = FDir.filePath(QLatin1String(name));
        if (!QFile::exists(path)) {
            WriteMusic(path, format, rate, seconds);
        }
        return path;
    }

private:
    QTemporaryDir FDir;
};

// Four looping voices at 48 kHz, the two music voices in a cross-fade whose volumes change
// every 8 ms, so that the volume ramps run too. One iteration renders one second.
void BM_MixFourVoices(benchmark::State &state)
{
    constexpr int Rate = 48000;
    constexpr int Block = 512;
    TAudioMixer mixer(Rate);
    auto data = std::make_shared<TSampleData>();
    data->Samples.resize(2 * size_t(Rate));
    for (size_t i = 0; i < data->Samples.size(); ++i) {
        data->Samples[i] = float(0.3 * std::sin(double(i) * 0.01));
    }
    mixer.Play(TAudioMixer::BgSoundChannel, std::make_shared<TSampleSource>(data, true), 200);
    mixer.Play(TAudioMixer::EffectChannel, std::make_shared<TSampleSource>(data, true), 255);
    mixer.Play(TAudioMixer::MusicChannelA, std::make_shared<TSampleSource>(data, true), 255);
    mixer.Play(TAudioMixer::MusicChannelB, std::make_shared<TSampleSource>(data, true), 1);
    std::vector<float> out(2 * Block);
    int volume = 0;
    for (auto _ : state) {
        for (int done = 0; done < Rate; done += Block) {
            if (done % (Rate * 8 / 1000) < Block) {
                volume = (volume + 2) % 256;
                mixer.SetVolume(TAudioMixer::MusicChannelA, uint8_t(255 - volume));
                mixer.SetVolume(TAudioMixer::MusicChannelB, uint8_t(volume));
            }
            mixer.Render(out.data(), Block);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetLabel("one iteration = 1 s of sound");
}

BENCHMARK(BM_MixFourVoices)->Unit(benchmark::kMillisecond);

// A 5.1 sound mixed down to stereo by its channels' places, in the blocks a sound file is
// read in; one iteration mixes one second at 48 kHz.
void BM_MixDown51(benchmark::State &state)
{
    constexpr int Rate = 48000;
    constexpr int Channels = 6;
    constexpr int Block = 16384 / Channels;
    const TStereoMixdown mixdown(Channels, {}, TChannelOrder::Wav);
    std::vector<float> in(size_t(Block) * Channels);
    for (size_t i = 0; i < in.size(); ++i) {
        in[i] = float(0.3 * std::sin(double(i) * 0.01));
    }
    std::vector<float> out(2 * size_t(Block));
    for (auto _ : state) {
        for (int done = 0; done < Rate; done += Block) {
            mixdown.Mix(in.data(), out.data(), std::min(Block, Rate - done));
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["cpu_per_sound_s"] = benchmark::Counter(
        1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_MixDown51)->Unit(benchmark::kMicrosecond);

// Decoding music as the feeder does, a ring at a time, into 44.1 kHz stereo; one iteration
// decodes 30 s of music.
void BM_DecodeMusic(benchmark::State &state, const char *name, int format, int rate)
{
    constexpr double Seconds = 30;
    const QString path = TMusicFiles::Get().Path(name, format, rate, Seconds);
    std::vector<float> out(2 * size_t(TMusicStream::RingFrames));
    for (auto _ : state) {
        TMusicStream stream(path, 44100);
        int64_t frames = 0;
        while (frames < int64_t(Seconds * 44100)) {
            stream.Fill();
            frames += stream.Read(out.data(), TMusicStream::RingFrames);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["cpu_per_music_s"] = benchmark::Counter(
        Seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(BM_DecodeMusic, ogg_44k, "music44.ogg", Ogg, 44100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeMusic, mp3_44k, "music44.mp3", Mp3, 44100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeMusic, ogg_48k_resampled, "music48.ogg", Ogg, 48000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeMusic, mp3_22k_resampled, "music22.mp3", Mp3, 22050)
    ->Unit(benchmark::kMillisecond);

// The peak resident memory a 10-minute piece adds while it plays, and while it cross-fades
// into a second one: playing it for 30 s, then fading for 2 s. Run each on its own
// (--benchmark_filter): memory an earlier benchmark freed is reused without showing here.
void BM_MusicMemory(benchmark::State &state, const char *name, int format)
{
    const QString first = TMusicFiles::Get().Path(name, format, 44100, 600);
    const QString second = TMusicFiles::Get().Path("second.ogg", Ogg, 44100, 600);
    for (auto _ : state) {
        TManualClock clock;
        auto output = std::make_unique<TOfflineAudioOutput>();
        TOfflineAudioOutput *offline = output.get();
        TSoundPlayer player(&clock, std::move(output));
        offline->Pull(44100);
        // Linux: the peak counter starts again from what is resident now.
        std::ofstream("/proc/self/clear_refs") << "5";
        const int64_t before = StatusKb("VmRSS:");
        player.PlayMusic(first, false, 255);
        for (int i = 0; i < 30; ++i) {
            offline->Pull(44100);
        }
        player.PlayMusic(second, true, 255);
        for (int i = 0; i < 250; ++i) {
            clock.Advance(8);
            player.UpdateFades();
            offline->Pull(353);
        }
        state.counters["peak_rss_delta_MB"] = double(StatusKb("VmHWM:") - before) / 1024;
    }
}

BENCHMARK_CAPTURE(BM_MusicMemory, ogg_10min, "long.ogg", Ogg)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MusicMemory, mp3_10min, "long.mp3", Mp3)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// From the PlayEffect call to the effect's first sample in the output, with the output
// pulled a device block at a time: the call itself, then the wait for the next block. A
// device asks for a block every 512 frames, so the worst wait is one block (11.6 ms).
void BM_EffectLatency(benchmark::State &state, const char *name, int format, int rate)
{
    const QString path = TMusicFiles::Get().Path(name, format, rate, 0.5);
    TManualClock clock;
    auto output = std::make_unique<TOfflineAudioOutput>();
    TOfflineAudioOutput *offline = output.get();
    TSoundPlayer player(&clock, std::move(output));
    double worst = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        player.PlayEffect(path, 255);
        const double callMs
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count();
        const std::vector<float> block = offline->Pull(TAudioOutput::DefaultBlockFrames);
        size_t first = 0;
        while (first < block.size() && block[first] == 0) {
            ++first;
        }
        const double waitMs = 1000.0 * double(TAudioOutput::DefaultBlockFrames + first / 2)
            / TAudioOutput::DefaultRate;
        state.SetIterationTime((callMs + waitMs) / 1000);
        worst = std::max(worst, callMs + waitMs);
    }
    state.counters["worst_ms"] = worst;
}

BENCHMARK_CAPTURE(
    BM_EffectLatency, wav_44k, "effect44.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EffectLatency, ogg_22k_resampled, "effect22.ogg", Ogg, 22050)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

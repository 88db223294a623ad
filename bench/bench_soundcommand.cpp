// From a script's sound command to the effect's first sample in the device buffer, through
// the story player: the step that runs the command (file lookup, decoding, the mixer), then
// the wait for the device's next block.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <numbers>
#include <sndfile.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "QtBenchmarkMain.h"
#include "StoryPlayer.h"

namespace {

// A short cosine: its very first sample is loud, so that the start is seen at once.
bool WriteBlip(const QString &path, int format, int rate)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file) {
        return false;
    }
    std::vector<float> samples(size_t(rate / 50));
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = float(0.5 * std::cos(2 * std::numbers::pi * 880 * double(i) / rate));
    }
    sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
    return sf_close(file) == 0;
}

void BM_SoundCommandLatency(benchmark::State &state, const char *name, int format, int rate)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("sound")));
    QFile script(dir.filePath(QStringLiteral("story.qiv")));
    if (!WriteBlip(dir.filePath(QStringLiteral("sound/") + QLatin1String(name)), format, rate)
        || !script.open(QIODevice::WriteOnly)) {
        state.SkipWithError("cannot write the story");
        return;
    }
    script.write("#again\n@waitclk\n@sound blip, , 255, nowait\n@goto again\n");
    script.close();

    TManualClock clock;
    auto output = std::make_unique<TOfflineAudioOutput>();
    TOfflineAudioOutput *device = output.get();
    TStoryPlayer player(&clock, std::move(output));
    player.Start();
    player.Runtime().OpenScript(script.fileName());
    player.Runtime().Step();
    double worst = 0;
    for (auto _ : state) {
        // The reader clicks; the next step runs the sound command and waits for a click again.
        player.Runtime().ClickAdvance();
        const auto start = std::chrono::steady_clock::now();
        player.Runtime().Step();
        const double stepMs
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count();
        // The device asked for its last block just before the command: the effect is heard
        // from the next one, as far into it as the mixer placed its first sample.
        const std::vector<float> block = device->Pull(TAudioOutput::DefaultBlockFrames);
        size_t first = 0;
        while (first < block.size() && block[first] == 0) {
            ++first;
        }
        if (first == block.size()) {
            state.SkipWithError("the effect was not heard");
            break;
        }
        // Samples are interleaved stereo: the frame is half the sample's index.
        const size_t firstFrame = first / 2;
        const double waitMs = 1000.0 * double(TAudioOutput::DefaultBlockFrames + firstFrame)
            / TAudioOutput::DefaultRate;
        state.SetIterationTime((stepMs + waitMs) / 1000);
        worst = std::max(worst, stepMs + waitMs);
        // The blip ends before the next command.
        device->Pull(TAudioOutput::DefaultRate / 20);
    }
    state.counters["worst_ms"] = worst;
}

BENCHMARK_CAPTURE(
    BM_SoundCommandLatency, wav_44k, "blip.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(
    BM_SoundCommandLatency, ogg_22k_resampled, "blip.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunQtBenchmarks<QGuiApplication>(argc, argv);
}

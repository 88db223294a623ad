// The interpreter's speed: a counting loop of #loop / @inc i / @if i < N, goto loop, run
// by the story player's step; and the memory that playing a long flat script keeps.
#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "ProcessStatus.h"
#include "QtBenchmarkMain.h"
#include "StoryPlayer.h"

namespace {

void BM_CountingLoop(benchmark::State &state)
{
    const int iterations = static_cast<int>(state.range(0));
    TManualClock clock;
    TStoryPlayer player(&clock);
    player.Start();
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("loop.qiv")));
    if (!file.open(QIODevice::WriteOnly)) {
        state.SkipWithError("cannot write the script");
        return;
    }
    file.write(QStringLiteral("#loop\n@inc i\n@if i < %1, goto loop\n").arg(iterations).toUtf8());
    file.close();
    int64_t commands = 0;
    for (auto _ : state) {
        player.Runtime().OpenScript(file.fileName());
        while (
            player.Runtime().Document().CurrentLine() < player.Runtime().Document().LineCount()) {
            player.Runtime().Step();
        }
        const int32_t reached = player.Runtime().Variables().ValueOf(u"i");
        if (reached != iterations) {
            state.SkipWithError(qPrintable(QStringLiteral("the loop stopped at %1").arg(reached)));
        }
        // Every iteration runs inc, if and (but for the last) goto.
        commands += 3LL * iterations - 1;
    }
    state.SetItemsProcessed(commands);
}

BENCHMARK(BM_CountingLoop)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A script of N lines of ten bytes that each run once (@inc nnnn, a comment now and then;
// ten million lines are a 100 MB script), played to its end: the peak and held resident memory that
// opening and playing it add, the document included. Run it on its own (--benchmark_filter): memory
// an earlier benchmark freed is reused without showing here.
void BM_FlatScriptMemory(benchmark::State &state)
{
    const int lines = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("flat.qiv")));
    if (!file.open(QIODevice::WriteOnly)) {
        state.SkipWithError("cannot write the script");
        return;
    }
    for (int i = 0; i < lines; ++i) {
        file.write(i % 10 == 9 ? "// a note\n" : "@inc nnnn\n");
    }
    file.close();
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";
        const int64_t before = StatusKb("VmRSS:");
        TManualClock clock;
        TStoryPlayer player(&clock);
        player.Start();
        const auto start = std::chrono::steady_clock::now();
        player.Runtime().OpenScript(file.fileName());
        const int64_t opened = StatusKb("VmRSS:");
        const auto loaded = std::chrono::steady_clock::now();
        while (
            player.Runtime().Document().CurrentLine() < player.Runtime().Document().LineCount()) {
            player.Runtime().Step();
        }
        const std::chrono::duration<double> playing = std::chrono::steady_clock::now() - loaded;
        state.counters["open_s"] = std::chrono::duration<double>(loaded - start).count();
        state.counters["played_lines_per_s"] = lines / playing.count();
        if (player.Runtime().Variables().ValueOf(u"nnnn") != lines - lines / 10) {
            state.SkipWithError("the script did not run to its end");
        }
        state.counters["opened_rss_delta_MB"] = double(opened - before) / 1024;
        state.counters["played_rss_delta_MB"] = double(StatusKb("VmRSS:") - before) / 1024;
        state.counters["peak_rss_delta_MB"] = double(StatusKb("VmHWM:") - before) / 1024;
    }
    state.SetItemsProcessed(static_cast<int64_t>(lines) * state.iterations());
}

BENCHMARK(BM_FlatScriptMemory)
    ->Arg(200'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return RunQtBenchmarks<QGuiApplication>(argc, argv);
}

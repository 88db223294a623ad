// The interpreter's speed: a counting loop of #loop / @inc i / @if i < N, goto loop, run
// by the story player's step.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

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
        player.OpenScript(file.fileName());
        while (player.Document().CurrentLine() < player.Document().LineCount()) {
            player.Step();
        }
        const int32_t reached = player.Variables().ValueOf(u"i");
        if (reached != iterations) {
            state.SkipWithError(qPrintable(QStringLiteral("the loop stopped at %1").arg(reached)));
        }
        // Every iteration runs inc, if and (but for the last) goto.
        commands += 3LL * iterations - 1;
    }
    state.SetItemsProcessed(commands);
}

BENCHMARK(BM_CountingLoop)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return RunQtBenchmarks<QGuiApplication>(argc, argv);
}

// The interpreter's speed: a counting loop of #loop / @inc i / @if i < N, goto loop, run
// by the real host's step.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "QivParser_Form_Main.h"
#include "QtBenchmarkMain.h"

namespace {

void BM_CountingLoop(benchmark::State &state)
{
    const int iterations = static_cast<int>(state.range(0));
    TManualClock clock;
    TAppOptions options;
    options.SettingsPath = QStringLiteral("/nonexistent/qivparser.ini");
    TForm_Main form(options, &clock);
    const QStringList script = { QStringLiteral("#loop"), QStringLiteral("@inc i"),
        QStringLiteral("@if i < %1, goto loop").arg(iterations) };
    int64_t commands = 0;
    for (auto _ : state) {
        form.FVars->ClearAll();
        form.FParser->SetLines(script);
        form.FParser->FCurrentLine = 0;
        form.FRunState = rsRunning;
        while (form.FParser->FCurrentLine < form.FParser->LineCount()) {
            form.Step();
        }
        if (form.FVars->ValueOf(u"i") != iterations) {
            state.SkipWithError(qPrintable(
                QStringLiteral("the loop stopped at %1").arg(form.FVars->ValueOf(u"i"))));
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
    return RunQtBenchmarks<QApplication>(argc, argv);
}

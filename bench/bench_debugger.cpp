// The debugger around the story: opening a script of a million lines with the script view
// and the Labels page showing it, and a busy loop with the Vars page visible.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>

#include "QivParser_Form_Main.h"
#include "QtBenchmarkMain.h"
#include "VarsPage.h"

namespace {

QString WriteScript(const QTemporaryDir &dir, const QString &name, const QString &text)
{
    QFile file(dir.filePath(name));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.toUtf8());
    }
    return file.fileName();
}

std::unique_ptr<TForm_Main> DebugWindow(TManualClock &clock)
{
    TAppOptions options;
    options.SettingsPath = QStringLiteral("/nonexistent/qivparser.ini");
    options.Debug = true;
    auto window = std::make_unique<TForm_Main>(options, &clock);
    window->show();
    QCoreApplication::processEvents();
    return window;
}

void BM_OpenMillionLines(benchmark::State &state)
{
    static QTemporaryDir dir;
    QString text;
    for (int i = 0; i < 1000000; ++i) {
        text += i % 10 == 0 ? QStringLiteral("#label%1\n").arg(i)
                            : QStringLiteral("@set v%1, %2\n").arg(i % 7).arg(i);
    }
    const QString path = WriteScript(dir, QStringLiteral("big.qiv"), text);
    TManualClock clock;
    auto window = DebugWindow(clock);
    for (auto _ : state) {
        window->Player().Runtime().OpenScript(path);
        QCoreApplication::processEvents();
    }
}

BENCHMARK(BM_OpenMillionLines)->Unit(benchmark::kMillisecond)->Iterations(3);

// A million rounds of inc, if and goto, with the Vars page shown or hidden.
void BM_LoopWithVarsPage(benchmark::State &state)
{
    static QTemporaryDir dir;
    const QString path = WriteScript(dir, QStringLiteral("loop.qiv"),
        QStringLiteral("#loop\n@inc i\n@if i < 1000000, goto loop\n@waitclk\n"));
    TManualClock clock;
    auto window = DebugWindow(clock);
    if (state.range(0) != 0) {
        window->pnlTools->setCurrentWidget(window->tsVariables);
    }
    for (auto _ : state) {
        window->Player().Runtime().OpenScript(path);
        while (window->Player().Runtime().RunState() == rsRunning) {
            window->Player().RunPass();
        }
    }
    state.SetLabel(state.range(0) != 0 ? "Vars page shown" : "Chars page shown");
}

BENCHMARK(BM_LoopWithVarsPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return RunQtBenchmarks<QApplication>(argc, argv);
}

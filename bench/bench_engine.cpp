// Engine speed: splitting command lines, loading large scripts with includes, and jumping
// to labels in them; the memory that loading a 100 MB script takes.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "DoublingIncludes.h"
#include "ProcessStatus.h"
#include "QivEngine.h"
#include "QivErrors.h"

namespace {

const QStringList TypicalLines = {
    QStringLiteral("@wait 500"),
    QStringLiteral("@bgpic room, 1500"),
    QStringLiteral("@set score, 10"),
    QStringLiteral("@if score > 5, goto good_end"),
    QStringLiteral("@item \"Go left, then up\", left_path"),
    QStringLiteral("@button next, next_btn, 800, 600, 100, 50, $FF00FF"),
    QStringLiteral("@bgtint black, 128, 2000"),
    QStringLiteral("@exit"),
};

void BM_ParseCommand(benchmark::State &state)
{
    TCmdData cmd;
    int64_t lines = 0;
    for (auto _ : state) {
        for (const QString &line : TypicalLines) {
            ParseCommand(line, cmd);
            benchmark::DoNotOptimize(cmd.Params.size());
        }
        lines += TypicalLines.size();
    }
    state.SetItemsProcessed(lines);
}

BENCHMARK(BM_ParseCommand);

// A story of 1,000,000 lines: a main script including 100 files of 10,000 lines each,
// mixing commands, text, labels and comments.
class TLargeStory
{
public:
    static constexpr int Files = 100;
    static constexpr int LinesPerFile = 10000;

    TLargeStory()
    {
        QByteArray main;
        for (int f = 0; f < Files; ++f) {
            QByteArray part;
            part.reserve(LinesPerFile * 24);
            for (int i = 0; i < LinesPerFile; ++i) {
                switch (i % 5) {
                case 0:
                    part
                        += "#label_" + QByteArray::number(f) + "_" + QByteArray::number(i) + "\r\n";
                    break;
                case 1:
                    part += "@set counter, " + QByteArray::number(i) + "\r\n";
                    break;
                case 2:
                    part += "Anna(happy): Line number " + QByteArray::number(i) + "\r\n";
                    break;
                case 3:
                    part += "// comment\r\n";
                    break;
                default:
                    part += "@wait 10\r\n";
                    break;
                }
            }
            const QString name = QStringLiteral("part%1.qiv").arg(f);
            QFile file(FDir.filePath(name));
            if (file.open(QIODevice::WriteOnly)) {
                file.write(part);
            }
            main += "@include " + name.toUtf8() + "\r\n";
        }
        QFile file(Script());
        if (file.open(QIODevice::WriteOnly)) {
            file.write(main);
        }
    }

    QString Script() const { return FDir.filePath(QStringLiteral("story.qiv")); }

private:
    QTemporaryDir FDir;
};

const TLargeStory &LargeStory()
{
    static const TLargeStory story;
    return story;
}

void BM_LoadLargeScript(benchmark::State &state)
{
    const QString script = LargeStory().Script();
    for (auto _ : state) {
        TQivParser doc;
        doc.LoadScript(script);
        benchmark::DoNotOptimize(doc.LineCount());
        if (doc.LineCount() != TLargeStory::Files * TLargeStory::LinesPerFile) {
            state.SkipWithError("wrong line count");
        }
    }
}

BENCHMARK(BM_LoadLargeScript)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_JumpToLabel(benchmark::State &state)
{
    TQivParser doc;
    doc.LoadScript(LargeStory().Script());
    // Labels near the end, written in another case than in the script.
    const QStringList targets = { QStringLiteral("LABEL_99_9995"), QStringLiteral("Label_50_5000"),
        QStringLiteral("label_0_0") };
    int64_t jumps = 0;
    for (auto _ : state) {
        for (const QString &target : targets) {
            doc.SetCursor(doc.FindLabel(target));
            benchmark::DoNotOptimize(doc.CurrentLine());
        }
        jumps += targets.size();
    }
    if (doc.FindLabel(targets.first()) != 99 * TLargeStory::LinesPerFile + 9995) {
        state.SkipWithError("label not found where expected");
    }
    state.SetItemsProcessed(jumps);
}

BENCHMARK(BM_JumpToLabel);

// The peak resident memory that loading one 100 MB script (no includes) adds, with the
// loaded document still held. Run it on its own (--benchmark_filter): memory an earlier
// benchmark freed is reused without showing here.
void BM_LoadHugeScriptMemory(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("huge.qiv"));
    {
        const QByteArray block = "#scene_start\r\n"
                                 "@bg room, 1500\r\n"
                                 "Anna(happy): Good morning! Did you sleep well last night?\r\n"
                                 "@set score, 10\r\n"
                                 "// the choice comes next\r\n"
                                 ":-\r\n"
                                 "The sea was calm and the lamp burned steadily in the window.\r\n"
                                 "-:\r\n";
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the script");
            return;
        }
        for (qint64 written = 0; written < 100LL * 1000 * 1000; written += block.size()) {
            file.write(block);
        }
    }
    for (auto _ : state) {
        // Linux: the peak counter starts again from what is resident now.
        std::ofstream("/proc/self/clear_refs") << "5";
        const int64_t before = StatusKb("VmRSS:");
        TQivParser doc;
        doc.LoadScript(script);
        benchmark::DoNotOptimize(doc.LineCount());
        state.counters["lines"] = doc.LineCount();
        state.counters["peak_rss_delta_MB"] = double(StatusKb("VmHWM:") - before) / 1024;
        state.counters["held_rss_delta_MB"] = double(StatusKb("VmRSS:") - before) / 1024;
    }
}

BENCHMARK(BM_LoadHugeScriptMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// Loading a tree of files that include each other twice over, 28 and 33 levels deep: it
// fails on its bound, and how fast it does is the figure.
void BM_LoadDoublingIncludes(benchmark::State &state)
{
    const TDoublingIncludes tree(static_cast<int>(state.range(0)));
    TQivParser doc;
    for (auto _ : state) {
        try {
            doc.LoadScript(tree.Script());
            state.SkipWithError("the load succeeded");
        } catch (const EQivError &) {
            benchmark::DoNotOptimize(doc.LineCount());
        }
    }
    state.counters["work"] = static_cast<double>(doc.LoadWork());
}

BENCHMARK(BM_LoadDoublingIncludes)->Arg(28)->Arg(33)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

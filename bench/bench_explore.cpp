// The explorer's speed: the example story explored completely; twenty two-way questions
// whose answers add to a score (2^20 paths, a few hundred states); a thousand three-way
// menus without variables. Each reports the states and paths it found. Then its memory: the
// peak it adds per state on thirty menus of ten and on the example story, on a story that
// calls one level deeper at each choice, with a time limit and eight jobs, and with a script
// of a million labels for one job and for fifteen.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "ExploreStories.h"
#include "ProcessStatus.h"
#include "QtBenchmarkMain.h"
#include "StoryExplorer.h"

namespace {

// Both answers to a question meet again at its #q label, and only Yes passes @inc. The paths
// therefore double with each question while the score takes just one more value: after two
// questions there are 4 paths but only the scores 0, 1 and 2.
QByteArray ScoreStory()
{
    QByteArray story;
    for (int i = 0; i < 20; ++i) {
        story += QStringLiteral("Question %1.\n@item Yes, y%1\n@item No, n%1\n@menu\n#y%1\n"
                                "@inc score\n@goto q%1\n#n%1\n#q%1\n")
                     .arg(i)
                     .toUtf8();
    }
    return story + "The end.\n@exit\n";
}

// Answers A and B jump to the shared #q label and C falls through to it. With no variable set,
// nothing but the route tells the three apart once they have met.
QByteArray WideStory()
{
    QByteArray story;
    for (int i = 0; i < 1000; ++i) {
        story += QStringLiteral("@item A, a%1\n@item B, b%1\n@item C, c%1\n@menu\n#a%1\n"
                                "@goto q%1\n#b%1\n@goto q%1\n#c%1\n#q%1\n")
                     .arg(i)
                     .toUtf8();
    }
    return story + "@exit\n";
}

// Sixteen ways into a million labels.
QByteArray MillionLabels()
{
    QByteArray story;
    for (int i = 0; i < 16; ++i) {
        story += QStringLiteral("@item Way %1, l%2\n").arg(i).arg(i * 1000 + 7).toUtf8();
    }
    story += "@menu\n";
    for (int i = 0; i < 1'000'000; ++i) {
        story += "#l" + QByteArray::number(i) + '\n';
    }
    return story + "@exit\n";
}

// Explores as the command line does (the explorer made, loaded, explored and gone) and
// reports the peak memory it added to the resident size, in all and per state.
void ExploreMemory(
    benchmark::State &state, const QString &script, int64_t maxStates, double maxSeconds, int jobs)
{
    TExploreReport report;
    qint64 grownKb = 0;
    for (auto _ : state) {
        malloc_trim(0);
        QFile refs(QStringLiteral("/proc/self/clear_refs"));
        if (!refs.open(QIODevice::WriteOnly) || refs.write("5") != 1 || !refs.flush()) {
            state.SkipWithError("the peak memory cannot be reset (/proc/self/clear_refs)");
            return;
        }
        refs.close();
        const qint64 before = StatusKb("VmRSS:");
        {
            TExploreOptions options;
            options.Script = script;
            options.MaxStates = maxStates;
            options.MaxSeconds = maxSeconds;
            options.Jobs = jobs;
            TStoryExplorer explorer(options);
            explorer.Load();
            report = explorer.Explore();
        }
        grownKb = StatusKb("VmHWM:") - before;
    }
    state.counters["states"] = static_cast<double>(report.States);
    state.counters["peak_MB"] = static_cast<double>(grownKb) / 1024;
    state.counters["bytes_per_state"] = static_cast<double>(grownKb) * 1024
        / static_cast<double>(std::max<int64_t>(1, report.States));
    state.counters["explore_s"] = report.Seconds;
}

void Explore(benchmark::State &state, const QString &script)
{
    // Declared outside the loop because the counters below are read from the last iteration's
    // report.
    TExploreReport report;
    for (auto _ : state) {
        TExploreOptions options;
        options.Script = script;
        options.Jobs = static_cast<int>(state.range(0));
        // A new explorer for each iteration, so that no result is carried over; loading the script
        // is part of the time.
        TStoryExplorer explorer(options);
        explorer.Load();
        report = explorer.Explore();
    }
    state.counters["states"] = static_cast<double>(report.States);
    state.counters["paths"] = static_cast<double>(report.Paths);
    state.counters["findings"] = static_cast<double>(report.Findings.size());
}

QString Written(QTemporaryDir &dir, const QString &name, const QByteArray &story)
{
    QFile file(dir.filePath(name));
    // A short write stops the program too, since a cut-off story would give plausible but wrong
    // figures.
    if (!file.open(QIODevice::WriteOnly) || file.write(story) != story.size()) {
        qFatal("cannot write %s", qPrintable(file.fileName()));
    }
    return file.fileName();
}

void BM_ExampleStory(benchmark::State &state)
{
    Explore(state, QStringLiteral(QIV_SOURCE_DIR "/examples/story/story.qiv"));
}

void BM_TwentyScoredQuestions(benchmark::State &state)
{
    QTemporaryDir dir;
    Explore(state, Written(dir, QStringLiteral("score.qiv"), ScoreStory()));
}

void BM_ThousandMenus(benchmark::State &state)
{
    QTemporaryDir dir;
    Explore(state, Written(dir, QStringLiteral("wide.qiv"), WideStory()));
}

void BM_MenusMemory(benchmark::State &state)
{
    QTemporaryDir dir;
    ExploreMemory(
        state, Written(dir, QStringLiteral("menus.qiv"), MenuStory(30, 10)), state.range(0), 0, 1);
}

void BM_ExampleStoryMemory(benchmark::State &state)
{
    ExploreMemory(state, QStringLiteral(QIV_SOURCE_DIR "/examples/story/story.qiv"), 100'000, 0, 1);
}

void BM_DeeperCalls(benchmark::State &state)
{
    QTemporaryDir dir;
    ExploreMemory(
        state, Written(dir, QStringLiteral("deep.qiv"), DeeperCalls), state.range(0), 0, 1);
}

// A story that does not end within the limit: thirty menus of ten without a state limit.
void BM_TwoSecondsEightJobs(benchmark::State &state)
{
    QTemporaryDir dir;
    ExploreMemory(state, Written(dir, QStringLiteral("menus.qiv"), MenuStory(30, 10)), 0, 2, 8);
}

void BM_MillionLabels(benchmark::State &state)
{
    QTemporaryDir dir;
    ExploreMemory(state, Written(dir, QStringLiteral("labels.qiv"), MillionLabels()), 100'000, 0,
        static_cast<int>(state.range(0)));
}

BENCHMARK(BM_ExampleStory)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TwentyScoredQuestions)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThousandMenus)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
// Each explores once: a figure of memory, and of time as the command line would take it.
BENCHMARK(BM_MenusMemory)
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ExampleStoryMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeeperCalls)
    ->Arg(20'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TwoSecondsEightJobs)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MillionLabels)
    ->Arg(1)
    ->Arg(15)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return RunQtBenchmarks<QGuiApplication>(argc, argv);
}

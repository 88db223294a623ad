// The explorer's speed: the example story explored completely; twenty two-way questions
// whose answers add to a score (2^20 paths, a few hundred states); a thousand three-way
// menus without variables. Each reports the states and paths it found.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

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

// The argument is the number of jobs. Real time is measured because CPU time would by default
// cover the main thread alone.
BENCHMARK(BM_ExampleStory)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TwentyScoredQuestions)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThousandMenus)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return RunQtBenchmarks<QGuiApplication>(argc, argv);
}

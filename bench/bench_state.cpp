// The story's state as one value: taking it and giving it back in memory, for every wait of
// the example story (what exploring a story's paths does millions of times), and writing
// and reading a save slot with its thumbnail.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include "QtBenchmarkMain.h"
#include "StoryPlayer.h"

namespace {

const QString ExampleStory = QStringLiteral(QIV_SOURCE_DIR "/examples/story/story.qiv");

// A player that has played the example story through with clicks, and the state at each of
// its waits.
struct TPlayed
{
    // Outlives the player, which unlocks the product's folder in it when it goes.
    QTemporaryDir Data;
    TManualClock Clock;
    std::unique_ptr<TStoryPlayer> Player;
    QList<TStoryState> States;

    TPlayed()
    {
        qputenv("XDG_DATA_HOME", Data.path().toUtf8());
        Clock.Set(1000);
        Player
            = std::make_unique<TStoryPlayer>(&Clock, std::make_unique<TClockedAudioOutput>(&Clock));
        Player->Start();
        Player->Composer().SetScreenSize(QSize(1024, 768));
        Player->Runtime().OpenScript(ExampleStory);
        for (int i = 0; i < 3000 && !Player->Closing(); ++i) {
            Clock.Advance(16);
            Player->RunPass();
            const TRunState run = Player->Runtime().RunState();
            if (run != rsRunning && run != rsQuit
                && (States.isEmpty()
                    || States.last().Place != Player->Runtime().Document().Place())) {
                States.append(Player->Runtime().TakeState());
            }
            Player->Runtime().ClickAdvance();
            Player->Runtime().ClickAdvance();
        }
        // The player goes on from a state again, as the explorer's would.
        Player->Runtime().OpenScript(ExampleStory);
    }
};

TPlayed &Played()
{
    static TPlayed played;
    return played;
}

void BM_TakeState(benchmark::State &state)
{
    TPlayed &played = Played();
    qsizetype index = 0;
    for (auto _ : state) {
        state.PauseTiming();
        played.Player->Runtime().RestoreState(played.States.at(index));
        index = (index + 1) % played.States.size();
        state.ResumeTiming();
        benchmark::DoNotOptimize(played.Player->Runtime().TakeState());
    }
    state.counters["states"] = double(played.States.size());
}

// Each state after the one before it, round the story: every layer changes as it does
// between the story's waits. The sound a state brings starts with the next pass, which a
// state replaced at once never reaches.
void BM_RestoreState(benchmark::State &state)
{
    TPlayed &played = Played();
    qsizetype index = 0;
    for (auto _ : state) {
        played.Player->Runtime().RestoreState(played.States.at(index));
        index = (index + 1) % played.States.size();
    }
}

// The same state again and again, as when the explorer comes back to a choice to try its
// next branch.
void BM_RestoreSameChoice(benchmark::State &state)
{
    TPlayed &played = Played();
    const TStoryState &choice = played.States.at(played.States.size() / 2);
    for (auto _ : state) {
        played.Player->Runtime().RestoreState(choice);
    }
}

void BM_SaveSlot(benchmark::State &state)
{
    TPlayed &played = Played();
    played.Player->Runtime().RestoreState(played.States.at(played.States.size() / 2));
    const QString path = played.Player->Saves().Store().SlotPath(1);
    for (auto _ : state) {
        played.Player->Saves().SaveTo(path);
    }
}

void BM_LoadSlot(benchmark::State &state)
{
    TPlayed &played = Played();
    played.Player->Runtime().RestoreState(played.States.at(played.States.size() / 2));
    const QString path = played.Player->Saves().Store().SlotPath(1);
    played.Player->Saves().SaveTo(path);
    for (auto _ : state) {
        played.Player->Saves().LoadFrom(path);
    }
}

BENCHMARK(BM_TakeState)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RestoreState)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RestoreSameChoice)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveSlot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSlot)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunQtBenchmarks<QGuiApplication>(argc, argv);
}

// The explorer's branches: workers, each a story runtime with its automatic reader, play
// from a state at a choice to the next choice, an ending or a stop, and what the reader meets
// on the way becomes findings.
#include <random>

#include "AudioOutput.h"
#include "ExploreWalk.h"
#include "QivErrors.h"

namespace {

QList<TQivVariable> GlobalsOf(const QList<TQivVariable> &vars)
{
    QList<TQivVariable> globals = vars;
    globals.removeIf([](const TQivVariable &var) { return !IsGlobalName(var.Name); });
    return globals;
}

} // namespace

// Keeps a finding once per played item: the same kind, line and message met again, as in a loop,
// is dropped. The file is not part of the key.
void TStoryExplorer::TImpl::Find(
    TWorker &w, TFindingKind kind, int line, const QString &message, std::optional<TFileKind> file)
{
    // RunItem sets the sink only while it plays an item, so a report that comes between items is
    // ignored.
    if (!w.Sink) {
        return;
    }
    const QString key = QString::number(static_cast<int>(kind)) + QLatin1Char(':')
        + QString::number(line) + QLatin1Char(':') + message;
    if (!w.SinkKeys.contains(key)) {
        w.SinkKeys.insert(key);
        w.Sink->append(TFound { kind, line, message, file });
    }
}

void TStoryExplorer::TImpl::Ending(TWorker &w, TOutcome &out, int line, bool exit)
{
    TStoryRuntime &p = *w.Runtime;
    TEndHit hit { line, exit, GlobalsOf(p.Variables().Items()), {}, {}, {} };
    // Closing the window saves the product's globals.
    TGlobalsStore &store = p.Globals();
    if (store.HasProduct()) {
        store.Save();
    }
    // Read after the save above, so that the saves in the ending include it.
    hit.ProductCompany = store.ProductCompany();
    hit.Product = store.ProductName();
    hit.Saves = store.DetachedSaves();
    out.Ending = std::move(hit);
}

void TStoryExplorer::TImpl::Advance(TWorker &w, TOutcome &out)
{
    TStoryRuntime &p = *w.Runtime;
    const TDriveResult at = w.Driver->Advance();
    switch (at.Stop) {
    case TDriveStop::Stopped:
        // The only way out that leaves Done false, which marks an item cut short rather than
        // finished.
        return;
    case TDriveStop::Ending:
        Ending(w, out, at.Line, at.Exit);
        break;
    case TDriveStop::Loop:
        Find(w, TFindingKind::EndlessLoop, at.Line, LoopMessage(at.Loop));
        break;
    case TDriveStop::DeadEnd:
        Find(w, TFindingKind::DeadEnd, at.Line,
            at.Wait == rsWaitMenu
                ? QStringLiteral("the menu has no items: the reader cannot go on.")
                : QStringLiteral("the story waits for a button, and no button with a label is "
                                 "shown: the reader cannot go on."));
        break;
    case TDriveStop::Choice:
        out.Choice = true;
        out.State = p.TakeState();
        out.Saves = p.Globals().DetachedSaves();
        // The key covers the saves as well as the state, so equal states with different saved
        // globals stay apart.
        out.Key = StateDigest(out.State, out.Saves);
        out.Count = at.Choices;
        out.Line = at.Line;
        break;
    }
    out.Done = true;
}

QString TStoryExplorer::TImpl::LoopMessage(TDriveLoop loop) const
{
    switch (loop) {
    case TDriveLoop::Lines:
    case TDriveLoop::TimedLines:
        return QStringLiteral("the story runs more than %1 lines without waiting for the reader: "
                              "%2")
            .arg(Options.MaxLines)
            .arg(loop == TDriveLoop::TimedLines
                    ? QStringLiteral("the window goes on, but the reader can never go on.")
                    : QStringLiteral("the window would freeze."));
    case TDriveLoop::Pages:
        return QStringLiteral("the story shows more than %1 pages in a row without a choice or "
                              "an ending.")
            .arg(TStoryDriver::MaxPages);
    case TDriveLoop::SamePage:
        // Leaves the switch for the message after it.
        break;
    }
    return QStringLiteral("the story comes back to this page with nothing changed: the reader "
                          "clicks on for ever, with no choice or ending ahead.");
}

// Plays one item to its next choice, ending or stop. State and saves are both given by the caller,
// so a worker can take any item, whatever it played before. A negative choice means that none is
// made and play simply goes on from the state.
TStoryExplorer::TImpl::TOutcome TStoryExplorer::TImpl::RunItem(
    TWorker &w, const TStoryState &state, const TSavedGlobals &saves, int line, int choice)
{
    TStoryRuntime &p = *w.Runtime;
    TOutcome out;
    w.Sink = &out.Found;
    w.SinkKeys.clear();
    p.RestoreState(state);
    p.Globals().SetDetachedSaves(saves);
    bool goOn = true;
    if (choice >= 0) {
        goOn = w.Driver->Choose(choice, line);
        // When the driver does not go on after the choice, the item is finished without an
        // Advance.
        out.Done = !goOn;
    }
    if (goOn) {
        Advance(w, out);
    }
    // The sink points into the local outcome, so it must not outlive this call.
    w.Sink = nullptr;
    return out;
}

// The runtime, the frame and the report listener keep pointers into the worker. It therefore lives
// on the heap, where its address stays the same when the vector grows.
void TStoryExplorer::TImpl::AddWorker()
{
    auto worker = std::make_unique<TWorker>();
    TWorker *w = worker.get();
    worker->Runtime = std::make_unique<TStoryRuntime>(
        &worker->Clock, std::make_unique<TOfflineAudioOutput>(), &worker->Host);
    TStoryRuntime &p = *worker->Runtime;
    worker->Frame
        = std::make_unique<TFrameComposer>(&worker->Clock, p.Scene(), [](bool, const QRect &) {});
    worker->Host.Frame = worker->Frame.get();
    // One record of the files for every worker: each file is checked once per run.
    p.SetStoryTime(true, Files);
    p.SetSkipMissingFiles(true);
    // Failures, missing files and missing poses become findings; the reader reports nothing
    // while it plays a loop again to find its first line.
    p.SetReportListener([w](const TStoryReport &report) {
        Find(*w, report.Kind, report.Line, WithFullStop(report.Text), report.File);
    });
    p.SetPassInterrupt([this] { return Stopped(); });
    worker->Driver = std::make_unique<TStoryDriver>(
        p, [this] { return Stopped(); }, Options.MaxLines);
    worker->Frame->StartClock();
    p.Start();
    p.Globals().Detach(Options.SavedGlobals);
    p.OpenLoaded(Loaded.Script());
    // Added last, so a worker whose setup throws never gets into the list.
    Workers.push_back(std::move(worker));
}

// Spreads count items over the workers and returns how many were played, which is fewer than count
// after a stop.
qsizetype TStoryExplorer::TImpl::Play(
    qsizetype count, const std::function<void(TWorker &, qsizetype)> &play)
{
    // A few branches are played faster than threads start.
    size_t jobs
        = count < 8 ? 1 : std::min(static_cast<size_t>(Options.Jobs), static_cast<size_t>(count));
    // Workers are made when first needed and kept for later calls.
    while (Workers.size() < jobs && !Stopped()) {
        AddWorker();
    }
    // A stop during the loop above can leave fewer workers than jobs, and each job needs its own.
    jobs = std::min(jobs, Workers.size());
    std::atomic<qsizetype> next { 0 };
    std::atomic<qsizetype> played { 0 };
    Pool.Run(jobs, [&](size_t k) {
        TWorker &w = *Workers[k];
        while (!Stopped()) {
            // The atomic counter gives each index to one thread only. Threads take the next item
            // as they finish, so long branches do not hold up the others.
            const qsizetype i = next++;
            if (i >= count) {
                return;
            }
            play(w, i);
            ++played;
            // True on every 64th tick of a counter that all threads share.
            if ((++MemoryTick & 63) == 0) {
                CheckMemory();
            }
        }
    });
    return played;
}

// Plays random playthroughs from the root's state in batches, and records the findings after each
// batch.
void TStoryExplorer::TImpl::RandomRuns(int root)
{
    const TLive &from = *Nodes[static_cast<size_t>(root)].Live;
    const TStoryState fromState = from.State.State();
    const TChoicePath rootPath = PathOf(root);
    Limited = false;
    // Each playthrough has its own slot, sized before the threads start, so they write without a
    // lock. Recording slot by slot also keeps the order independent of which thread finished
    // first.
    std::vector<QList<std::pair<TFound, TChoicePath>>> found;
    for (int begin = 0; begin < Options.Random; begin += static_cast<int>(Batch)) {
        const int count = std::min(static_cast<int>(Batch), Options.Random - begin);
        found.assign(static_cast<size_t>(count), {});
        Play(count, [&](TWorker &w, qsizetype index) {
            const uint64_t playthrough = static_cast<uint64_t>(begin + index);
            // The seed depends only on the option and the playthrough's number, so a run repeats
            // the same choices whatever the batch or worker. The product wraps around, as unsigned
            // arithmetic allows.
            std::mt19937_64 random(Options.Seed + 0x9E3779B97F4A7C15ull * playthrough);
            TStoryState state = fromState;
            TSavedGlobals saves = from.Saves;
            int line = from.Line;
            TChoicePath path = rootPath;
            int choice = -1;
            for (int steps = 0; steps < 100'000; ++steps) {
                TOutcome out = RunItem(w, state, saves, line, choice);
                for (const TFound &f : std::as_const(out.Found)) {
                    // The path is copied as it stands before the next choice, so it leads to the
                    // branch where the finding was met.
                    found[static_cast<size_t>(index)].append({ f, path });
                }
                if (!out.Choice) {
                    break;
                }
                state = std::move(out.State);
                saves = std::move(out.Saves);
                line = out.Line;
                // The driver counts choices from 0, the path from 1, because 0 divides runs there.
                // With three choices, a random 7 gives choice 1, written as 2.
                choice = static_cast<int>(random() % static_cast<uint64_t>(out.Count));
                path.append(choice + 1);
            }
        });
        for (const auto &list : found) {
            for (const auto &entry : list) {
                // Clang 14 cannot capture a structured binding.
                const TChoicePath &path = entry.second;
                Record(entry.first, [&path] { return path; });
            }
        }
    }
    Limited = true;
    Report.RandomRuns = Options.Random;
    Report.Branches += Options.Random;
}

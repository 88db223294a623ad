// The explorer's course: the script loaded once, the playthroughs one after another, each
// explored level by level within the limits of states, time and memory, then the report.
#include "StoryExplorer.h"

#include "ExploreOutput.h"
#include "ExploreWalk.h"
#include "ProcessMemory.h"

// Turns a script into a report of its playable paths. Load parses the script and takes the start
// state from the first worker's runtime; Explore makes that state a root node and hands the roots
// of each playthrough to ExploreRun, which plays branches in batches, merges their outcomes into
// the next level and returns the endings that seed the next playthrough. The limits meet in one
// atomic stop reason, which Stopped and CheckMemory set and ExploreRun looks at before each batch.
// Totals come last, since they draw on all that was played.
void TStoryExplorer::TImpl::StopFor(TStop why)
{
    // The exchange succeeds only while nothing has stopped the run, so the first reason stays and
    // a later one cannot replace it.
    int none = NotStopped;
    Stop.compare_exchange_strong(none, why);
}

bool TStoryExplorer::TImpl::Stopped()
{
    // With Limited off, even a reason already set is ignored, and the clock is not read.
    if (!Limited) {
        return false;
    }
    if (Stop.load(std::memory_order_relaxed) != NotStopped) {
        return true;
    }
    if (Options.MaxSeconds > 0
        && std::chrono::duration<double>(std::chrono::steady_clock::now() - Began).count()
            >= Options.MaxSeconds) {
        StopFor(OutOfTime);
        return true;
    }
    return false;
}

void TStoryExplorer::TImpl::CheckMemory()
{
    // MaxMemory is in bytes here, as Load shifted it.
    if (Limited && MaxMemory > 0 && ResidentBytes() > MaxMemory) {
        StopFor(OutOfMemory);
    }
}

QString TStoryExplorer::TImpl::StopReason() const
{
    // Every reason but OutOfMemory reads as the time limit, so the text makes sense only once a
    // stop is set.
    return Stop.load() == OutOfMemory ? QStringLiteral("the limit of %1 MB").arg(MaxMemory >> 20)
                                      : QStringLiteral("the limit of %1 s").arg(Options.MaxSeconds);
}

QList<TStoryExplorer::TImpl::TEndHit> TStoryExplorer::TImpl::ExploreRun(
    const QList<int> &roots, int run)
{
    QList<TItem> level;
    for (const int root : roots) {
        level.append(TItem { root, -1 });
    }
    QList<TEndHit> runEnds;
    NextStarts.clear();
    // The last playthrough has none after it to seed, so its endings are not gathered and the
    // returned list stays empty.
    QList<TEndHit> *ends = run < Options.Runs ? &runEnds : nullptr;
    std::vector<TOutcome> outcomes;
    while (!level.isEmpty()) {
        QList<TItem> next;
        for (qsizetype begin = 0; begin < level.size(); begin += Batch) {
            // What is left cannot be played.
            if (Stopped()) {
                Partial(StopReason());
                return runEnds;
            }
            // The last batch may be short: with a Batch of 4, a level of 10 goes as 4, 4 and 2.
            const qsizetype count = std::min(Batch, level.size() - begin);
            outcomes.clear();
            outcomes.resize(static_cast<size_t>(count));
            // Each task writes only its own slot of outcomes; nodes and report are changed
            // afterwards, by the merge.
            Report.Branches += Play(count, [&](TWorker &w, qsizetype i) {
                const TItem &item = level.at(begin + i);
                const TLive &live = *Nodes[static_cast<size_t>(item.Node)].Live;
                outcomes[static_cast<size_t>(i)]
                    = RunItem(w, live.State.State(), live.Saves, live.Line, item.Choice);
            });
            // Merging follows the order of the level, not the order in which workers finished, so
            // the result does not hang on thread timing.
            for (qsizetype i = 0; i < count; ++i) {
                TOutcome &out = outcomes[static_cast<size_t>(i)];
                const TItem &item = level.at(begin + i);
                if (out.Done) {
                    Merge(item, out, run, next, ends);
                } else {
                    Partial(StopReason());
                }
                Merged(item.Node);
                // Frees what the outcome holds now instead of at the end of the batch.
                out = TOutcome();
                // True at every 64th merge (64, 128, ...); the count carries on across batches and
                // levels.
                if ((++MemoryTick & 63) == 0) {
                    CheckMemory();
                }
            }
        }
        level = std::move(next);
    }
    return runEnds;
}

TStoryExplorer::TStoryExplorer(TExploreOptions options)
    : FImpl(std::make_unique<TImpl>())
{
    FImpl->Options = std::move(options);
    FImpl->Options.Jobs = std::max(1, FImpl->Options.Jobs);
    FImpl->Options.Runs = std::max(1, FImpl->Options.Runs);
}

// Defined here because unique_ptr needs the complete TImpl to delete it, and the header only
// declares it.
TStoryExplorer::~TStoryExplorer() = default;

void TStoryExplorer::Load()
{
    TImpl &d = *FImpl;
    // The time limit counts from here: a long load uses it up as playing does.
    d.Began = std::chrono::steady_clock::now();
    d.Workers.clear();
    // Stays false until the last step, so a load that throws is tried again by Explore.
    d.IsLoaded = false;
    // MB to bytes: 512 becomes 536,870,912.
    d.MaxMemory = (d.Options.MaxMemoryMB > 0 ? d.Options.MaxMemoryMB : DefaultExploreMemoryMB())
        << 20;
    d.Loaded = TQivParser();
    d.Loaded.LoadScript(d.Options.Script);
    d.Files = std::make_shared<TStoryTimeFiles>();
    d.AddWorker();
    TStoryRuntime &first = *d.Workers.front()->Runtime;
    if (!d.Options.Label.isEmpty()) {
        first.GotoLabel(d.Options.Label);
    }
    d.Start = first.TakeState();
    d.IsLoaded = true;
}

const TQivParser &TStoryExplorer::Document() const
{
    return FImpl->Loaded;
}

TExploreReport TStoryExplorer::Explore()
{
    using TNode = TImpl::TNode;
    using TLive = TImpl::TLive;
    using TEndHit = TImpl::TEndHit;
    TImpl &d = *FImpl;
    if (!d.IsLoaded) {
        Load();
    }
    d.Report = TExploreReport();
    d.Report.Seed = d.Options.Seed;
    d.Report.Runs = d.Options.Runs;
    TNode start;
    start.Live = std::make_unique<TLive>();
    start.Live->State = TKeptState(d.Start, d.Interner);
    start.Live->Kept = true;
    QList<int> roots { d.AddNode(std::move(start)) };
    QList<int> allRoots = roots;
    int cutRoot = -1;
    for (int run = 1; run <= d.Options.Runs && !roots.isEmpty(); ++run) {
        const bool wasPartial = d.Report.Partial;
        const QList<TEndHit> ends = d.ExploreRun(roots, run);
        // Remembers the first root of the playthrough that a limit cut short, for the random runs;
        // -1 means none was cut.
        if (d.Report.Partial && !wasPartial) {
            cutRoot = roots.front();
        }
        if (run == d.Options.Runs || d.Report.Partial) {
            break;
        }
        // The next playthrough starts once from each different set of globals left, as the
        // merges kept them.
        QList<int> next;
        for (const TEndHit &hit : ends) {
            TNode node;
            node.Live = std::make_unique<TLive>();
            node.Live->State = TKeptState(d.NextStart(hit), d.Interner);
            node.Live->Saves = hit.Saves;
            node.Live->Kept = true;
            next.append(d.AddNode(std::move(node)));
        }
        // The path to each start is that of the ending that left its globals, found again
        // from the merge order: the first ending to leave them.
        for (const int index : next) {
            const TNode &node = d.Nodes[static_cast<size_t>(index)];
            for (qsizetype e = 0; e < d.Report.Endings.size(); ++e) {
                const TExploreEnding &ending = d.Report.Endings.at(e);
                if (ending.Run == run && ending.Globals.contains(node.Live->State.Variables())) {
                    // An ending at 2,1 gives the prefix 2,1,0, after which the next playthrough's
                    // choices follow.
                    d.Prefixes.insert(index, ending.Path + TChoicePath { 0 });
                    break;
                }
            }
        }
        roots = next;
        allRoots += next;
    }
    d.CountPaths(allRoots);
    if (d.Report.Partial && d.Options.Random > 0 && cutRoot >= 0) {
        d.RandomRuns(cutRoot);
    }
    // Sums the workers' counters by line: 3 plays in one and 2 in another make 5. This has to
    // precede UnreachedFindings, which is given the report.
    d.Report.LinesRun.assign(static_cast<size_t>(Document().LineCount()), 0);
    for (const auto &worker : d.Workers) {
        const std::vector<uint32_t> &runs = worker->Runtime->Counters().LinesRun;
        for (size_t i = 0; i < runs.size() && i < d.Report.LinesRun.size(); ++i) {
            d.Report.LinesRun[i] += runs[i];
        }
    }
    d.Report.Findings += UnreachedFindings(Document(), d.Report);
    d.Report.Seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - d.Began).count();
    return d.Report;
}

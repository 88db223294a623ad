#include "StoryExplorer.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <optional>
#include <random>
#include <thread>

#include <QBuffer>
#include <QDataStream>
#include <QHash>
#include <QSet>

#include "AudioOutput.h"
#include "ExploreOutput.h"
#include "ExploreStates.h"
#include "ProcessMemory.h"
#include "QivErrors.h"
#include "StoryPlayer.h"
#include "TextMarkup.h"
#include "WorkerPool.h"

namespace {

struct TFound
{
    TFindingKind Kind = TFindingKind::Error;
    int Line = 0;
    QString Message;
    std::optional<TFileKind> File = std::nullopt;
};

// Where a path ended, with what a next playthrough starts from.
struct TEndHit
{
    int Line = 0;
    bool Exit = false;
    QList<TQivVariable> Globals;
    QString ProductCompany;
    QString Product;
    TSavedGlobals Saves;
};

// What one branch did, from its choice to the next choice, an ending or a stop.
struct TOutcome
{
    // False when a limit of time or memory stopped the branch before its end.
    bool Done = false;
    QList<TFound> Found;
    std::optional<TEndHit> Ending;
    bool Choice = false;
    TStoryState State;
    TSavedGlobals Saves;
    TStateDigest Key;
    int Count = 0;
    int Line = -1;
};

// What a node holds while branches from it remain to be played.
struct TLive
{
    TKeptState State;
    TSavedGlobals Saves;
    // The choice's line.
    int Line = -1;
    // Branches not merged yet: the state goes with the last of them.
    int Left = 0;
    // A start keeps its state: the random playthroughs and the next playthrough need it.
    bool Kept = false;
};

// A state at a choice (or a start): the branches from it are played from here. Once they
// are, only its place in the tree stays, for the paths of what was found behind it.
struct TNode
{
    int Parent = -1;
    // The choice in the parent that led here, from 1.
    int Choice = 0;
    std::unique_ptr<TLive> Live;
};

struct TItem
{
    int Node = 0;
    // The choice taken first, from 0; -1: go on from the state as it is.
    int Choice = -1;
};

// The node's branches: to other nodes (a choice each), to endings, and to stops.
struct TEdges
{
    QList<int> Nodes;
    QList<int> Endings;
    int Stops = 0;
};

QList<TQivVariable> GlobalsOf(const QList<TQivVariable> &vars)
{
    QList<TQivVariable> globals = vars;
    globals.removeIf([](const TQivVariable &var) { return !IsGlobalName(var.Name); });
    return globals;
}

uint64_t SaturatedAdd(uint64_t a, uint64_t b)
{
    return a > TStoryExplorer::PathCap - std::min(b, TStoryExplorer::PathCap)
        ? TStoryExplorer::PathCap
        : a + b;
}

uint64_t SaturatedMul(uint64_t a, uint64_t b)
{
    if (a == 0 || b == 0) {
        return 0;
    }
    return a > TStoryExplorer::PathCap / b ? TStoryExplorer::PathCap : a * b;
}

} // namespace

struct TStoryExplorer::TImpl
{
    struct TWorker
    {
        TManualClock Clock;
        std::unique_ptr<TStoryPlayer> Player;
        QList<TFound> *Sink = nullptr;
        // What the branch found so far: a loop that fails on every round finds it once.
        QSet<QString> SinkKeys;
    };

    enum TStop
    {
        NotStopped,
        OutOfTime,
        OutOfMemory,
    };

    // Branches played between two merges. Their outcomes hold whole states until merged, so
    // a level of a million branches is never held at once.
    static constexpr qsizetype Batch = 4096;

    TExploreOptions Options;
    // The script, loaded once: every worker's player plays this very script.
    TQivParser Loaded;
    // What the workers found of the story's files.
    std::shared_ptr<TStoryTimeFiles> Files;
    bool IsLoaded = false;
    // Made only when a batch has work for them; the first plays alone.
    std::vector<std::unique_ptr<TWorker>> Workers;
    TWorkerPool Pool;
    TStoryState Start;
    std::deque<TNode> Nodes;
    std::deque<TEdges> Edges;
    // A start of a later playthrough -> the path that led to it, ending in 0.
    QHash<int, TChoicePath> Prefixes;
    QHash<TStateDigest, int> Seen;
    TStateInterner Interner;
    TExploreReport Report;
    // Finding (kind, line, message) -> its index in the report.
    QHash<QString, qsizetype> FindingIndex;
    // Ending (run, line, exit) -> its index in the report.
    QHash<QString, qsizetype> EndingIndex;
    // The starts the endings of this playthrough give the next one, each kept once.
    QSet<TStateDigest> NextStarts;
    std::chrono::steady_clock::time_point Began;
    int64_t MaxMemory = 0;
    // The random playthroughs past a limit run without limits.
    bool Limited = true;
    std::atomic<int> Stop { NotStopped };
    // Branches played and merged, for reading the memory every so many.
    std::atomic<uint32_t> MemoryTick { 0 };

    void StopFor(TStop why)
    {
        int none = NotStopped;
        Stop.compare_exchange_strong(none, why);
    }

    // Checked at every step and every few hundred lines inside one.
    bool Stopped()
    {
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

    // Reading the resident size costs some microseconds: done every 64 branches played or
    // merged.
    void CheckMemory()
    {
        if (Limited && MaxMemory > 0 && ResidentBytes() > MaxMemory) {
            StopFor(OutOfMemory);
        }
    }

    QString StopReason() const
    {
        return Stop.load() == OutOfMemory
            ? QStringLiteral("the limit of %1 MB").arg(MaxMemory >> 20)
            : QStringLiteral("the limit of %1 s").arg(Options.MaxSeconds);
    }

    static void Find(TWorker &w, TFindingKind kind, int line, const QString &message,
        std::optional<TFileKind> file = std::nullopt)
    {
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

    void Ending(TWorker &w, TOutcome &out, int line, bool exit)
    {
        TStoryPlayer &p = *w.Player;
        TEndHit hit { line, exit, GlobalsOf(p.Variables().Items()), {}, {}, {} };
        // Closing the window saves the product's globals.
        TGlobalsStore &store = p.GlobalsForChange();
        if (store.HasProduct()) {
            store.Save();
        }
        hit.ProductCompany = store.ProductCompany();
        hit.Product = store.ProductName();
        hit.Saves = store.DetachedSaves();
        out.Ending = std::move(hit);
    }

    // Plays on from the player's state until the next choice, an ending or a stop.
    void Advance(TWorker &w, TOutcome &out)
    {
        TStoryPlayer &p = *w.Player;
        const TQivParser &doc = p.Document();
        uint64_t readerMark = p.LinesExecuted();
        uint64_t waitsMark = p.WaitsBegun();
        int pages = 0;
        int errors = 0;
        QSet<TStateDigest> pageKeys;
        for (;;) {
            if (Stopped()) {
                return;
            }
            try {
                p.Step();
            } catch (const EQivError &e) {
                Find(w, TFindingKind::Error, p.LastLine(), WithFullStop(e.Message()));
                ++errors;
            } catch (const std::exception &e) {
                Find(w, TFindingKind::Error, p.LastLine(),
                    WithFullStop(QString::fromLocal8Bit(e.what())));
                ++errors;
            }
            if (static_cast<int64_t>(p.LinesExecuted() - readerMark) > Options.MaxLines
                || errors > Options.MaxLines) {
                EndlessLoop(w, out, p.WaitsBegun() != waitsMark);
                return;
            }
            const TRunState state = p.RunState();
            if (state == rsQuit) {
                Ending(w, out, p.LastLine(), true);
                break;
            }
            if (state == rsRunning || state == rsWaitDelay || state == rsWaitSound) {
                if (p.ScriptEnded() || doc.CurrentLine() >= doc.LineCount()) {
                    Ending(w, out, doc.LineCount() - 1, false);
                    break;
                }
                continue;
            }
            readerMark = p.LinesExecuted();
            waitsMark = p.WaitsBegun();
            if (state == rsWaitClick) {
                try {
                    CheckMarkupText(p.Scene().TextBox().FScroller.Text());
                } catch (const EQivError &e) {
                    Find(w, TFindingKind::Error, p.LastLine(), WithFullStop(e.Message()));
                }
                if (++pages > MaxPages) {
                    Find(w, TFindingKind::EndlessLoop, p.LastLine(),
                        QStringLiteral("the story shows more than %1 pages in a row without "
                                       "a choice or an ending.")
                            .arg(MaxPages));
                    break;
                }
                const TStateDigest key
                    = StateDigest(p.TakeState(), p.GlobalsForChange().DetachedSaves());
                if (pageKeys.contains(key)) {
                    Find(w, TFindingKind::EndlessLoop, p.LastLine(),
                        QStringLiteral("the story comes back to this page with nothing "
                                       "changed: the reader clicks on for ever, with no choice "
                                       "or ending ahead."));
                    break;
                }
                pageKeys.insert(key);
                // The first click finishes the typing when there is any.
                p.ClickAdvance();
                if (p.RunState() == rsWaitClick) {
                    p.ClickAdvance();
                }
                continue;
            }
            // A menu or a choose.
            const int count = p.ChoiceCount();
            if (count == 0) {
                Find(w, TFindingKind::DeadEnd, p.LastLine(),
                    state == rsWaitMenu
                        ? QStringLiteral("the menu has no items: the reader cannot go on.")
                        : QStringLiteral("the story waits for a button, and no button with a "
                                         "label is shown: the reader cannot go on."));
                break;
            }
            out.Choice = true;
            out.State = p.TakeState();
            out.Saves = p.GlobalsForChange().DetachedSaves();
            out.Key = StateDigest(out.State, out.Saves);
            out.Count = count;
            out.Line = p.LastLine();
            break;
        }
        out.Done = true;
    }

    // Names the loop by its first line: the lines played a little longer are the loop's.
    // timed: the loop waits for time, so the window goes on.
    void EndlessLoop(TWorker &w, TOutcome &out, bool timed)
    {
        TStoryPlayer &p = *w.Player;
        const std::vector<uint32_t> before = p.LinesRun();
        const uint64_t start = p.LinesExecuted();
        QList<TFound> *sink = std::exchange(w.Sink, nullptr);
        while (
            p.LinesExecuted() - start < 100'000 && p.RunState() == rsRunning && !p.ScriptEnded()) {
            if (Stopped()) {
                w.Sink = sink;
                return;
            }
            try {
                p.Step();
            } catch (const std::exception &) {
                // Its failures were reported the first time round.
            }
        }
        w.Sink = sink;
        const std::vector<uint32_t> &after = p.LinesRun();
        int first = p.LastLine();
        for (size_t i = 0; i < after.size() && i < before.size(); ++i) {
            if (after[i] != before[i]) {
                first = static_cast<int>(i);
                break;
            }
        }
        Find(w, TFindingKind::EndlessLoop, first,
            QStringLiteral("the story runs more than %1 lines without waiting for the reader: "
                           "%2")
                .arg(Options.MaxLines)
                .arg(timed ? QStringLiteral("the window goes on, but the reader can never "
                                            "go on.")
                           : QStringLiteral("the window would freeze.")));
        out.Done = true;
    }

    // Plays from state, at a choice on line (or a start), taking the choice first unless it
    // is -1.
    TOutcome RunItem(
        TWorker &w, const TStoryState &state, const TSavedGlobals &saves, int line, int choice)
    {
        TStoryPlayer &p = *w.Player;
        TOutcome out;
        w.Sink = &out.Found;
        w.SinkKeys.clear();
        p.RestoreState(state);
        p.GlobalsForChange().SetDetachedSaves(saves);
        bool goOn = true;
        if (choice >= 0) {
            try {
                p.Choose(choice);
            } catch (const EQivError &e) {
                Find(w, TFindingKind::Error, line, WithFullStop(e.Message()));
                // A menu stays open for another choice.
                goOn = p.RunState() != rsWaitMenu && p.RunState() != rsWaitButton;
                out.Done = !goOn;
            }
        }
        if (goOn) {
            Advance(w, out);
        }
        w.Sink = nullptr;
        return out;
    }

    void AddWorker()
    {
        auto worker = std::make_unique<TWorker>();
        TWorker *w = worker.get();
        worker->Player = std::make_unique<TStoryPlayer>(
            &worker->Clock, std::make_unique<TOfflineAudioOutput>());
        TStoryPlayer &p = *worker->Player;
        // One record of the files for every worker: each file is checked once per run.
        p.SetStoryTime(true, Files);
        p.SetSkipMissingFiles(true);
        p.SetMissingListener([w, &p](const TStoryPlayer::TMissed &missed) {
            Find(*w, missed.File ? TFindingKind::MissingFile : TFindingKind::MissingPose,
                p.LastLine(), WithFullStop(missed.Text), missed.Kind);
        });
        p.SetPassInterrupt([this] { return Stopped(); });
        p.Start();
        p.GlobalsForChange().Detach(Options.SavedGlobals);
        p.OpenLoaded(Loaded.Script());
        Workers.push_back(std::move(worker));
    }

    // play(worker, i) for every i below count, on as many workers as there is work for, until
    // a limit stops them; returns how many were played.
    qsizetype Play(qsizetype count, const std::function<void(TWorker &, qsizetype)> &play)
    {
        // A few branches are played faster than threads start.
        size_t jobs = count < 8
            ? 1
            : std::min(static_cast<size_t>(Options.Jobs), static_cast<size_t>(count));
        while (Workers.size() < jobs && !Stopped()) {
            AddWorker();
        }
        jobs = std::min(jobs, Workers.size());
        std::atomic<qsizetype> next { 0 };
        std::atomic<qsizetype> played { 0 };
        Pool.Run(jobs, [&](size_t k) {
            TWorker &w = *Workers[k];
            while (!Stopped()) {
                const qsizetype i = next++;
                if (i >= count) {
                    return;
                }
                play(w, i);
                ++played;
                if ((++MemoryTick & 63) == 0) {
                    CheckMemory();
                }
            }
        });
        return played;
    }

    TChoicePath PathOf(int node) const
    {
        TChoicePath path;
        for (int at = node; at >= 0;) {
            const TNode &n = Nodes[static_cast<size_t>(at)];
            if (n.Choice > 0) {
                path.prepend(n.Choice);
            }
            if (n.Parent < 0) {
                path = Prefixes.value(at) + path;
                break;
            }
            at = n.Parent;
        }
        return path;
    }

    // path() gives the path of the branch; a finding keeps the first one.
    template <typename TPathOf> void Record(const TFound &found, const TPathOf &path)
    {
        const QString key = QStringLiteral("%1:%2:%3")
                                .arg(static_cast<int>(found.Kind))
                                .arg(found.Line)
                                .arg(found.Message);
        if (FindingIndex.contains(key)) {
            return;
        }
        FindingIndex.insert(key, Report.Findings.size());
        Report.Findings.append(
            TExploreFinding { found.Kind, found.Line, found.Message, path(), found.File });
    }

    int AddNode(TNode node)
    {
        Nodes.push_back(std::move(node));
        Edges.emplace_back();
        ++Report.States;
        return static_cast<int>(Nodes.size() - 1);
    }

    // The start of the next playthrough that an ending leaves: the story from its start with
    // the ending's globals (and hit.Saves).
    TStoryState NextStart(const TEndHit &hit) const
    {
        TStoryState start = Start;
        start.Variables = hit.Globals;
        start.ProductCompany = hit.ProductCompany;
        start.Product = hit.Product;
        return start;
    }

    // Merges one branch's outcome, in the order the branches were listed, so the report is
    // the same however many jobs played them. runEnds: where the endings that start the next
    // playthrough go, each once; none after the last playthrough.
    void Merge(
        const TItem &item, TOutcome &out, int run, QList<TItem> &next, QList<TEndHit> *runEnds)
    {
        const int from = item.Node;
        // Walked only for what is reported.
        const auto path = [&] {
            TChoicePath p = PathOf(from);
            if (item.Choice >= 0) {
                p.append(item.Choice + 1);
            }
            return p;
        };
        for (const TFound &found : std::as_const(out.Found)) {
            Record(found, path);
        }
        TEdges &edges = Edges[static_cast<size_t>(from)];
        if (out.Ending) {
            const TEndHit &hit = *out.Ending;
            const QString key = QStringLiteral("%1:%2:%3").arg(run).arg(hit.Line).arg(hit.Exit);
            auto found = EndingIndex.constFind(key);
            if (found == EndingIndex.constEnd()) {
                found = EndingIndex.insert(key, Report.Endings.size());
                TExploreEnding ending;
                ending.Line = hit.Line;
                ending.Exit = hit.Exit;
                ending.Run = run;
                ending.Path = path();
                Report.Endings.append(ending);
            }
            TExploreEnding &ending = Report.Endings[*found];
            if (!ending.Globals.contains(hit.Globals) && ending.Globals.size() < MaxGlobalSets) {
                ending.Globals.append(hit.Globals);
            }
            edges.Endings.append(static_cast<int>(*found));
            if (runEnds) {
                const TStateDigest key = StateDigest(NextStart(hit), hit.Saves);
                if (!NextStarts.contains(key)) {
                    NextStarts.insert(key);
                    runEnds->append(hit);
                }
            }
            return;
        }
        if (!out.Choice) {
            ++edges.Stops;
            return;
        }
        const auto seen = Seen.constFind(out.Key);
        if (seen != Seen.constEnd()) {
            edges.Nodes.append(*seen);
            return;
        }
        if (Options.MaxStates > 0 && Report.States >= Options.MaxStates) {
            Partial(QStringLiteral("the limit of %1 states").arg(Options.MaxStates));
            return;
        }
        // Past the limit of memory the branches merge as past the limit of states.
        if (Stop.load() != NotStopped) {
            Partial(StopReason());
            return;
        }
        TNode node;
        node.Parent = from;
        node.Choice = item.Choice + 1;
        node.Live = std::make_unique<TLive>();
        node.Live->State = TKeptState(std::move(out.State), Interner);
        node.Live->Saves = std::move(out.Saves);
        node.Live->Line = out.Line;
        node.Live->Left = out.Count;
        const int index = AddNode(std::move(node));
        Seen.insert(out.Key, index);
        Edges[static_cast<size_t>(from)].Nodes.append(index);
        for (int c = 0; c < out.Count; ++c) {
            next.append(TItem { index, c });
        }
    }

    void Partial(const QString &reason)
    {
        if (!Report.Partial) {
            Report.Partial = true;
            Report.PartialReason = reason;
        }
    }

    // A branch from the node was merged: the node's state goes with its last one.
    void Merged(int node)
    {
        TNode &n = Nodes[static_cast<size_t>(node)];
        if (n.Live && !n.Live->Kept && --n.Live->Left <= 0) {
            n.Live.reset();
        }
    }

    // Every state reachable from the roots, level by level: each finding keeps the path of
    // the fewest choices that reaches it.
    QList<TEndHit> ExploreRun(const QList<int> &roots, int run)
    {
        QList<TItem> level;
        for (const int root : roots) {
            level.append(TItem { root, -1 });
        }
        QList<TEndHit> runEnds;
        NextStarts.clear();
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
                const qsizetype count = std::min(Batch, level.size() - begin);
                outcomes.clear();
                outcomes.resize(static_cast<size_t>(count));
                Report.Branches += Play(count, [&](TWorker &w, qsizetype i) {
                    const TItem &item = level.at(begin + i);
                    const TLive &live = *Nodes[static_cast<size_t>(item.Node)].Live;
                    outcomes[static_cast<size_t>(i)]
                        = RunItem(w, live.State.State(), live.Saves, live.Line, item.Choice);
                });
                for (qsizetype i = 0; i < count; ++i) {
                    TOutcome &out = outcomes[static_cast<size_t>(i)];
                    const TItem &item = level.at(begin + i);
                    if (out.Done) {
                        Merge(item, out, run, next, ends);
                    } else {
                        Partial(StopReason());
                    }
                    Merged(item.Node);
                    out = TOutcome();
                    if ((++MemoryTick & 63) == 0) {
                        CheckMemory();
                    }
                }
            }
            level = std::move(next);
        }
        return runEnds;
    }

    // Paths counted over the graph of states: a state on a loop has endless paths.
    void CountPaths(const QList<int> &roots)
    {
        const size_t count = Nodes.size();
        std::vector<uint64_t> paths(count, 0);
        std::vector<int> incoming(count, 0);
        std::vector<bool> endless(count, false);
        for (const TEdges &edges : Edges) {
            for (const int to : edges.Nodes) {
                ++incoming[static_cast<size_t>(to)];
            }
        }
        QList<int> ready;
        for (const int root : roots) {
            paths[static_cast<size_t>(root)] = 1;
        }
        for (size_t i = 0; i < count; ++i) {
            if (incoming[i] == 0) {
                ready.append(static_cast<int>(i));
            }
        }
        std::vector<bool> done(count, false);
        while (!ready.isEmpty()) {
            const int at = ready.takeLast();
            done[static_cast<size_t>(at)] = true;
            for (const int to : Edges[static_cast<size_t>(at)].Nodes) {
                paths[static_cast<size_t>(to)]
                    = SaturatedAdd(paths[static_cast<size_t>(to)], paths[static_cast<size_t>(at)]);
                if (--incoming[static_cast<size_t>(to)] == 0) {
                    ready.append(to);
                }
            }
        }
        // What is left lies on a loop or after one.
        for (size_t i = 0; i < count; ++i) {
            endless[i] = !done[i];
        }
        for (size_t i = 0; i < count; ++i) {
            const TEdges &edges = Edges[i];
            const uint64_t terminals = static_cast<uint64_t>(edges.Endings.size() + edges.Stops);
            if (endless[i] && terminals > 0) {
                Report.PathsEndless = true;
            }
            Report.Paths = SaturatedAdd(Report.Paths, SaturatedMul(paths[i], terminals));
            for (const int ending : edges.Endings) {
                TExploreEnding &e = Report.Endings[ending];
                e.Paths = SaturatedAdd(e.Paths, paths[i]);
                e.Endless = e.Endless || endless[i];
            }
        }
    }

    // Random playthroughs from root, each with its own generator from the seed, so that they
    // are the same however many jobs play them.
    void RandomRuns(int root)
    {
        const TLive &from = *Nodes[static_cast<size_t>(root)].Live;
        const TStoryState fromState = from.State.State();
        const TChoicePath rootPath = PathOf(root);
        Limited = false;
        std::vector<QList<std::pair<TFound, TChoicePath>>> found;
        for (int begin = 0; begin < Options.Random; begin += static_cast<int>(Batch)) {
            const int count = std::min(static_cast<int>(Batch), Options.Random - begin);
            found.assign(static_cast<size_t>(count), {});
            Play(count, [&](TWorker &w, qsizetype index) {
                const uint64_t playthrough = static_cast<uint64_t>(begin + index);
                std::mt19937_64 random(Options.Seed + 0x9E3779B97F4A7C15ull * playthrough);
                TStoryState state = fromState;
                TSavedGlobals saves = from.Saves;
                int line = from.Line;
                TChoicePath path = rootPath;
                int choice = -1;
                for (int steps = 0; steps < 100'000; ++steps) {
                    TOutcome out = RunItem(w, state, saves, line, choice);
                    for (const TFound &f : std::as_const(out.Found)) {
                        found[static_cast<size_t>(index)].append({ f, path });
                    }
                    if (!out.Choice) {
                        break;
                    }
                    state = std::move(out.State);
                    saves = std::move(out.Saves);
                    line = out.Line;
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
};

TStoryExplorer::TStoryExplorer(TExploreOptions options)
    : FImpl(std::make_unique<TImpl>())
{
    FImpl->Options = std::move(options);
    FImpl->Options.Jobs = std::max(1, FImpl->Options.Jobs);
    FImpl->Options.Runs = std::max(1, FImpl->Options.Runs);
}

TStoryExplorer::~TStoryExplorer() = default;

void TStoryExplorer::Load()
{
    TImpl &d = *FImpl;
    // The time limit counts from here: a long load uses it up as playing does.
    d.Began = std::chrono::steady_clock::now();
    d.Workers.clear();
    d.IsLoaded = false;
    d.MaxMemory = (d.Options.MaxMemoryMB > 0 ? d.Options.MaxMemoryMB : DefaultExploreMemoryMB())
        << 20;
    d.Loaded = TQivParser();
    d.Loaded.LoadScript(d.Options.Script);
    d.Files = std::make_shared<TStoryTimeFiles>();
    d.AddWorker();
    TStoryPlayer &first = *d.Workers.front()->Player;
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
    d.Report.LinesRun.assign(static_cast<size_t>(Document().LineCount()), 0);
    for (const auto &worker : d.Workers) {
        const std::vector<uint32_t> &runs = worker->Player->LinesRun();
        for (size_t i = 0; i < runs.size() && i < d.Report.LinesRun.size(); ++i) {
            d.Report.LinesRun[i] += runs[i];
        }
    }
    d.Report.Findings += UnreachedFindings(Document(), d.Report);
    d.Report.Seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - d.Began).count();
    return d.Report;
}

QString FormatChoicePath(const TChoicePath &path)
{
    QStringList runs;
    QStringList choices;
    auto close = [&] {
        runs.append(choices.isEmpty() ? QStringLiteral("none") : choices.join(QLatin1Char(',')));
        choices.clear();
    };
    for (const int choice : path) {
        if (choice == 0) {
            close();
        } else {
            choices.append(QString::number(choice));
        }
    }
    close();
    return runs.join(QStringLiteral(" / "));
}

TChoicePath ParseChoicePath(const QString &text)
{
    TChoicePath path;
    const QStringList runs = text.split(QLatin1Char('/'));
    for (qsizetype r = 0; r < runs.size(); ++r) {
        if (r > 0) {
            path.append(0);
        }
        const QString run = runs.at(r).trimmed();
        if (run.isEmpty() || run == QLatin1String("none")) {
            continue;
        }
        for (const QString &part : run.split(QLatin1Char(','))) {
            bool ok = false;
            const int choice = part.trimmed().toInt(&ok);
            if (!ok || choice < 1) {
                throw EQivError(QStringLiteral("Not a path of choices: \"%1\" (write the "
                                               "choices counted from 1, as in 2,1,3).")
                                    .arg(text));
            }
            path.append(choice);
        }
    }
    return path;
}

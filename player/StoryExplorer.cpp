/*
 * Plays a story script through its choices without a reader, and gathers errors, dead ends,
 * endless loops, endings, path counts and how often lines were run. Load opens the script in one
 * player per job and keeps the start state, so it has to run before Explore and Document. Explore
 * searches level by level: workers restore a node's state, take a choice and play on to the next
 * choice, an ending or a stop, and the calling thread then merges the outcomes in list order.
 * States with equal keys share a node, so the result is a graph, over which paths are counted.
 * Endings of one playthrough supply the globals for the next, and a search cut short by a limit
 * can be followed by seeded random playthroughs.
 */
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
#include "QivErrors.h"
#include "StoryPlayer.h"
#include "TextMarkup.h"

namespace {

struct TFound
{
    TFindingKind Kind = TFindingKind::Error;
    int Line = 0;
    QString Message;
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
    // False when the time ran out before the branch was played to its end.
    bool Done = false;
    QList<TFound> Found;
    std::optional<TEndHit> Ending;
    // A finished branch has either Ending set, or Choice true, or neither, which Merge counts as a
    // stop. The fields below are filled only when Choice is true.
    bool Choice = false;
    TStoryState State;
    TSavedGlobals Saves;
    QByteArray Key;
    int Count = 0;
    int Line = -1;
};

// A state at a choice (or a start): the branches from it are played from here.
struct TNode
{
    TStoryState State;
    TSavedGlobals Saves;
    // -1 marks a start. PathOf stops climbing there and puts Prefix in front of the choices it
    // collected.
    int Parent = -1;
    // The choice in the parent that led here, from 1.
    int Choice = 0;
    // A start of a later playthrough: the path that led to it, ending in 0.
    TChoicePath Prefix;
    // The line of the choice itself. RunItem blames it when taking the choice fails, before any
    // line of the branch has run.
    int Line = -1;
    int Run = 1;
    int Count = 0;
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
    // Branches that ended in a dead end, a loop or a choice that could not be taken. They count as
    // ends of paths, just as endings do.
    int Stops = 0;
};

// Works on a copy and keeps the order of the variables. The order matters, because sets of globals
// are later compared as lists and written into state keys.
QList<TQivVariable> GlobalsOf(const QList<TQivVariable> &vars)
{
    QList<TQivVariable> globals = vars;
    globals.removeIf([](const TQivVariable &var) { return !IsGlobalName(var.Name); });
    return globals;
}

// The count goes first so that the list cannot run into what is written after it: one variable
// followed by other text would otherwise give the same bytes as a longer list.
void WriteVariables(QDataStream &out, const QList<TQivVariable> &vars)
{
    out << qint32(vars.size());
    for (const TQivVariable &var : vars) {
        out << var.Name << var.Value;
    }
}

// Everything that decides what the story does next: the place, the text block, the
// variables, the menu items and buttons on offer, the characters and the product.
QByteArray StateKey(const TStoryState &state, const TSavedGlobals &saves)
{
    // The key is the full byte string and not a digest, so a lookup compares whole states.
    // Anything left out here is treated as having no effect on the story: two states that differ
    // only in that are played on from once.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << qint32(state.Place.Line) << state.Place.Stack << state.InTextBlock
        << qint32(state.RunState);
    WriteVariables(out, state.Variables);
    out << qint32(state.MenuItems.size());
    for (const TItemPair &item : state.MenuItems) {
        out << item.Caption << item.Target;
    }
    // Only buttons are written, since they can be chosen. States that differ just in another kind
    // of screen object share a key.
    for (const TScreenObjectState &object : state.ScreenObjects) {
        if (object.Button) {
            out << object.Name << object.Target << object.Visible;
        }
    }
    out << qint32(state.Characters.size());
    for (const TCharData &character : state.Characters) {
        out << character.Name << qint32(character.Poses.size());
        for (const TCharPose &pose : character.Poses) {
            out << pose.Name << pose.FileName << pose.TransparentColor;
        }
    }
    // Case is folded, so two spellings of a product that differ only in case give the same key.
    out << state.ProductCompany.toCaseFolded() << state.Product.toCaseFolded();
    for (auto it = saves.cbegin(); it != saves.cend(); ++it) {
        out << it.key();
        WriteVariables(out, it.value());
    }
    return bytes;
}

// Adds without wrapping round, by comparing with the room left below the cap. With a cap of 100,
// 70 + 40 finds 70 > 60 and gives 100, while 50 + 40 finds 50 <= 60 and gives 90. The min keeps
// the subtraction from going below zero.
uint64_t SaturatedAdd(uint64_t a, uint64_t b)
{
    return a > TStoryExplorer::PathCap - std::min(b, TStoryExplorer::PathCap)
        ? TStoryExplorer::PathCap
        : a + b;
}

// Zero is handled first because the test divides by b. With a cap of 100, 30 * 4 finds 30 > 25 and
// gives 100, while 20 * 4 gives 80.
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
    // What one thread needs for itself. Two threads never play on the same worker, so nothing in
    // here is locked.
    struct TWorker
    {
        // Declared before the player, which is given its address: members are destroyed in reverse
        // order, so the clock outlives the player.
        TManualClock Clock;
        std::unique_ptr<TStoryPlayer> Player;
        // Points into the outcome of the branch being played and is null between branches. Find
        // drops whatever is reported while it is null, for instance during Load.
        QList<TFound> *Sink = nullptr;
        // What the branch found so far: a loop that fails on every round finds it once.
        QSet<QString> SinkKeys;
    };

    TExploreOptions Options;
    std::vector<std::unique_ptr<TWorker>> Workers;
    TStoryState Start;
    // Nodes and Edges grow together in AddNode, so one index serves both. They change only between
    // levels, while no worker thread is running, which lets the workers read nodes without a lock.
    std::deque<TNode> Nodes;
    std::deque<TEdges> Edges;
    // State key to node index. It is kept across playthroughs, so a state met again in a later one
    // leads to the node that already exists.
    QHash<QByteArray, int> Seen;
    TExploreReport Report;
    // Finding (kind, line, message) -> its index in the report.
    QHash<QString, qsizetype> FindingIndex;
    // Ending (run, line, exit) -> its index in the report.
    QHash<QString, qsizetype> EndingIndex;
    std::chrono::steady_clock::time_point Began;
    std::atomic<bool> OutOfTime { false };

    // Shared by the workers. Once the limit has passed the flag stays set, so later calls skip the
    // clock. Relaxed order is enough because the flag guards no other data. A limit of zero or
    // less means no limit.
    bool TimeUp()
    {
        if (Options.MaxSeconds <= 0) {
            return false;
        }
        if (!OutOfTime.load(std::memory_order_relaxed)
            && std::chrono::duration<double>(std::chrono::steady_clock::now() - Began).count()
                >= Options.MaxSeconds) {
            OutOfTime = true;
        }
        return OutOfTime.load(std::memory_order_relaxed);
    }

    static void Find(TWorker &w, TFindingKind kind, int line, const QString &message)
    {
        if (!w.Sink) {
            return;
        }
        // The message is part of the key, so one line that fails in two ways gives two findings,
        // while the same failure repeated in a branch gives one.
        const QString key = QString::number(static_cast<int>(kind)) + QLatin1Char(':')
            + QString::number(line) + QLatin1Char(':') + message;
        if (!w.SinkKeys.contains(key)) {
            w.SinkKeys.insert(key);
            w.Sink->append(TFound { kind, line, message });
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
        // Read after Save, so that what Save changed in the detached saves goes along to the next
        // playthrough.
        hit.Saves = store.DetachedSaves();
        out.Ending = std::move(hit);
    }

    // Plays on from the player's state until the next choice, an ending or a stop.
    void Advance(TWorker &w, TOutcome &out)
    {
        // Each turn makes one step and then looks at the run state. The loop leaves either through
        // break, which marks the outcome as done, or through return when the time is up or
        // EndlessLoop has filled in the outcome.
        TStoryPlayer &p = *w.Player;
        const TQivParser &doc = p.Document();
        uint64_t readerMark = p.LinesExecuted();
        uint64_t waitsMark = p.WaitsBegun();
        int pages = 0;
        int errors = 0;
        QSet<QByteArray> pageKeys;
        for (int steps = 0;; ++steps) {
            // The time is checked on one step in 64, as reading the clock each time would cost
            // more. Returning here leaves Done false: ExploreRun then marks the report as partial
            // and does not merge this branch.
            if ((steps & 63) == 63 && TimeUp()) {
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
            // The line mark moves on at each page, so the limit holds for the lines between two
            // pages and not for the branch. Failures are counted separately, over the whole
            // branch, so that steps which throw are bounded even when the line count stands still.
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
                // The end is looked for only in states that need no reader. A page or menu on the
                // last line is therefore dealt with first, and the ending is recorded after it.
                // Waits for time and sound are simply stepped through.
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
                // A page counts as repeated only when the whole key matches, with its variables
                // and place. A loop that raises a counter on each page gets a new key every time
                // and is stopped by MaxPages instead.
                const QByteArray key
                    = StateKey(p.TakeState(), p.GlobalsForChange().DetachedSaves());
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
            // Nothing to choose means no branches can follow. The break leaves Done true with
            // neither a choice nor an ending, which is counted as a stop.
            if (count == 0) {
                Find(w, TFindingKind::DeadEnd, p.LastLine(),
                    state == rsWaitMenu
                        ? QStringLiteral("the menu has no items: the reader cannot go on.")
                        : QStringLiteral("the story waits for a button, and no button with a "
                                         "label is shown: the reader cannot go on."));
                break;
            }
            // The state is taken before any choice is made. Each of the count choices later starts
            // from this same snapshot.
            out.Choice = true;
            out.State = p.TakeState();
            out.Saves = p.GlobalsForChange().DetachedSaves();
            out.Key = StateKey(out.State, out.Saves);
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
        // A copy, because the counts go on rising while the loop is played further. After the
        // extra steps, the lowest line whose count differs is taken as the first line of the loop;
        // if none differs, the last line played stands.
        const std::vector<uint32_t> before = p.LinesRun();
        const uint64_t start = p.LinesExecuted();
        // Takes the sink away so that findings made during the extra steps are dropped. It must be
        // back before the Find below, or the loop itself would not be reported.
        QList<TFound> *sink = std::exchange(w.Sink, nullptr);
        while (
            p.LinesExecuted() - start < 100'000 && p.RunState() == rsRunning && !p.ScriptEnded()) {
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

    TOutcome RunItem(TWorker &w, const TNode &node, int choice)
    {
        TStoryPlayer &p = *w.Player;
        TOutcome out;
        w.Sink = &out.Found;
        w.SinkKeys.clear();
        // The player may still hold another branch's leftovers, so the state and the detached
        // saves are both put back first. This is also what lets any worker play any node.
        p.RestoreState(node.State);
        p.GlobalsForChange().SetDetachedSaves(node.Saves);
        bool goOn = true;
        if (choice >= 0) {
            try {
                p.Choose(choice);
            } catch (const EQivError &e) {
                Find(w, TFindingKind::Error, node.Line, WithFullStop(e.Message()));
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

    void RunItems(const QList<TItem> &items, std::vector<TOutcome> &outcomes,
        const std::function<TOutcome(TWorker &, const TItem &, qsizetype)> &run)
    {
        outcomes.clear();
        // Sized before the threads start, so the vector never moves while they write. Each index
        // is handed out once by the atomic counter, so no two threads write the same outcome.
        // Items not begun when the time runs out keep their default outcome, with Done false.
        outcomes.resize(static_cast<size_t>(items.size()));
        std::atomic<qsizetype> next { 0 };
        auto work = [&](TWorker &w) {
            for (;;) {
                const qsizetype i = next++;
                if (i >= items.size() || TimeUp()) {
                    return;
                }
                outcomes[static_cast<size_t>(i)] = run(w, items.at(i), i);
            }
        };
        // A few branches are played faster than threads start.
        const size_t jobs
            = items.size() < 8 ? 1 : std::min(Workers.size(), static_cast<size_t>(items.size()));
        std::vector<std::thread> threads;
        // The calling thread plays on worker 0, so three jobs start only two threads. The joins
        // below finish all writes before the outcomes are read.
        for (size_t k = 1; k < jobs; ++k) {
            threads.emplace_back(work, std::ref(*Workers[k]));
        }
        work(*Workers[0]);
        for (std::thread &thread : threads) {
            thread.join();
        }
    }

    TChoicePath PathOf(int node) const
    {
        // Climbs from the node to its start, putting each choice in front: a node reached by
        // choice 2 and then 1 gives 2,1. A choice of 0 adds nothing, as it belongs to a start or
        // to the first choice point after one.
        TChoicePath path;
        for (int at = node; at >= 0;) {
            const TNode &n = Nodes[static_cast<size_t>(at)];
            if (n.Choice > 0) {
                path.prepend(n.Choice);
            }
            if (n.Parent < 0) {
                path = n.Prefix + path;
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
        // Levels are merged in order of their number of choices, so the first path to a finding
        // within a playthrough is also a shortest one. Later paths are not even built, since path
        // is called only for a new finding.
        if (FindingIndex.contains(key)) {
            return;
        }
        FindingIndex.insert(key, Report.Findings.size());
        Report.Findings.append(TExploreFinding { found.Kind, found.Line, found.Message, path() });
    }

    int AddNode(TNode node)
    {
        Nodes.push_back(std::move(node));
        Edges.emplace_back();
        ++Report.States;
        return static_cast<int>(Nodes.size() - 1);
    }

    // Merges one branch's outcome, in the order the branches were listed, so the report is
    // the same however many jobs played them.
    void Merge(
        const TItem &item, TOutcome &out, int run, QList<TItem> &next, QList<TEndHit> &runEnds)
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
            // The playthrough is part of the key, so the same last line reached in the first and
            // the second gives two endings, each with its own path.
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
            // Added for each branch, also when the ending is known already: two choices that lead
            // to the same ending are two paths to it.
            edges.Endings.append(static_cast<int>(*found));
            runEnds.append(hit);
            return;
        }
        if (!out.Choice) {
            ++edges.Stops;
            return;
        }
        const auto seen = Seen.constFind(out.Key);
        if (seen != Seen.constEnd()) {
            // A second way into a known state adds an edge but no new items, which is what ends
            // the search on loops. If choices 1 and 2 both lead to node 5, the list holds 5 twice
            // and both paths are counted.
            edges.Nodes.append(*seen);
            return;
        }
        // Only new states are refused. Branches into known states or endings are still merged
        // after the limit is reached.
        if (Options.MaxStates > 0 && Report.States >= Options.MaxStates) {
            Partial(QStringLiteral("the limit of %1 states").arg(Options.MaxStates));
            return;
        }
        TNode node;
        node.State = std::move(out.State);
        node.Saves = std::move(out.Saves);
        node.Parent = from;
        // Turns the choice from 0 into one from 1. The branch out of a start has -1 and so gives
        // 0, which PathOf leaves out.
        node.Choice = item.Choice + 1;
        node.Line = out.Line;
        node.Run = run;
        node.Count = out.Count;
        const int index = AddNode(std::move(node));
        // The key stays for the merges: the branch that found it is done with it.
        Seen.insert(out.Key, index);
        Edges[static_cast<size_t>(from)].Nodes.append(index);
        for (int c = 0; c < out.Count; ++c) {
            next.append(TItem { index, c });
        }
    }

    void Partial(const QString &reason)
    {
        // Keeps the first reason, so a later limit does not replace the one that first cut the
        // search.
        if (!Report.Partial) {
            Report.Partial = true;
            Report.PartialReason = reason;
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
        std::vector<TOutcome> outcomes;
        // Ends when a level yields no new states. Once the time is up, RunItems plays nothing
        // more, so the next level stays empty and the loop ends as well.
        while (!level.isEmpty()) {
            RunItems(level, outcomes, [this](TWorker &w, const TItem &item, qsizetype) {
                return RunItem(w, Nodes[static_cast<size_t>(item.Node)], item.Choice);
            });
            Report.Branches += level.size();
            QList<TItem> next;
            for (qsizetype i = 0; i < level.size(); ++i) {
                TOutcome &out = outcomes[static_cast<size_t>(i)];
                if (!out.Done) {
                    Partial(QStringLiteral("the limit of %1 s").arg(Options.MaxSeconds));
                    continue;
                }
                Merge(level.at(i), out, run, next, runEnds);
            }
            level = std::move(next);
        }
        return runEnds;
    }

    // Paths counted over the graph of states: a state on a loop has endless paths.
    void CountPaths(const QList<int> &roots)
    {
        // Takes nodes in an order where a node comes up only after all edges into it have been
        // counted, so its number of paths is final when it is passed on. Nodes on a loop wait for
        // one another and never come up.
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
            // Taking from the end is fine: any ready node has its full count, so the order among
            // them does not change the result.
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
            // Each path to the node goes on once through each of its ends: 3 paths to a node with
            // 1 ending and 1 stop add 6. For nodes marked endless, the number covers only what
            // flowed in from counted nodes.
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
        QList<TItem> items;
        for (int i = 0; i < Options.Random; ++i) {
            // The item's choice field holds the number of the playthrough here, not a choice. It
            // goes into the seed below, so a playthrough depends on its number and not on the
            // thread that plays it.
            items.append(TItem { root, i });
        }
        std::vector<TOutcome> outcomes;
        std::vector<QList<std::pair<TFound, TChoicePath>>> found(static_cast<size_t>(items.size()));
        // The search may have used up its time already, so the flag is cleared and the limit
        // lifted, or RunItems would return at once. Both are put back afterwards.
        const bool wasOut = OutOfTime.exchange(false);
        const double limit = std::exchange(Options.MaxSeconds, 0);
        RunItems(items, outcomes, [&](TWorker &w, const TItem &item, qsizetype index) {
            std::mt19937_64 random(
                Options.Seed + 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(item.Choice));
            // A copy, as the walk overwrites the state at each choice while other threads read the
            // same node.
            TNode node = Nodes[static_cast<size_t>(item.Node)];
            TChoicePath path = PathOf(item.Node);
            int choice = -1;
            for (int steps = 0; steps < 100'000; ++steps) {
                TOutcome out = RunItem(w, node, choice);
                for (const TFound &f : std::as_const(out.Found)) {
                    // Each playthrough writes to its own list, and the lists are recorded in order
                    // after the threads have joined. The path is stored as it stands before the
                    // next choice is drawn.
                    found[static_cast<size_t>(index)].append({ f, path });
                }
                if (!out.Choice) {
                    break;
                }
                node.State = std::move(out.State);
                node.Saves = std::move(out.Saves);
                node.Line = out.Line;
                // With 3 choices on offer, a random number of 7 gives choice 1, which is written
                // into the path as 2.
                choice = static_cast<int>(random() % static_cast<uint64_t>(out.Count));
                path.append(choice + 1);
            }
            return TOutcome {};
        });
        Options.MaxSeconds = limit;
        OutOfTime = wasOut;
        for (const auto &list : found) {
            for (const auto &entry : list) {
                // Clang 14 cannot capture a structured binding.
                const TChoicePath &path = entry.second;
                Record(entry.first, [&path] { return path; });
            }
        }
        Report.RandomRuns = Options.Random;
        Report.Branches += Options.Random;
    }
};

TStoryExplorer::TStoryExplorer(TExploreOptions options)
    : FImpl(std::make_unique<TImpl>())
{
    FImpl->Options = std::move(options);
    // At least one worker is needed, as Document and Load read the front one.
    FImpl->Options.Jobs = std::max(1, FImpl->Options.Jobs);
    FImpl->Options.Runs = std::max(1, FImpl->Options.Runs);
}

// Defined here because TImpl is complete only in this source file, and the unique_ptr must be able
// to delete it.
TStoryExplorer::~TStoryExplorer() = default;

void TStoryExplorer::Load()
{
    TImpl &d = *FImpl;
    d.Workers.clear();
    for (int i = 0; i < d.Options.Jobs; ++i) {
        auto worker = std::make_unique<TImpl::TWorker>();
        // The listener keeps this pointer and a reference to the player. Both stay valid when the
        // worker moves into the vector, since only the owning pointer moves.
        TImpl::TWorker *w = worker.get();
        worker->Player = std::make_unique<TStoryPlayer>(
            &worker->Clock, std::make_unique<TOfflineAudioOutput>());
        TStoryPlayer &p = *worker->Player;
        p.SetStoryTime(true);
        p.SetSkipMissingFiles(true);
        p.SetMissingListener([w, &p](bool file, const QString &text) {
            TImpl::Find(*w, file ? TFindingKind::MissingFile : TFindingKind::MissingPose,
                p.LastLine(), WithFullStop(text));
        });
        p.Start();
        p.GlobalsForChange().Detach(d.Options.SavedGlobals);
        p.OpenScript(d.Options.Script);
        if (!d.Options.Label.isEmpty()) {
            p.GotoLabel(d.Options.Label);
        }
        d.Workers.push_back(std::move(worker));
    }
    // All players were brought to the same point, so the state of the first one serves as the
    // start for each of them.
    d.Start = d.Workers.front()->Player->TakeState();
}

const TQivParser &TStoryExplorer::Document() const
{
    return FImpl->Workers.front()->Player->Document();
}

// Runs the playthroughs in turn, each from the different globals its predecessor left, then counts
// paths and sums the line counts. Stops before building new starts when a limit has cut the
// search, as the endings are then incomplete.
TExploreReport TStoryExplorer::Explore()
{
    TImpl &d = *FImpl;
    d.Began = std::chrono::steady_clock::now();
    d.Report = TExploreReport();
    d.Report.Seed = d.Options.Seed;
    d.Report.Runs = d.Options.Runs;
    TNode start;
    start.State = d.Start;
    QList<int> roots { d.AddNode(start) };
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
        // The next playthrough starts once from each different set of globals left.
        QList<int> next;
        QSet<QByteArray> seen;
        for (const TEndHit &hit : ends) {
            TNode node;
            node.State = d.Start;
            // The new start has the place of the first one, but its variables are replaced by the
            // globals of the ending, so nothing else carries over.
            node.State.Variables = hit.Globals;
            node.State.ProductCompany = hit.ProductCompany;
            node.State.Product = hit.Product;
            node.Saves = hit.Saves;
            node.Run = run + 1;
            const QByteArray key = StateKey(node.State, node.Saves);
            if (seen.contains(key)) {
                continue;
            }
            seen.insert(key);
            next.append(d.AddNode(std::move(node)));
        }
        // The path to each start is that of the ending that left its globals, found again
        // from the merge order: the first ending to leave them.
        for (const int index : next) {
            TNode &node = d.Nodes[static_cast<size_t>(index)];
            for (qsizetype e = 0; e < d.Report.Endings.size(); ++e) {
                const TExploreEnding &ending = d.Report.Endings.at(e);
                if (ending.Run == run && ending.Globals.contains(node.State.Variables)) {
                    // The 0 closes the path of the earlier playthrough: after 2,1 the start has
                    // the prefix 2,1,0, and taking choice 3 from there gives 2,1,0,3.
                    node.Prefix = ending.Path + TChoicePath { 0 };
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
    // Each player counts only the lines it ran itself, so the counts are added up over the
    // workers. This has to come before UnreachedFindings, which is given the report.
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

QString FindingKindName(TFindingKind kind)
{
    switch (kind) {
    case TFindingKind::Error:
        return QStringLiteral("error");
    case TFindingKind::MissingFile:
        return QStringLiteral("missing-file");
    case TFindingKind::MissingPose:
        return QStringLiteral("missing-pose");
    case TFindingKind::DeadEnd:
        return QStringLiteral("dead-end");
    case TFindingKind::EndlessLoop:
        return QStringLiteral("endless-loop");
    case TFindingKind::Unreached:
        return QStringLiteral("unreached");
    }
    return QString();
}

// A 0 ends one playthrough and begins the next: 2,1,0,3 becomes "2,1 / 3". A playthrough without
// choices is written as "none", so an empty path gives "none" and 0,1 gives "none / 1".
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

// Reads back what FormatChoicePath writes: "2,1 / 3" gives 2,1,0,3. Blank text between slashes
// counts as "none".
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
            // A 0 is refused because it would be taken for the mark between playthroughs. An empty
            // part fails too, so "2,,1" throws instead of skipping the gap.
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

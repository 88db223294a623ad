// The explorer's walk, shared by the units it is split into: the tree of states at choices
// with the branches still to play from them, the workers that play the branches through the
// automatic reader, and the limits of time and memory.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QHash>
#include <QSet>

#include "Clock.h"
#include "ExploreStates.h"
#include "FrameComposer.h"
#include "StoryDriver.h"
#include "StoryExplorer.h"
#include "StoryRuntime.h"
#include "WorkerPool.h"

struct TStoryExplorer::TImpl
{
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

    // A worker's runtime shows nothing, but its frame keeps the story's pace: in story time a
    // wait's end moves glides and typing on as the window's frame would, and the pace is part
    // of the state at a choice.
    struct TFrameHost : TStoryRuntime::THost
    {
        TFrameComposer *Frame = nullptr;

        void Invalidate() override { Frame->Invalidate(); }

        void RepaintNow() override { Frame->RepaintNow(); }

        void SuspendRepaint() override { Frame->SuspendRepaint(); }

        void ResumeRepaint() override { Frame->ResumeRepaint(); }

        bool RepaintSuspended() const override { return Frame->RepaintSuspended(); }

        void CaughtUp() override { Frame->UpdateFrame(); }

        TFramePacing Pacing() const override { return Frame->Pacing(); }

        void SetPacing(const TFramePacing &pacing) override { Frame->SetPacing(pacing); }
    };

    struct TWorker
    {
        TManualClock Clock;
        TFrameHost Host;
        // Created in this order and freed in reverse: the frame shows the runtime's scene.
        std::unique_ptr<TStoryRuntime> Runtime;
        std::unique_ptr<TFrameComposer> Frame;
        // Reads the story for the explorer as --path reads it.
        std::unique_ptr<TStoryDriver> Driver;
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

    // The limits (StoryExplorer.cpp).
    void StopFor(TStop why);

    // Checked at every step and every few hundred lines inside one.
    bool Stopped();

    // Reading the resident size costs some microseconds: done every 64 branches played or
    // merged.
    void CheckMemory();

    QString StopReason() const;

    // Every state reachable from the roots, level by level: each finding keeps the path of
    // the fewest choices that reaches it.
    QList<TEndHit> ExploreRun(const QList<int> &roots, int run);

    // The branches (ExploreBranches.cpp).

    static void Find(TWorker &w, TFindingKind kind, int line, const QString &message,
        std::optional<TFileKind> file = std::nullopt);

    void Ending(TWorker &w, TOutcome &out, int line, bool exit);

    // Plays on from the player's state until the next choice, an ending or a stop.
    void Advance(TWorker &w, TOutcome &out);
    // The finding's words for a loop the reader met.
    QString LoopMessage(TDriveLoop loop) const;

    // Plays from state, at a choice on line (or a start), taking the choice first unless it
    // is -1.
    TOutcome RunItem(
        TWorker &w, const TStoryState &state, const TSavedGlobals &saves, int line, int choice);

    void AddWorker();

    // play(worker, i) for every i below count, on as many workers as there is work for, until
    // a limit stops them; returns how many were played.
    qsizetype Play(qsizetype count, const std::function<void(TWorker &, qsizetype)> &play);

    // Random playthroughs from root, each with its own generator from the seed, so that they
    // are the same however many jobs play them.
    void RandomRuns(int root);

    // The graph of states and the report (ExploreGraph.cpp).

    TChoicePath PathOf(int node) const;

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

    int AddNode(TNode node);

    // The start of the next playthrough that an ending leaves: the story from its start with
    // the ending's globals (and hit.Saves).
    TStoryState NextStart(const TEndHit &hit) const;

    // Merges one branch's outcome, in the order the branches were listed, so the report is
    // the same however many jobs played them. runEnds: where the endings that start the next
    // playthrough go, each once; none after the last playthrough.
    void Merge(
        const TItem &item, TOutcome &out, int run, QList<TItem> &next, QList<TEndHit> *runEnds);

    void Partial(const QString &reason);

    // A branch from the node was merged: the node's state goes with its last one.
    void Merged(int node);

    // Paths counted over the graph of states: a state on a loop has endless paths.
    void CountPaths(const QList<int> &roots);
};

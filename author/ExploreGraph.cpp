// The explorer's graph of states: each branch's outcome merged into it in the order the
// branches were listed, the paths to what was found, and the paths counted over it.
#include "ExploreWalk.h"

namespace {

// Comparing a with the room left under the cap, instead of adding first, keeps the test itself
// from wrapping. With a cap of 100, 70 + 40 compares 70 with 60 and gives 100.
uint64_t SaturatedAdd(uint64_t a, uint64_t b)
{
    return a > TStoryExplorer::PathCap - std::min(b, TStoryExplorer::PathCap)
        ? TStoryExplorer::PathCap
        : a + b;
}

uint64_t SaturatedMul(uint64_t a, uint64_t b)
{
    // Zero is answered first because the test below divides by b.
    if (a == 0 || b == 0) {
        return 0;
    }
    // The division finds an overflow before the product is formed: with a cap of 100, 30 * 4
    // compares 30 with 25 and gives 100, while 25 * 4 is still multiplied.
    return a > TStoryExplorer::PathCap / b ? TStoryExplorer::PathCap : a * b;
}

} // namespace

// Climbs from the node to its root by Parent, prepending each choice so that the path reads in the
// order of play. A root has a negative Parent and puts its stored prefix in front, which is empty
// when none was stored.
TChoicePath TStoryExplorer::TImpl::PathOf(int node) const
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

// Nodes and Edges grow together, so one index serves both. Growing them may move their elements:
// take references again after this call.
int TStoryExplorer::TImpl::AddNode(TNode node)
{
    Nodes.push_back(std::move(node));
    Edges.emplace_back();
    ++Report.States;
    return static_cast<int>(Nodes.size() - 1);
}

// Only the globals and the product fields pass from one playthrough to the next; the rest comes
// from Start.
TStoryState TStoryExplorer::TImpl::NextStart(const TEndHit &hit) const
{
    TStoryState start = Start;
    start.Variables = hit.Globals;
    start.ProductCompany = hit.ProductCompany;
    start.Product = hit.Product;
    return start;
}

// Each branch leaves by one way: an ending, a stop, an edge to a known state, a limit, or a new
// node. Findings are recorded before that, so they are kept even when the branch goes no further.
// The outcome's state and saves are moved out.
void TStoryExplorer::TImpl::Merge(
    const TItem &item, TOutcome &out, int run, QList<TItem> &next, QList<TEndHit> *runEnds)
{
    const int from = item.Node;
    // Walked only for what is reported.
    const auto path = [&] {
        TChoicePath p = PathOf(from);
        // Items count choices from 0 and paths from 1; a negative choice adds nothing.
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
        // The first branch to arrive fixes the ending's path. Later ones add only their edge and,
        // up to MaxGlobalSets, globals not listed yet.
        if (!ending.Globals.contains(hit.Globals) && ending.Globals.size() < MaxGlobalSets) {
            ending.Globals.append(hit.Globals);
        }
        edges.Endings.append(static_cast<int>(*found));
        if (runEnds) {
            // Endings that lead to the same next start with the same saves are handed on once.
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
    // Looked up before the limits, so that branches into known states still get their edges once a
    // limit is reached. Such an edge may close a loop.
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
    // One count for each choice; Merged lowers it as the branches come back.
    node.Live->Left = out.Count;
    const int index = AddNode(std::move(node));
    Seen.insert(out.Key, index);
    // Indexed anew, since AddNode may have moved what the reference above points to.
    Edges[static_cast<size_t>(from)].Nodes.append(index);
    for (int c = 0; c < out.Count; ++c) {
        next.append(TItem { index, c });
    }
}

void TStoryExplorer::TImpl::Partial(const QString &reason)
{
    // Only the first reason is kept.
    if (!Report.Partial) {
        Report.Partial = true;
        Report.PartialReason = reason;
    }
}

// To be called once for each merged branch of the node: with three choices, the third call frees
// the live state. A node marked Kept is never counted down.
void TStoryExplorer::TImpl::Merged(int node)
{
    TNode &n = Nodes[static_cast<size_t>(node)];
    if (n.Live && !n.Live->Kept && --n.Live->Left <= 0) {
        n.Live.reset();
    }
}

// Counts paths in topological order: a node passes its count on only after all its incoming edges
// have been added. Two choices of a root leading to one node make two edges, so that node gets 2
// paths. Totals are added to the report, so a second call would count them again.
void TStoryExplorer::TImpl::CountPaths(const QList<int> &roots)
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
        // A loop makes the paths endless only if something ends on it or after it.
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

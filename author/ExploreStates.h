// What the explorer keeps of a story's states: each kept state's lists shared with the equal
// lists of the states kept before it, so that states which differ in a few values cost little
// more than those values.
#pragma once

#include <cstdint>
#include <memory>
#include <tuple>

#include <QList>
#include <QMultiHash>

#include "GlobalsStore.h"
#include "StateDigest.h"
#include "StoryState.h"

// Used from one thread at a time; the lists and scenes it hands out may be read on any.
class TStateInterner
{
public:
    // Replaces the state's lists of the kinds kept in tables (its call stack, variables, menu
    // and characters) with equal lists already kept, or keeps its own for the states to come.
    // Lists that no state holds any more are let go now and then.
    void Intern(TStoryState &state);
    // The same for a whole scene: one equal to scene, kept before, or scene kept.
    std::shared_ptr<const TStoryState> InternScene(TStoryState &&scene);

private:
    template <typename T> class TTable
    {
    public:
        void Intern(QList<T> &list);

    private:
        // By a hash of the contents.
        QMultiHash<size_t, QList<T>> FLists;
        // Items of the lists kept, and of those left after they were last looked through.
        qsizetype FItems = 0;
        qsizetype FItemsLeft = 0;
    };

    template <typename R> void InternLists(R &record);

    // One table for each kind of list shared; a list of another kind (the screen objects,
    // which differ between scenes) is kept by its scene.
    std::tuple<TTable<int>, TTable<TQivVariable>, TTable<TItemPair>, TTable<QString>,
        TTable<TCharData>>
        FTables;
    QMultiHash<size_t, std::shared_ptr<const TStoryState>> FScenes;
    qsizetype FScenesLeft = 0;
};

// A story state as the explorer keeps it while branches from it remain to be played: its
// course (the place, the variables, the product, the run state and the waits) on its own,
// and the scene (background, screen objects, characters, pose, text window, menu, fonts,
// titles, sound) shared with every equal scene kept: the states at one choice mostly differ
// in their variables, and a whole state is over a kilobyte before its lists.
class TKeptState
{
public:
    TKeptState() = default;
    TKeptState(TStoryState state, TStateInterner &interner);

    // The state whole again.
    TStoryState State() const;

    const QList<TQivVariable> &Variables() const { return FCourse.Variables; }

private:
    TStoryCourse FCourse;
    // The rest of the state, its course left as a new state has it.
    std::shared_ptr<const TStoryState> FScene;
};

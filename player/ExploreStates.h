// What the explorer keeps of a story's states: a fixed-size digest of everything that decides
// what the story does next, and each kept state's lists shared with the equal lists of the
// states kept before it, so that states which differ in a few values cost little more than
// those values.
#pragma once

#include <cstdint>

#include <QList>
#include <QMultiHash>

#include "GlobalsStore.h"
#include "StoryState.h"

struct TStateDigest
{
    quint64 High = 0;
    quint64 Low = 0;

    friend bool operator==(const TStateDigest &, const TStateDigest &) = default;
};

inline size_t qHash(const TStateDigest &digest, size_t seed = 0) noexcept
{
    return static_cast<size_t>(digest.Low) ^ seed;
}

// The digest of the place and its call stack, the text block, the run state, the variables,
// the menu items and buttons on offer, the characters, the product and the globals saved.
TStateDigest StateDigest(const TStoryState &state, const TSavedGlobals &saves);

// Used from one thread at a time; the lists it hands out may be copied on any.
class TStateInterner
{
public:
    // Replaces the state's call stack, variables, menu and characters with equal lists
    // already kept, or keeps its own for the states to come. Lists that no state holds any
    // more are let go now and then.
    void Intern(TStoryState &state);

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

    TTable<int> FStacks;
    TTable<TQivVariable> FVariables;
    TTable<TItemPair> FMenuItems;
    TTable<QString> FCaptions;
    TTable<TCharData> FCharacters;
};

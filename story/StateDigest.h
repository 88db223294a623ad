// A fixed-size digest of everything in a story's state that decides what the story does next:
// two states with one digest play on alike. The explorer keys the states it has seen by it,
// and the automatic reader knows a page it comes back to with nothing changed.
#pragma once

#include <QHashFunctions>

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

// The digest of the fields that decide what the story does next (marked so in the state's
// field lists: the place and its call stack, the text block, the run state, the variables,
// the menu items and buttons on offer, the characters, the product) and of the globals saved.
TStateDigest StateDigest(const TStoryState &state, const TSavedGlobals &saves);

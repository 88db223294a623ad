// What the explorer keeps of a story's states: a fixed-size digest of everything that decides
// what the story does next, and each kept state's lists shared with the equal lists of the
// states kept before it, so that states which differ in a few values cost little more than
// those values.
#pragma once

#include <cstdint>
#include <memory>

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

// Used from one thread at a time; the lists and scenes it hands out may be read on any.
class TStateInterner
{
public:
    // Replaces the state's call stack, variables, menu and characters with equal lists
    // already kept, or keeps its own for the states to come. Lists that no state holds any
    // more are let go now and then.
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

    TTable<int> FStacks;
    TTable<TQivVariable> FVariables;
    TTable<TItemPair> FMenuItems;
    TTable<QString> FCaptions;
    TTable<TCharData> FCharacters;
    QMultiHash<size_t, std::shared_ptr<const TStoryState>> FScenes;
    qsizetype FScenesLeft = 0;
};

// A story state as the explorer keeps it while branches from it remain to be played: what
// tells states apart (the place, the variables, the product, the run state and the waits)
// on its own, and the scene (background, screen objects, characters, pose, text window,
// menu, fonts, titles, sound) shared with every equal scene kept: the states at one choice
// mostly differ in their variables, and a whole state is over a kilobyte before its lists.
class TKeptState
{
public:
    TKeptState() = default;
    TKeptState(TStoryState state, TStateInterner &interner);

    // The state whole again.
    TStoryState State() const;

    const QList<TQivVariable> &Variables() const { return FVariables; }

private:
    TDocPlace FPlace;
    QList<TQivVariable> FVariables;
    bool FLocalsOnly = false;
    QString FProductCompany;
    QString FProduct;
    TRunState FRunState = rsRunning;
    bool FScriptEnded = false;
    bool FInTextBlock = false;
    bool FCutSound = false;
    uint32_t FWaitMs = 0;
    TFramePacing FPacing;
    // The rest of the state, the fields above left as a new state has them.
    std::shared_ptr<const TStoryState> FScene;
};

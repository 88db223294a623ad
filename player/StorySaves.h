// The reader's saves of a story: the numbered slots, the quick slot and the place kept when
// the window closes. A save is made at any moment the story waits; loading one checks it
// whole first (its file, its story, every picture and sound it names) and changes nothing
// when a check fails, then finds its line again in a script edited since, and puts the
// story back exactly as it was.
#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "SaveFile.h"
#include "SaveStore.h"

class TStoryPlayer;

class TStorySaves
{
public:
    explicit TStorySaves(TStoryPlayer &player);

    // The story the player opened; saves of the store are those of this story from now on.
    void StoryOpened();

    TSaveStore &Store() { return FStore; }

    const TSaveStore &Store() const { return FStore; }

    // The save of the story as it stands now.
    TSaveData Make() const;
    // Writes the save into path, the story's folder made first; fails with the reason.
    void SaveTo(const QString &path);
    // Loads the save from path into the player, or fails with the reason and changes
    // nothing.
    void LoadFrom(const QString &path);

    // What each numbered slot holds: its page, or nothing (an empty slot, or one that cannot
    // be read, with the reason in problem). Only each file's summary is read; a slot that
    // shows here may still be refused when it is loaded.
    struct TSlot
    {
        std::optional<TSaveInfo> Info;
        QString Problem;
    };

    QList<TSlot> Slots() const;

    // The first words of a page as the reader sees them, markup taken out.
    static QString FirstWords(const QString &text, int maxChars = 60);

private:
    TStoryPlayer &FPlayer;
    TSaveStore FStore;
};

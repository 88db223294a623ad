// Where a story's saves live, and which of its pages the reader has seen. Each story has a
// folder of its own under the user's data folder: the product's when the script sets one
// (found in the script before it plays, so the saves are known when it opens), otherwise
// its script file's. The folder holds the numbered slots, the quick slot, the place kept
// when the window closed, and the pages seen.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_set>

#include <QString>
#include <QStringList>

class TSaveStore
{
public:
    static constexpr int SlotCount = 12;

    // The story of a script: lines are its expanded lines, path the file it came from.
    void SetStory(const QStringList &lines, const QString &path);
    // No story: nothing is kept and nothing is seen.
    void Clear();

    bool HasStory() const { return !FKey.isEmpty(); }

    // "product:COMPANY/NAME" or "script:ABSOLUTE PATH", in lower case for products.
    const QString &StoryKey() const { return FKey; }

    // The story's folder; it is made when a save is written.
    const QString &Folder() const { return FFolder; }

    // Slots count from 1.
    QString SlotPath(int slot) const;
    QString QuickPath() const;
    QString ContinuePath() const;

    // A page is known by its text; a page of the same words elsewhere counts as seen too.
    static uint64_t PageKey(const QString &text);

    bool Seen(uint64_t page) const { return FSeen.count(page) > 0; }

    void MarkSeen(uint64_t page);
    // Writes the pages seen when new ones were marked; fails with "Cannot create ...".
    void SaveSeen();

    // The files a story's folder holds.
    static QStringList FileNames();
    // Removes from the folder what writes of its files left when they were killed halfway.
    void RemoveLeftovers() const;

    // Told when the pages seen cannot be read.
    std::function<void(const QString &)> FOnLog;

private:
    void LoadSeen();

    QString FKey;
    QString FFolder;
    std::unordered_set<uint64_t> FSeen;
    bool FSeenDirty = false;
};

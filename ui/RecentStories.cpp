/*
 * Keeps a bounded, most-recent-first list of stories. Asking for the list or adding to it reads
 * the file again first, so that what another window wrote is taken in, and a changed list is
 * written back whole. With an empty path the list lives in memory alone.
 */
#include "RecentStories.h"

#include "FilenameUtils.h"
#include "KeptFiles.h"
#include "KeptSettings.h"
#include "QivErrors.h"
#include "TextFiles.h"

TRecentStories::TRecentStories(QString path, std::function<void(const QString &)> log)
    : FPath(std::move(path))
    , FLog(std::move(log))
{ }

QStringList TRecentStories::Stories()
{
    Read();
    return FStories;
}

void TRecentStories::Add(const QString &story)
{
    Read();
    const QString key = SameFileKey(story);
    // A name with a line break in it cannot be kept as one line.
    if (key.contains(QLatin1Char('\n')) || key.contains(QLatin1Char('\r'))) {
        return;
    }
    // Taking the key out before putting it on top keeps it in the list once: with ten stories
    // kept, a new one makes eleven and the oldest goes.
    FStories.removeAll(key);
    FStories.prepend(key);
    while (FStories.size() > MaxCount) {
        FStories.removeLast();
    }
    Keep();
}

void TRecentStories::Clear()
{
    FStories.clear();
    Keep();
}

void TRecentStories::Read()
{
    if (!FPath.isEmpty()) {
        const TFileBytes file = ReadRegularFile(FPath, MaxBytes);
        if (file.Status != TFileBytes::Read && file.Status != TFileBytes::Missing) {
            FLog(QStringLiteral("The recent stories are not read: %1")
                     .arg(CannotOpenFile(FPath, file.Reason).Message()));
        }
        FStories = RecentListFrom(file.Bytes, MaxCount);
    }
    QStringList kept;
    for (const QString &story : std::as_const(FStories)) {
        if (FileExists(story)) {
            kept.append(story);
        } else {
            FLog(QStringLiteral("Recent story no longer there, dropped: %1").arg(story));
        }
    }
    // Stories are only ever left out here, so equal sizes mean an unchanged list and no write.
    if (kept.size() != FStories.size()) {
        FStories = kept;
        Keep();
    }
}

void TRecentStories::Keep()
{
    if (FPath.isEmpty()) {
        return;
    }
    try {
        WriteKeptFile(FPath, RecentListBytes(FStories), ConfigFolderFiles());
    } catch (const EQivError &e) {
        FLog(QStringLiteral("The recent stories are not kept: %1").arg(e.Message()));
    }
}

// The record of story time's files: each entry is filled once, by the first player that
// names its file, while the others that name it wait for that and take what it gave.
#include "StoryTimeFiles.h"

#include "PictureLoader.h"
#include "PlayerCommands.h"
#include "QivErrors.h"
#include "SoundPlayer.h"

std::shared_ptr<TStoryTimeFiles::TEntry> TStoryTimeFiles::Entry(
    QHash<QString, std::shared_ptr<TEntry>> &entries, const QString &key)
{
    const std::lock_guard lock(FLock);
    std::shared_ptr<TEntry> &entry = entries[key];
    if (!entry) {
        entry = std::make_shared<TEntry>();
    }
    return entry;
}

void TStoryTimeFiles::Rethrow(const TEntry &entry)
{
    if (entry.Failure) {
        std::rethrow_exception(entry.Failure);
    }
}

QString TStoryTimeFiles::Find(const TResourceFile &file)
{
    // The folder and the extensions follow from the kind and the lookup.
    QString key;
    key.reserve(file.Folder.size() + file.Name.size() + 3);
    key += QChar(u'0' + static_cast<int>(file.Kind));
    key += QChar(u'0' + static_cast<int>(file.Lookup));
    key += file.Folder;
    key += QChar(0);
    key += file.Name;
    const std::shared_ptr<TEntry> entry = Entry(FFound, key);
    std::call_once(entry->Once, [&] {
        try {
            entry->Path = LocateResource(file);
        } catch (const EQivError &) {
            entry->Failure = std::current_exception();
        }
    });
    Rethrow(*entry);
    return entry->Path;
}

void TStoryTimeFiles::CheckSound(const QString &path, bool sample)
{
    const std::shared_ptr<TEntry> entry
        = Entry(FSounds, (sample ? QStringLiteral("s") : QStringLiteral("m")) + path);
    std::call_once(entry->Once, [&] {
        try {
            TSoundPlayer::CheckFile(path, sample);
        } catch (const EQivError &) {
            entry->Failure = std::current_exception();
        }
    });
    Rethrow(*entry);
}

QImage TStoryTimeFiles::Picture(const QString &path, bool *damaged)
{
    const std::shared_ptr<TEntry> entry = Entry(FPictures, path);
    QImage fresh;
    // A refusal for the budget leaves the entry to be filled by the next one who asks.
    std::call_once(entry->Once, [&] {
        try {
            fresh = LoadPicture(path, &entry->Damaged);
        } catch (const EPictureBudget &) {
            throw;
        } catch (const EQivError &) {
            entry->Failure = std::current_exception();
            return;
        }
        const std::lock_guard lock(FLock);
        const qint64 bytes = fresh.sizeInBytes();
        if (FKeptBytes + bytes <= (qint64(PictureBudgetMb()) << 20) / 4) {
            FKeptBytes += bytes;
            entry->Picture = fresh;
        }
    });
    Rethrow(*entry);
    if (damaged) {
        *damaged = entry->Damaged;
    }
    if (!entry->Picture.isNull()) {
        return entry->Picture;
    }
    if (!fresh.isNull()) {
        return fresh;
    }
    // Not kept: the shared pictures have it while something shows it.
    return LoadPicture(path);
}

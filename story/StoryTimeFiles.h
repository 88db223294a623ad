// What story time learns of the files a story names, once per run: where each file a command
// names is found, what checking each sound gave, and each picture decoded. The explorer's
// players share one record; a path played has its own, for as long as it plays.
#pragma once

#include <exception>
#include <memory>
#include <mutex>

#include <QHash>
#include <QImage>
#include <QString>

struct TResourceFile;

// Safe to use from the explorer's threads at once. A file changed during the run is not a
// concern of story time: the run goes by what each file gave the first time it was named,
// which is what lets a loop name a sound a million times and open it once.
class TStoryTimeFiles
{
public:
    // LocateResource of the file, looked up the first time only; fails as it failed then.
    QString Find(const TResourceFile &file);
    // TSoundPlayer::CheckFile, once per path and way of reading (decoded whole or streamed).
    void CheckSound(const QString &path, bool sample);
    // LoadPicture, once per path. The picture is kept for the run while the pictures kept stay
    // within a quarter of the picture budget; past that, one that nothing shows any more is
    // decoded again when it is shown again. A picture refused for the budget was refused for
    // what else was shown then, so it is asked for again the next time.
    QImage Picture(const QString &path, bool *damaged);

private:
    struct TEntry
    {
        std::once_flag Once;
        QString Path;
        QImage Picture;
        bool Damaged = false;
        // The failure the file gave, given again each time it is named.
        std::exception_ptr Failure;
    };

    std::shared_ptr<TEntry> Entry(
        QHash<QString, std::shared_ptr<TEntry>> &entries, const QString &key);
    // Given again: the failure the file gave, or what it was found or decoded to.
    static void Rethrow(const TEntry &entry);

    std::mutex FLock;
    QHash<QString, std::shared_ptr<TEntry>> FFound;
    QHash<QString, std::shared_ptr<TEntry>> FSounds;
    QHash<QString, std::shared_ptr<TEntry>> FPictures;
    // What the pictures kept take.
    qint64 FKeptBytes = 0;
};

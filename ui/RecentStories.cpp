#include "RecentStories.h"

#include <QDir>
#include <QFileInfo>

#include "FilenameUtils.h"
#include "KeptSettings.h"
#include "QivErrors.h"
#include "TextFiles.h"

namespace {

// One spelling for every path to the same file, so that a story is listed once.
QString SameFileKey(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

} // namespace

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
        QStringList lines;
        if (QFileInfo::exists(FPath)) {
            try {
                lines = SplitLines(QString::fromUtf8(ReadFileBytes(FPath, MaxBytes)));
            } catch (const EQivError &e) {
                FLog(QStringLiteral("The recent stories are not read: %1").arg(e.Message()));
            }
        }
        FStories.clear();
        for (const QString &line : std::as_const(lines)) {
            // Lines that are no absolute path were not written by this program.
            if (IsAbsolutePath(line) && !FStories.contains(SameFileKey(line))
                && FStories.size() < MaxCount) {
                FStories.append(SameFileKey(line));
            }
        }
    }
    QStringList kept;
    for (const QString &story : std::as_const(FStories)) {
        if (FileExists(story)) {
            kept.append(story);
        } else {
            FLog(QStringLiteral("Recent story no longer there, dropped: %1").arg(story));
        }
    }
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
        QByteArray bytes;
        for (const QString &story : std::as_const(FStories)) {
            bytes += story.toUtf8() + '\n';
        }
        WriteKeptFile(FPath, bytes, ConfigFolderFiles());
    } catch (const EQivError &e) {
        FLog(QStringLiteral("The recent stories are not kept: %1").arg(e.Message()));
    }
}

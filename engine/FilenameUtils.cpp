#include "FilenameUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include "QivErrors.h"

QString NormalizeSeparators(const QString &name)
{
    QString result = name;
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return result;
}

bool IsAbsolutePath(const QString &path)
{
    return QDir::isAbsolutePath(path);
}

bool FileExists(const QString &path)
{
    return QFileInfo(path).isFile();
}

QString NotARegularFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isFile()) {
        return QString();
    }
    return info.isDir() ? QStringLiteral("Is a directory") : QStringLiteral("Not a regular file");
}

namespace {

// The explorer reads folders from several threads at once.
std::mutex FolderCacheLock;

QHash<QString, QStringList> &FolderCache()
{
    static QHash<QString, QStringList> cache;
    return cache;
}

QStringList ListFolder(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

QStringList FolderEntries(const QString &folder)
{
    const std::lock_guard lock(FolderCacheLock);
    auto &cache = FolderCache();
    auto it = cache.find(folder);
    if (it == cache.end()) {
        it = cache.insert(folder, ListFolder(folder));
    }
    return *it;
}

void ClearFolderCache()
{
    const std::lock_guard lock(FolderCacheLock);
    FolderCache().clear();
}

QString ResolveCase(const QString &path, bool useCache)
{
    if (path.isEmpty()) {
        return QString();
    }
    if (QFileInfo::exists(path)) {
        return path;
    }

    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = QStringLiteral("/");
    for (const QString &part : parts) {
        const QString exact = current + part;
        if (QFileInfo::exists(exact)) {
            current = exact + QLatin1Char('/');
            continue;
        }
        QString match;
        const QStringList entries = useCache ? FolderEntries(current) : ListFolder(current);
        for (const QString &entry : entries) {
            if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                match = entry;
                break;
            }
        }
        if (match.isEmpty()) {
            return QString();
        }
        current = current + match + QLatin1Char('/');
    }
    current.chop(1);
    return current;
}

QString InFolder(const QString &folder, const QString &name)
{
    const QString local = NormalizeSeparators(name);
    return QDir::isAbsolutePath(local) ? local : folder + local;
}

bool LeavesFolder(const QString &root, const QString &folder, const QString &name)
{
    const QString local = NormalizeSeparators(name);
    // Qt also takes ":name" for a path into the program's own resources.
    if (QDir::isAbsolutePath(local)) {
        return true;
    }
    const QString top = QDir::cleanPath(root);
    const QString path = QDir::cleanPath(folder + local);
    return path != top && !path.startsWith(top + QLatin1Char('/'));
}

QString OutsideFolderText(const QString &name)
{
    return QStringLiteral("File outside the story's folder: \"%1\"").arg(name);
}

QString ResourcePath(const QString &folder, const QString &name)
{
    const QString path = InFolder(folder, name);
    const QString resolved = ResolveCase(path);
    return resolved.isEmpty() ? path : resolved;
}

QString FindFileExt(const QString &base, const QStringList &exts)
{
    const QString localBase = NormalizeSeparators(base);
    for (const QString &ext : exts) {
        QString resolved = ResolveCase(localBase + QLatin1Char('.') + ext);
        if (!resolved.isEmpty() && FileExists(resolved)) {
            return resolved;
        }
    }
    return QString();
}

QString AppDataFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (folder.isEmpty()) {
        throw EQivError(QStringLiteral("Cannot obtain special folder path."));
    }
    QDir().mkpath(folder);
    return folder;
}

namespace {

// The name mkstemp gives a temporary file of the target: the target's name, a dot and
// six letters or digits.
bool IsSaveLeftover(const QString &entry, const QString &target)
{
    if (entry.size() != target.size() + 7 || !entry.startsWith(target)
        || entry.at(target.size()) != QLatin1Char('.')) {
        return false;
    }
    for (qsizetype i = target.size() + 1; i < entry.size(); ++i) {
        const QChar c = entry.at(i);
        if (c.unicode() > 0x7F || !c.isLetterOrNumber()) {
            return false;
        }
    }
    return true;
}

} // namespace

void RemoveSaveLeftovers(const QString &path)
{
    const QFileInfo info(path);
    QDir folder = info.absoluteDir();
    const QString target = info.fileName();
    const QStringList entries = folder.entryList(
        { target + QStringLiteral(".*") }, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        if (IsSaveLeftover(entry, target)) {
            folder.remove(entry);
        }
    }
}

void MakeFolder(const QString &folder)
{
    if (QFileInfo(folder).isDir()) {
        return;
    }
    // Each missing folder from the top down, so that the reason is the one of the folder
    // that could not be made ("Not a directory" when a file stands in the way).
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QString current;
    int error = 0;
    for (const QString &part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        current += QLatin1Char('/') + part;
        if (::mkdir(QFile::encodeName(current).constData(), 0777) != 0 && errno != EEXIST) {
            error = errno;
            break;
        }
    }
    if (error == 0 && !QFileInfo(folder).isDir()) {
        error = QFileInfo::exists(absolute) ? EEXIST : ENOTDIR;
    }
    if (error != 0) {
        throw EFCreateError(QStringLiteral("Cannot create folder \"%1\". %2")
                                .arg(folder, QString::fromLocal8Bit(std::strerror(error))));
    }
}

void WriteFileAtomically(const QString &path, const QByteArray &bytes)
{
    // QSaveFile is not used: a write cut short by a full disk can still be committed.
    const QByteArray target = QFile::encodeName(path);
    QByteArray temp = target + ".XXXXXX";
    int error = 0;
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = errno;
    } else {
        const char *data = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0 && error == 0) {
            const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                error = written < 0 ? errno : ENOSPC;
            } else {
                data += written;
                left -= written;
            }
        }
        if (error == 0 && ::fchmod(fd, 0644) != 0) {
            error = errno;
        }
        if (error == 0 && ::fsync(fd) != 0) {
            error = errno;
        }
        if (::close(fd) != 0 && error == 0) {
            error = errno;
        }
        if (error == 0 && ::rename(temp.constData(), target.constData()) != 0) {
            error = errno;
        }
        if (error != 0) {
            ::unlink(temp.constData());
        }
    }
    if (error != 0) {
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
}

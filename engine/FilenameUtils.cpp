#include "FilenameUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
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

// Hands out the cache itself, so callers must hold FolderCacheLock as long as they use the
// reference.
QHash<QString, QStringList> &FolderCache()
{
    static QHash<QString, QStringList> cache;
    return cache;
}

QStringList ListFolder(const QString &folder)
{
    // Sorting by name settles which entry wins when several differ only in case. Hidden and System
    // bring in dot files and special entries, which would otherwise not be matched.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Returns a copy taken under the lock, so a caller can go through it while another thread clears
// the cache. The lock is also held while the folder is read.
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
    // Returned as written, so a relative path stays relative here, while a path found by the walk
    // below is absolute.
    if (QFileInfo::exists(path)) {
        return path;
    }

    // Cleaning first resolves "..": "/x/none/../b" becomes "/x/b", where a walk through the raw
    // parts would stop at "none".
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = QStringLiteral("/");
    for (const QString &part : parts) {
        const QString exact = current + part;
        // An exact match is final and the walk does not come back to it: with both "img" and "IMG"
        // present, "img/a.png" is not found if the file is only in "IMG".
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
    // Each step leaves a "/" at the end for the next part; the last one is taken off.
    current.chop(1);
    return current;
}

QString InFolder(const QString &folder, const QString &name)
{
    const QString local = NormalizeSeparators(name);
    // Joined without a separator, so folder has to end with "/".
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
        // ResolveCase also matches folders; one named like the file is passed over and the next
        // extension tried.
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
    // Seven more characters, the dot and six others: "save.dat" has 8, so "save.dat.a1B2c3" has
    // 15.
    if (entry.size() != target.size() + 7 || !entry.startsWith(target)
        || entry.at(target.size()) != QLatin1Char('.')) {
        return false;
    }
    for (qsizetype i = target.size() + 1; i < entry.size(); ++i) {
        const QChar c = entry.at(i);
        // isLetterOrNumber also accepts letters outside ASCII, which mkstemp does not use.
        if (c.unicode() > 0x7F || !c.isLetterOrNumber()) {
            return false;
        }
    }
    return true;
}

} // namespace

void RemoveSaveLeftovers(const QString &folder, const QStringList &names)
{
    QStringList filters;
    for (const QString &name : names) {
        filters.append(name + QStringLiteral(".??????"));
    }
    const QDir dir(folder);
    const QStringList entries
        = dir.entryList(filters, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &entry : entries) {
        const QString target = entry.chopped(7);
        if (!names.contains(target) || !IsSaveLeftover(entry, target)) {
            continue;
        }
        const QByteArray path = QFile::encodeName(dir.filePath(entry));
        const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            continue;
        }
        // A writer holds the lock from before its first byte to the rename; once this lock is
        // taken no writer can take the file again, and the name is checked to still be it.
        struct stat locked = {};
        struct stat named = {};
        if (::fstat(fd, &locked) == 0 && S_ISREG(locked.st_mode)
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.constData(), &named) == 0
            && named.st_dev == locked.st_dev && named.st_ino == locked.st_ino) {
            ::unlink(path.constData());
        }
        ::close(fd);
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
        // EEXIST is passed over even when a file has the name: if more parts follow, the next
        // mkdir reports the reason, and if it is the last part, the isDir check after the loop
        // finds it.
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

namespace {

// A temporary file beside target, created and locked; -1 and errno when none can be made.
int LockedTemporary(const QByteArray &target, QByteArray &temp)
{
    // A cleanup may take a file between its creation and its lock: then another name.
    for (int attempt = 0; attempt < 10; ++attempt) {
        temp = target + ".XXXXXX";
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) {
            return -1;
        }
        int locked = 0;
        do {
            locked = ::flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        struct stat mine = {};
        struct stat named = {};
        if (locked != 0) {
            // No locks on this file system: a cleanup cannot lock the file either, so it never
            // removes it.
            return fd;
        }
        if (::fstat(fd, &mine) == 0 && ::lstat(temp.constData(), &named) == 0
            && mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

} // namespace

void WriteFileAtomically(const QString &path, const QByteArray &bytes)
{
    // QSaveFile is not used: a write cut short by a full disk can still be committed.
    const QByteArray target = QFile::encodeName(path);
    QByteArray temp;
    int error = 0;
    const int fd = LockedTemporary(target, temp);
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
        // Renamed, or removed, while the lock is still held: no cleanup can take it first.
        if (error == 0 && ::rename(temp.constData(), target.constData()) != 0) {
            error = errno;
        }
        if (error != 0) {
            ::unlink(temp.constData());
        }
        // The bytes reached the disk before the rename (fsync), so closing cannot lose them.
        ::close(fd);
    }
    if (error != 0) {
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
}

void WriteKeptFile(const QString &path, const QByteArray &bytes, const QStringList &folderFiles)
{
    const QString folder = QFileInfo(path).absolutePath();
    MakeFolder(folder);
    RemoveSaveLeftovers(folder, folderFiles);
    WriteFileAtomically(path, bytes);
}

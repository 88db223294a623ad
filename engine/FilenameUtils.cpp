#include "FilenameUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

namespace {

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

const QStringList &FolderEntries(const QString &folder)
{
    auto &cache = FolderCache();
    auto it = cache.find(folder);
    if (it == cache.end()) {
        it = cache.insert(folder, ListFolder(folder));
    }
    return *it;
}

} // namespace

void ClearFolderCache()
{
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

QString ResourcePath(const QString &folder, const QString &name)
{
    const QString path = folder + NormalizeSeparators(name);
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

#include "FilenameUtils.h"

#include <QDir>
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

const QStringList &FolderEntries(const QString &folder)
{
    auto &cache = FolderCache();
    auto it = cache.find(folder);
    if (it == cache.end()) {
        QStringList entries = QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        it = cache.insert(folder, entries);
    }
    return *it;
}

} // namespace

void ClearFolderCache()
{
    FolderCache().clear();
}

QString ResolveCase(const QString &path)
{
    if (path.isEmpty())
        return QString();
    if (QFileInfo::exists(path))
        return path;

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
        for (const QString &entry : FolderEntries(current)) {
            if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                match = entry;
                break;
            }
        }
        if (match.isEmpty())
            return QString();
        current = current + match + QLatin1Char('/');
    }
    current.chop(1);
    return current;
}

QString FindFileExt(const QString &base, const QStringList &exts)
{
    const QString localBase = NormalizeSeparators(base);
    for (const QString &ext : exts) {
        const QString resolved = ResolveCase(localBase + QLatin1Char('.') + ext);
        if (!resolved.isEmpty() && FileExists(resolved))
            return resolved;
    }
    return QString();
}

QString AppDataFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (folder.isEmpty())
        throw EQivError(QStringLiteral("Cannot obtain special folder path."));
    QDir().mkpath(folder);
    return folder;
}

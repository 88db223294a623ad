#include "KeptFiles.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtEndian>

#include "FilenameUtils.h"
#include "QivErrors.h"

namespace {

// A folder of this process's own in the temporary folder (mode 0700), gone with it.
class TPrivateCopy
{
public:
    TPrivateCopy()
    {
        if (!FDir.isValid()) {
            throw EFCreateError(QStringLiteral("Cannot create folder \"%1\". %2")
                                    .arg(FDir.path(), FDir.errorString()));
        }
    }

    QString Path() const { return FDir.filePath(QStringLiteral("kept.ini")); }

private:
    QTemporaryDir FDir;
};

// A key of nothing but "/" (or nothing at all, from a line "=VALUE") is empty to QSettings,
// which can then neither read nor write it as it was.
bool UsableKey(const QString &key)
{
    return std::any_of(key.cbegin(), key.cend(), [](QChar c) { return c != QLatin1Char('/'); });
}

// QSettings writes a file of its own, which is at most a few times the values' text.
constexpr qint64 MaxCopyBytes = qint64(64) << 20;

} // namespace

QVariantMap ParseKeptIni(const QByteArray &bytes)
{
    const TPrivateCopy copy;
    WriteFileAtomically(copy.Path(), bytes);
    const QSettings settings(copy.Path(), QSettings::IniFormat);
    QVariantMap values;
    for (const QString &key : settings.allKeys()) {
        if (UsableKey(key)) {
            values.insert(key, settings.value(key));
        }
    }
    return values;
}

QByteArray KeptIniBytes(const QVariantMap &values)
{
    if (values.isEmpty()) {
        return QByteArray();
    }
    const TPrivateCopy copy;
    {
        QSettings settings(copy.Path(), QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            if (UsableKey(it.key())) {
                settings.setValue(it.key(), it.value());
            }
        }
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            throw EFCreateError(
                QStringLiteral("Cannot create file \"%1\". QSettings could not write it.")
                    .arg(copy.Path()));
        }
    }
    // Values it cannot write leave no file.
    const TFileBytes written = ReadRegularFile(copy.Path(), MaxCopyBytes);
    if (written.Status != TFileBytes::Read && written.Status != TFileBytes::Missing) {
        throw CannotOpenFile(copy.Path(), written.Reason);
    }
    return written.Bytes;
}

TKeptIni ReadKeptIni(const QString &path, qint64 maxBytes)
{
    TKeptIni kept;
    const TFileBytes file = ReadRegularFile(path, maxBytes);
    kept.Status = file.Status;
    kept.Reason = file.Reason;
    if (file.Status == TFileBytes::Read) {
        try {
            kept.Values = ParseKeptIni(file.Bytes);
        } catch (const EQivError &e) {
            kept.Status = TFileBytes::Failed;
            kept.Reason = e.Message();
        }
    }
    return kept;
}

std::vector<uint64_t> SeenPagesFrom(const QByteArray &bytes)
{
    std::vector<uint64_t> keys;
    if (bytes.size() % 8 != 0) {
        return keys;
    }
    keys.reserve(static_cast<size_t>(bytes.size() / 8));
    for (qsizetype at = 0; at + 8 <= bytes.size(); at += 8) {
        keys.push_back(qFromLittleEndian<quint64>(bytes.constData() + at));
    }
    return keys;
}

QByteArray SeenPagesBytes(std::vector<uint64_t> keys)
{
    std::sort(keys.begin(), keys.end());
    QByteArray bytes(qsizetype(keys.size()) * 8, Qt::Uninitialized);
    for (size_t i = 0; i < keys.size(); ++i) {
        qToLittleEndian<quint64>(keys[i], bytes.data() + i * 8);
    }
    return bytes;
}

QString SameFileKey(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

QStringList RecentListFrom(const QByteArray &bytes, int maxCount)
{
    QStringList stories;
    for (const QString &line : SplitLines(QString::fromUtf8(bytes))) {
        if (stories.size() >= maxCount) {
            break;
        }
        // Not IsAbsolutePath, which takes Qt's ":" resources for absolute too; and no path
        // holds a NUL.
        if (line.startsWith(QLatin1Char('/')) && !line.contains(QChar(u'\0'))) {
            const QString key = SameFileKey(line);
            if (!stories.contains(key)) {
                stories.append(key);
            }
        }
    }
    return stories;
}

QByteArray RecentListBytes(const QStringList &stories)
{
    QByteArray bytes;
    for (const QString &story : stories) {
        bytes += story.toUtf8() + '\n';
    }
    return bytes;
}

#include "KeptSettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

#include "FilenameUtils.h"
#include "KeptFiles.h"
#include "QivErrors.h"

namespace {

// Named for the reader's choices it held first; the name stays so that nobody loses them.
QString KeptSettingsPath()
{
    try {
        return AppDataFolder() + QStringLiteral("/QivParser/reading.ini");
    } catch (const EQivError &) {
        return QString();
    }
}

} // namespace

TKeptSettings::TKeptSettings()
    : FPath(KeptSettingsPath())
{
    FValues = Read();
}

QVariantMap TKeptSettings::Read()
{
    FRefused.clear();
    if (FPath.isEmpty()) {
        return QVariantMap();
    }
    const TKeptIni file = ReadKeptIni(FPath, MaxBytes);
    if (file.Status != TFileBytes::Read && file.Status != TFileBytes::Missing) {
        FRefused = QStringLiteral("The reader's choices in \"%1\" are not read: %2.")
                       .arg(FPath, file.Reason);
    }
    return file.Values;
}

bool TKeptSettings::Value(const QString &key, bool defaultValue) const
{
    return FValues.value(key, defaultValue).toBool();
}

void TKeptSettings::Keep(
    const QString &key, bool value, const std::function<void(const QString &)> &log)
{
    if (FPath.isEmpty()) {
        return;
    }
    // A file that cannot be read is no file of choices: the new one takes its place.
    QVariantMap values = Read();
    if (!FRefused.isEmpty()) {
        log(FRefused);
    }
    values.insert(key, value);
    try {
        WriteKeptFile(FPath, KeptIniBytes(values), { QFileInfo(FPath).fileName() });
        FValues = values;
    } catch (const EQivError &e) {
        log(QStringLiteral("The reader's choices are not kept: %1").arg(e.Message()));
    }
}

QString ConfigFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/QivParser/");
}

QStringList ConfigFolderFiles()
{
    return { QStringLiteral("window.ini"), QStringLiteral("recent.txt") };
}

QString SettingsFilePath()
{
    const QFileInfo program(QCoreApplication::applicationFilePath());
    QString beside = program.absolutePath() + QLatin1Char('/') + program.completeBaseName()
        + QStringLiteral(".ini");
    // Anything beside the program is its settings file, as it always was: a folder or a FIFO
    // there is reported by the reader rather than passed over for another file.
    if (QFileInfo::exists(beside) || ConfigFolder().isEmpty()) {
        return beside;
    }
    return ConfigFolder() + QStringLiteral("qivparser.ini");
}

#include "KeptSettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "FilenameUtils.h"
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

bool KeptSetting(const QString &key, bool defaultValue)
{
    const QString path = KeptSettingsPath();
    return path.isEmpty() ? defaultValue
                          : QSettings(path, QSettings::IniFormat).value(key, defaultValue).toBool();
}

void KeepSetting(const QString &key, bool value)
{
    const QString path = KeptSettingsPath();
    if (!path.isEmpty()) {
        QSettings(path, QSettings::IniFormat).setValue(key, value);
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

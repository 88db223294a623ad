#include "KeptSettings.h"

#include <QSettings>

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

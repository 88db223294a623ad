/*
 * Loads the settings lines into memory and answers queries from them. Load replaces the lines held
 * before; the queries then search them from the top on each call and share IsKeyLine for matching.
 */
#include "SettingsFile.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>

#include "FilenameUtils.h"

void TSettingsFile::Load(const QString &path)
{
    // Cleared before any check, so that a refused or unreadable file leaves no lines from an
    // earlier load.
    FLines.clear();
    // A FIFO, a device or a huge file would keep the program from starting.
    QString refused = NotARegularFile(path);
    if (refused.isEmpty() && QFileInfo(path).size() > MaxBytes) {
        refused = QStringLiteral("it is larger than %1 kB").arg(MaxBytes / 1024);
    }
    if (!refused.isEmpty()) {
        if (FOnLog) {
            FOnLog(QStringLiteral("Settings file \"%1\" not read: %2. Every setting has its "
                                  "default.")
                       .arg(path, refused));
        }
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    // The read is capped too, in case the file has grown since its size was checked. A final line
    // break leaves an empty last line, which matches no key as it has no "=".
    FLines = QString::fromUtf8(file.read(MaxBytes)).split(QLatin1Char('\n'));
    for (QString &line : FLines) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
    }
}

namespace {

// Sets eq to the position of the first "=", or -1, so that the caller can cut the value out after
// a match.
bool IsKeyLine(const QString &line, const QString &key, qsizetype &eq)
{
    eq = line.indexOf(QLatin1Char('='));
    return eq >= 0 && line.left(eq).compare(key, Qt::CaseInsensitive) == 0;
}

} // namespace

bool TSettingsFile::HasKey(const QString &key) const
{
    qsizetype eq = 0;
    return std::any_of(FLines.cbegin(), FLines.cend(),
        [&](const QString &line) { return IsKeyLine(line, key, eq); });
}

bool TSettingsFile::ReadBoolOption(const QString &key, bool defaultValue) const
{
    for (const QString &line : FLines) {
        qsizetype eq = 0;
        if (!IsKeyLine(line, key, eq)) {
            continue;
        }
        const QString value = line.mid(eq + 1);
        bool isNumber = false;
        const double number = value.toDouble(&isNumber);
        if (isNumber) {
            // Numbers are tried before the words: "0" and "0.0" are false, "0.5" and "-1" are
            // true.
            return number != 0;
        }
        if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            return true;
        }
        if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            return false;
        }
        if (FOnLog) {
            FOnLog(QStringLiteral("Invalid boolean option: %1=%2. Assuming default (%3).")
                       .arg(key, value,
                           defaultValue ? QStringLiteral("True") : QStringLiteral("False")));
        }
        // The first matching line decides even when its value is invalid; later lines with the
        // same key are not tried.
        return defaultValue;
    }
    return defaultValue;
}

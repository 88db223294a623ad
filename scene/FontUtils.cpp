/*
 * Turns story fonts into Qt fonts of a fixed pixel size and adds a folder's font files to the
 * process. LoadFolder records the path and Qt's id of each file it adds, and UnloadAll uses the
 * ids to remove them again, at the latest in the destructor. Files that cannot be added are
 * reported through FOnLog, and loading goes on with the next.
 */
#include "FontUtils.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>

#include "FilenameUtils.h"

const TFont &DefaultFont()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const TFont font { QStringLiteral("Lucida Sans Unicode"), 16, 0xFFFFFF };
    return font;
}

int PointsToPixels(int points)
{
    // Adding 36, half of 72, rounds to the nearest pixel: 16 points give (1536 + 36) / 72 = 21.
    // The 64-bit product cannot overflow.
    return static_cast<int>((static_cast<int64_t>(points) * 96 + 36) / 72);
}

void InstallFontSubstitutions()
{
    const QString sans = QStringLiteral("DejaVu Sans");
    QFont::insertSubstitution(QStringLiteral("Lucida Sans Unicode"), sans);
    QFont::insertSubstitution(QStringLiteral("Tahoma"), sans);
    QFont::insertSubstitution(QStringLiteral("Arial"), sans);
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("DejaVu Sans Mono"));
}

QFont ToQFont(const TFont &font)
{
    QFont result(font.Name);
    // Qt accepts only pixel sizes above zero, so a size of 0 or less becomes 1.
    result.setPixelSize(std::max(1, PointsToPixels(font.Size)));
    result.setBold(font.Bold);
    result.setItalic(font.Italic);
    result.setUnderline(font.Underline);
    result.setStrikeOut(font.StrikeOut);
    return result;
}

namespace {

// Why a file could not be added: Qt does not say, so the file tells what it can.
QString WhyNotAFont(const QString &path)
{
    QFile file(path);
    // Tried from the most specific cause to the least: a file that does not open, then an empty
    // one, then contents that are no font.
    if (!file.open(QIODevice::ReadOnly)) {
        return file.errorString();
    }
    if (file.size() == 0) {
        return QStringLiteral("The file is empty");
    }
    return QStringLiteral("The file is not a font the system can read");
}

} // namespace

TFontManager::~TFontManager()
{
    UnloadAll();
}

void TFontManager::LoadFolder(const QString &folder)
{
    const QDir dir(folder);
    // Hidden and system entries are listed too, so that they are logged below instead of being
    // passed over silently.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        // Asked before Qt opens the path, as opening something like a pipe could block. A text
        // that is not empty is the reason for skipping it.
        const QString special = NotARegularFile(path);
        if (!special.isEmpty()) {
            DoLog(QStringLiteral("Cannot load %1: %2").arg(name, special));
            continue;
        }
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            DoLog(QStringLiteral("Cannot load %1: %2").arg(name, WhyNotAFont(path)));
            continue;
        }
        // The id is the only handle by which Qt can remove the font later.
        FFiles.append(TLoaded { path, id });
        DoLog(QStringLiteral("Loaded font %1.").arg(name));
    }
}

void TFontManager::UnloadAll()
{
    for (const TLoaded &loaded : std::as_const(FFiles)) {
        QFontDatabase::removeApplicationFont(loaded.Id);
    }
    // Emptying the list makes a second call harmless, such as the destructor's after an explicit
    // unload.
    FFiles.clear();
}

bool TFontManager::FontExists(const QString &name)
{
    return !name.isEmpty();
}

void TFontManager::DoLog(const QString &text)
{
    if (FOnLog) {
        FOnLog(text);
    }
}

QStringList TFontManager::Files() const
{
    QStringList files;
    for (const TLoaded &loaded : FFiles) {
        files.append(loaded.Path);
    }
    return files;
}

/*
 * Carries the window's layout between a TWindowLayout and the named values of a small ini file.
 * Reading and keeping both start from the same loader, so keeping is a read, a change of some
 * values and a write of the whole map. An empty path turns both into no-ops, and failures go to
 * log, which must hold a callable function.
 */
#include "WindowLayout.h"

#include <QFileInfo>

#include "FilenameUtils.h"
#include "KeptFiles.h"
#include "KeptSettings.h"
#include "QivErrors.h"

namespace {

// The file's values; none, said to log, when it cannot be read.
QVariantMap ReadLayoutFile(const QString &path, const std::function<void(const QString &)> &log)
{
    const TKeptIni file = ReadKeptIni(path, MaxWindowLayoutBytes);
    // A missing file is no failure, so a first start logs nothing.
    if (file.Status != TFileBytes::Read && file.Status != TFileBytes::Missing) {
        log(QStringLiteral("The window's layout in \"%1\" is not read: %2.")
                .arg(path,
                    file.Status == TFileBytes::TooLarge
                        ? QStringLiteral("it is larger than %1 kB").arg(MaxWindowLayoutBytes / 1024)
                        : file.Reason));
    }
    return file.Values;
}

} // namespace

TWindowLayout ReadWindowLayout(const QString &path, const std::function<void(const QString &)> &log)
{
    TWindowLayout layout;
    if (path.isEmpty()) {
        return layout;
    }
    const QVariantMap file = ReadLayoutFile(path, log);
    layout.Geometry = file.value(QStringLiteral("Geometry")).toByteArray();
    layout.Fullscreen = file.value(QStringLiteral("Fullscreen"), false).toBool();
    // "Tools" stands for all five pane values, since they are written together; its presence
    // counts, even when it holds false.
    layout.HasPanes = file.contains(QStringLiteral("Tools"));
    layout.Tools = file.value(QStringLiteral("Tools"), false).toBool();
    layout.Console = file.value(QStringLiteral("Console"), false).toBool();
    layout.Script = file.value(QStringLiteral("Script"), false).toBool();
    // Text that is no number also gives 0, the same as none kept.
    layout.ToolsWidth = file.value(QStringLiteral("ToolsWidth"), 0).toInt();
    layout.EditorHeight = file.value(QStringLiteral("EditorHeight"), 0).toInt();
    return layout;
}

void KeepWindowLayout(const QString &path, const TWindowLayout &layout,
    const std::function<void(const QString &)> &log)
{
    if (path.isEmpty()) {
        return;
    }
    // The panes a window without them did not show stay as the file has them; a file that
    // cannot be read is replaced.
    QVariantMap file = ReadLayoutFile(path, log);
    // insert replaces a key's old value and leaves the file's other keys alone.
    file.insert(QStringLiteral("Geometry"), layout.Geometry);
    file.insert(QStringLiteral("Fullscreen"), layout.Fullscreen);
    if (layout.HasPanes) {
        file.insert(QStringLiteral("Tools"), layout.Tools);
        file.insert(QStringLiteral("Console"), layout.Console);
        file.insert(QStringLiteral("Script"), layout.Script);
        file.insert(QStringLiteral("ToolsWidth"), layout.ToolsWidth);
        file.insert(QStringLiteral("EditorHeight"), layout.EditorHeight);
    }
    try {
        WriteKeptFile(path, KeptIniBytes(file), ConfigFolderFiles());
    } catch (const EQivError &e) {
        log(QStringLiteral("The window's layout is not kept: %1").arg(e.Message()));
    }
}

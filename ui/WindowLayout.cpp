/*
 * Reads and writes the window's layout as an INI file through QSettings, using the same keys in
 * both directions. Reading starts from a default layout and returns it unchanged when the file is
 * absent or refused. Neither direction reports failure to its caller except through log, which
 * must hold a callable.
 */
#include "WindowLayout.h"

#include <QFileInfo>
#include <QSettings>

#include "FilenameUtils.h"
#include "QivErrors.h"

TWindowLayout ReadWindowLayout(const QString &path, const std::function<void(const QString &)> &log)
{
    TWindowLayout layout;
    const QFileInfo info(path);
    // No file yet is the ordinary first start, so the defaults go back without a message.
    if (path.isEmpty() || !info.exists()) {
        return layout;
    }
    // Checked before QSettings parses anything; exactly 65536 bytes still passes, 65537 does not.
    if (!info.isFile() || info.size() > MaxWindowLayoutBytes) {
        log(QStringLiteral("The window's layout in \"%1\" is not read: %2.")
                .arg(path,
                    info.isFile()
                        ? QStringLiteral("it is larger than %1 kB").arg(MaxWindowLayoutBytes / 1024)
                        : NotARegularFile(path)));
        return layout;
    }
    const QSettings file(path, QSettings::IniFormat);
    layout.Geometry = file.value(QStringLiteral("Geometry")).toByteArray();
    layout.Fullscreen = file.value(QStringLiteral("Fullscreen"), false).toBool();
    // "Tools" stands for all five pane keys, which are written together.
    layout.HasPanes = file.contains(QStringLiteral("Tools"));
    layout.Tools = file.value(QStringLiteral("Tools"), false).toBool();
    layout.Console = file.value(QStringLiteral("Console"), false).toBool();
    layout.Script = file.value(QStringLiteral("Script"), false).toBool();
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
    try {
        MakeFolder(QFileInfo(path).absolutePath());
    } catch (const EQivError &e) {
        log(QStringLiteral("The window's layout is not kept: %1").arg(e.Message()));
        return;
    }
    QSettings file(path, QSettings::IniFormat);
    file.setValue(QStringLiteral("Geometry"), layout.Geometry);
    file.setValue(QStringLiteral("Fullscreen"), layout.Fullscreen);
    // Skipping the keys leaves any pane values already in the file as they were, since QSettings
    // changes only the keys it is given.
    if (layout.HasPanes) {
        file.setValue(QStringLiteral("Tools"), layout.Tools);
        file.setValue(QStringLiteral("Console"), layout.Console);
        file.setValue(QStringLiteral("Script"), layout.Script);
        file.setValue(QStringLiteral("ToolsWidth"), layout.ToolsWidth);
        file.setValue(QStringLiteral("EditorHeight"), layout.EditorHeight);
    }
    // Writes now, so that status() below covers the write; left to the destructor, a failure would
    // go unreported.
    file.sync();
    if (file.status() != QSettings::NoError) {
        log(QStringLiteral("The window's layout is not kept: \"%1\" cannot be written.").arg(path));
    }
}

// The window's size, place, full screen and panes as they were when it last closed, kept in
// "window.ini" in the user's configuration folder so that the next window opens the same.
#pragma once

#include <functional>

#include <QByteArray>
#include <QString>

struct TWindowLayout
{
    // QWidget::saveGeometry: the size and place, maximized or not, and the screen.
    QByteArray Geometry;
    bool Fullscreen = false;
    // The panes, kept only by a window that could show them (Debug on).
    bool HasPanes = false;
    bool Tools = false;
    bool Console = false;
    bool Script = false;
    // The tools' width and the editor area's height when they were last shown; 0: none kept.
    int ToolsWidth = 0;
    int EditorHeight = 0;
};

// A file larger than this was not written by the window and is not read.
constexpr qint64 MaxWindowLayoutBytes = qint64(64) * 1024;

// The layout kept at path; an empty Geometry when none is (or it cannot be read, which log
// is told).
TWindowLayout ReadWindowLayout(
    const QString &path, const std::function<void(const QString &)> &log);
// Keeps layout at path (the panes only when it has them); a failure is told to log.
void KeepWindowLayout(const QString &path, const TWindowLayout &layout,
    const std::function<void(const QString &)> &log);

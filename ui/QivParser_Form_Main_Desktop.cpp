// The main window as a desktop program: stories opened from the recent list, dropped on the
// window or handed over by a later start, and the window's size, place and panes kept for
// the next start.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>

#include "KeptSettings.h"
#include "QivErrors.h"
#include "QivParser_Form_Main.h"
#include "StoryServer.h"

namespace {

// The first local file among those dragged whose extension says it is a story; empty when
// there is none, and then the window refuses the drop.
QString StoryAmong(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls()) {
        return QString();
    }
    for (const QUrl &url : mime->urls()) {
        // Stories written on Windows may be named "TALE.QIV".
        const QString suffix = QFileInfo(url.toLocalFile()).suffix();
        if (url.isLocalFile() && suffix.compare(QLatin1String("qiv"), Qt::CaseInsensitive) == 0) {
            return url.toLocalFile();
        }
    }
    return QString();
}

} // namespace

QString TForm_Main::WindowLayoutPath()
{
    const QString folder = ConfigFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("window.ini");
}

QString TForm_Main::RecentListPath()
{
    const QString folder = ConfigFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("recent.txt");
}

QString TForm_Main::OpenStory(const QString &path)
{
    FPlayer->Log(QStringLiteral("Loading %1...").arg(path));
    try {
        // Read whole before anything changes: a story that cannot be read leaves the one
        // playing where it is.
        TScript::TPtr loaded = TScript::Load(path);
        // The story that goes keeps its place, as it does when the window closes.
        KeepPlace();
        FPlayer->Runtime().OpenLoaded(std::move(loaded));
        FPlayer->Log(QStringLiteral("Script loaded."));
        return QString();
    } catch (const EQivError &e) {
        FPlayer->Log(QStringLiteral("Failed, %1: %2.").arg(e.KindName(), e.Message()));
        // The console may be hidden: the box is shown by the main loop, so that whoever
        // asked for the story hears the outcome first.
        FPlayer->ReportError(e.Message());
        return WithFullStop(e.Message());
    }
}

void TForm_Main::dragEnterEvent(QDragEnterEvent *event)
{
    if (StoryAmong(event->mimeData()).isEmpty()) {
        event->ignore();
    } else {
        event->acceptProposedAction();
    }
}

void TForm_Main::dragMoveEvent(QDragMoveEvent *event)
{
    if (StoryAmong(event->mimeData()).isEmpty()) {
        event->ignore();
    } else {
        event->acceptProposedAction();
    }
}

void TForm_Main::dropEvent(QDropEvent *event)
{
    const QString story = StoryAmong(event->mimeData());
    if (story.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The file manager waits for the drop to end; a long load must not hold it.
    QTimer::singleShot(0, this, [this, story] { OpenStory(story); });
}

void TForm_Main::ListenForStories(const QString &serverName)
{
    auto server = std::make_unique<TStoryServer>(
        [this](const QString &story) { return OpenStory(story); }, this);
    QString error;
    if (!server->Listen(serverName, &error)) {
        if (!error.isEmpty()) {
            FPlayer->Log(
                QStringLiteral("Stories opened later cannot come to this window: %1").arg(error));
        }
        return;
    }
    FStoryServer = server.release();
    connect(FStoryServer, &TStoryServer::StoryOpened, this, &TForm_Main::RaiseForStory);
    connect(FStoryServer, &TStoryServer::Notice, this,
        [this](const QString &line) { FPlayer->Log(line); });
    connect(FStoryServer, &TStoryServer::MessageRefused, this, [this](const QString &why) {
        FPlayer->Log(
            QStringLiteral("A story handed over by another start was refused: %1.").arg(why));
    });
}

void TForm_Main::RaiseForStory()
{
    // The reader asked for this story just now: the window comes to them.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void TForm_Main::RestorePaneSizes(const TWindowLayout &kept)
{
    // Sizes from the file are taken only where a pane can have them.
    if (kept.ToolsWidth >= pnlTools->minimumWidth() && kept.ToolsWidth <= MaxPaneSize) {
        FToolsWidth = kept.ToolsWidth;
    }
    if (kept.EditorHeight >= pcEditor->minimumHeight() && kept.EditorHeight <= MaxPaneSize) {
        FEditorHeight = kept.EditorHeight;
    }
}

void TForm_Main::RestorePlace(const TWindowLayout &kept)
{
    // Qt moves a place that no screen shows any more onto the screen, and shrinks a size
    // larger than it.
    if (!kept.Geometry.isEmpty() && restoreGeometry(kept.Geometry)) {
        // Full screen is the window's own mode, with its menu bar hidden: set when shown.
        setWindowState(windowState() & ~Qt::WindowFullScreen);
    }
    FKeptFullscreen = kept.Fullscreen;
}

void TForm_Main::KeepLayout()
{
    // A window never shown has no place of its own to keep.
    if (!FShown) {
        return;
    }
    TWindowLayout layout;
    layout.Geometry = saveGeometry();
    layout.Fullscreen = isFullScreen();
    // Without debugging the panes are hidden whatever the user chose: their choice stays.
    layout.HasPanes = FDebug;
    layout.Tools = pnlTools->isVisibleTo(this);
    layout.Console = pcEditor->isTabVisible(pcEditor->indexOf(tsConsole));
    layout.Script = pcEditor->isTabVisible(pcEditor->indexOf(tsScript));
    layout.ToolsWidth = layout.Tools ? pnlTools->width() : FToolsWidth;
    layout.EditorHeight = pcEditor->isVisibleTo(this) ? pcEditor->height() : FEditorHeight;
    KeepWindowLayout(
        WindowLayoutPath(), layout, [this](const QString &line) { FPlayer->Log(line); });
}

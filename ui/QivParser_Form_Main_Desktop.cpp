// The main window as a desktop program: the stories it opens, the recent ones and those
// dropped on the window.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>

#include "KeptSettings.h"
#include "QivErrors.h"
#include "QivParser_Form_Main.h"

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

QString TForm_Main::RecentListPath()
{
    const QString folder = ConfigFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("recent.txt");
}

void TForm_Main::OpenStory(const QString &path)
{
    FPlayer->Log(QStringLiteral("Loading %1...").arg(path));
    try {
        FPlayer->OpenScript(path);
        FPlayer->Log(QStringLiteral("Script loaded."));
    } catch (const EQivError &e) {
        FPlayer->Log(QStringLiteral("Failed, %1: %2.").arg(e.KindName(), e.Message()));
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

// The window as a desktop program: the recent stories, a story dropped on the window, the
// stories handed over by a later start, the layout kept for the next window and the settings
// file of the configuration folder.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "KeptSettings.h"
#include "QivParser_Form_Main.h"
#include "RecentMenu.h"
#include "RecentStories.h"
#include "StoryServer.h"
#include "TestHelpers.h"

class TstDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void recentStories();
    void recentMenu();
    void storyReadOnce();
    void drop_data();
    void drop();
    void storyServer();
    void serverMessages_data();
    void serverMessages();
    void serverFlood();
    void handedStoryNotRead();
    void layoutKept();
    void placeAndFullscreenKept();
    void settingsFileFolders();
    void keptIniFiles_data();
    void keptIniFiles();
    void leftoversRemoved_data();
    void leftoversRemoved();

private:
    QString Write(const QString &name, const QByteArray &bytes);
    void MakeWindow(const QByteArray &settings);
    // Shows the window, then closes it as a user does, which keeps its layout.
    void ShowAndClose(const std::function<void()> &arrange);

    QStringList ConsoleLines() const
    {
        FWindow->FlushConsole();
        return FWindow->mmConsole->toPlainText().split(QLatin1Char('\n'));
    }

    QStringList RecentRows() const
    {
        QStringList rows;
        for (const QAction *action : FWindow->mRecent->actions()) {
            rows.append(action->isSeparator() ? "-" : action->text());
        }
        return rows;
    }

    std::unique_ptr<QTemporaryDir> FDir;
    TManualClock FClock;
    std::unique_ptr<TForm_Main> FWindow;
};

void TstDesktop::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", FDir->filePath("data").toUtf8());
    QVERIFY(UseUserFolders(FDir->path()));
    FClock.Set(1000);
}

void TstDesktop::cleanup()
{
    FWindow.reset();
}

QString TstDesktop::Write(const QString &name, const QByteArray &bytes)
{
    const QString path = FDir->filePath(name);
    return WriteFileAt(path, bytes) ? path : QString();
}

void TstDesktop::MakeWindow(const QByteArray &settings)
{
    TAppOptions options;
    options.SettingsPath = Write("qivparser.ini", settings);
    FWindow.reset();
    FWindow = std::make_unique<TForm_Main>(options, &FClock);
}

void TstDesktop::ShowAndClose(const std::function<void()> &arrange)
{
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    arrange();
    QCoreApplication::processEvents();
    FWindow->close();
}

void TstDesktop::recentStories()
{
    const QString listPath = FDir->filePath("config/QivParser/recent.txt");
    QStringList log;
    TRecentStories recent(listPath, [&](const QString &line) { log.append(line); });
    QStringList stories;
    for (int i = 1; i <= 12; ++i) {
        stories.prepend(Write(QString("s%1/story.qiv").arg(i), "@exit\n"));
        recent.Add(stories.first());
    }
    // Most recent first, ten of them.
    QCOMPARE(recent.Stories(), stories.mid(0, 10));
    // The same file by another spelling moves to the top instead of coming twice.
    QVERIFY(QFile::link(stories.at(5), FDir->filePath("link.qiv")));
    recent.Add(FDir->filePath("link.qiv"));
    recent.Add(FDir->filePath("s4/../s4/./story.qiv"));
    const QStringList expected { stories.at(8), stories.at(5), stories.at(0), stories.at(1),
        stories.at(2), stories.at(3), stories.at(4), stories.at(6), stories.at(7), stories.at(9) };
    QCOMPARE(recent.Stories(), expected);

    // Kept on disk: another window reads the same list, and drops a story that went, saying
    // so, from the list on disk too.
    QVERIFY(QFile::remove(stories.at(0)));
    TRecentStories other(listPath, [&](const QString &line) { log.append(line); });
    QStringList left = expected;
    left.removeAll(stories.at(0));
    QCOMPARE(other.Stories(), left);
    QCOMPARE(log, QStringList { "Recent story no longer there, dropped: " + stories.at(0) });
    QCOMPARE(QString::fromUtf8(ReadAll(listPath)), left.join('\n') + '\n');
    QCOMPARE(recent.Stories(), left);
    QCOMPARE(log.size(), 1);

    // Lines that name no file from the root were not written by the program: a Qt resource
    // of the program itself is no story.
    QVERIFY(QFileInfo::exists(":/docs/reference.md"));
    QVERIFY(WriteFileAt(listPath, ":/docs/reference.md\nrelative.qiv\n" + left.first().toUtf8()));
    QCOMPARE(recent.Stories(), QStringList { left.first() });

    // A list file too large to be one is not read; the next story opened starts a new one.
    log.clear();
    QFile big(listPath);
    QVERIFY(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(TRecentStories::MaxBytes + 1, '/'));
    big.close();
    QVERIFY(recent.Stories().isEmpty());
    QCOMPARE(log.size(), 1);
    QVERIFY2(log.first().startsWith("The recent stories are not read: "), qPrintable(log.first()));
}

void TstDesktop::recentMenu()
{
    MakeWindow(QByteArray());
    const QString first = Write("one & two/first.qiv", "@first\n");
    const QString second = Write("second.qiv", "@second\n");
    FWindow->OpenStory(first);
    FWindow->OpenStory(second);
    // A story that cannot be read is no recent story.
    FWindow->OpenStory(FDir->filePath("none.qiv"));
    QVERIFY(FWindow->mFile->actions().contains(FWindow->mRecent->menuAction()));
    Q_EMIT FWindow->mRecent->aboutToShow();
    // Each entry has its number as its key; an "&" in a name is shown as it is.
    QString shownFirst = first;
    shownFirst.replace("&", "&&");
    QCOMPARE(
        RecentRows(), QStringList({ "&1 " + second, "&2 " + shownFirst, "-", "&Clear Recent" }));

    FWindow->mRecent->actions().at(1)->trigger();
    QCOMPARE(FWindow->Player().Runtime().Document().ScriptPath(), first);
    QVERIFY(ConsoleLines().contains("Loading " + first + "..."));
    Q_EMIT FWindow->mRecent->aboutToShow();
    QCOMPARE(RecentRows().mid(0, 2), QStringList({ "&1 " + shownFirst, "&2 " + second }));

    // A story that went is dropped when the menu opens, with a line in the console.
    QVERIFY(QFile::remove(second));
    Q_EMIT FWindow->mRecent->aboutToShow();
    QCOMPARE(RecentRows(), QStringList({ "&1 " + shownFirst, "-", "&Clear Recent" }));
    QVERIFY(ConsoleLines().contains("Recent story no longer there, dropped: " + second));

    FWindow->mRecent->actions().last()->trigger();
    QCOMPARE(RecentRows(), QStringList({ "-", "&Clear Recent" }));
    QVERIFY(!FWindow->mRecent->actions().last()->isEnabled());
    QCOMPARE(ReadAll(TForm_Main::RecentListPath()), QByteArray());
}

// The window reads a story once and plays that very script, following a path too; a story
// that cannot be read leaves it playing.
void TstDesktop::storyReadOnce()
{
    MakeWindow(QByteArray());
    const QString tale = Write("tale.qiv",
        "@item A, a\n@item B, b\n@menu\n#a\n@set x, 1\n@waitclk\n#b\n@set x, 2\n@waitclk\n");
    const quint64 made = TScript::Made();
    QCOMPARE(FWindow->OpenStory(tale), QString());
    QCOMPARE(TScript::Made() - made, 1u);
    const TScript::TPtr opened = FWindow->Player().Runtime().Document().Script();
    QCOMPARE(opened->Path(), tale);

    FWindow->Player().PlayPath({ 2 });
    QCOMPARE(FWindow->Player().Runtime().Document().CurrentLine(), 6);
    QCOMPARE(FWindow->Player().Runtime().Document().Script(), opened);
    QCOMPARE(TScript::Made() - made, 1u);

    QVERIFY(!FWindow->OpenStory(FDir->filePath("none.qiv")).isEmpty());
    QCOMPARE(FWindow->Player().Runtime().Document().Script(), opened);
}

void TstDesktop::drop_data()
{
    // dropped: the local file names, "http:" for a file elsewhere; opened: which one opens
    // (-1: the drop is refused).
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<int>("opened");
    QTest::addRow("story") << QStringList { "tale.qiv" } << 0;
    QTest::addRow("upper-case extension") << QStringList { "TALE.QIV" } << 0;
    QTest::addRow("another file") << QStringList { "tale.txt" } << -1;
    QTest::addRow("first story of several")
        << QStringList { "room.png", "first.qiv", "second.qiv" } << 1;
    QTest::addRow("no local file") << QStringList { "http:tale.qiv" } << -1;
}

void TstDesktop::drop()
{
    QFETCH(QStringList, dropped);
    QFETCH(int, opened);
    MakeWindow(QByteArray());
    QList<QUrl> urls;
    QStringList paths;
    for (const QString &name : dropped) {
        if (name.startsWith("http:")) {
            urls.append(QUrl("http://example.org/" + name.mid(5)));
            paths.append(QString());
        } else {
            paths.append(Write(name, "@dropped\n"));
            urls.append(QUrl::fromLocalFile(paths.last()));
        }
    }
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint where = FWindow->rect().center();
    QDragEnterEvent enter(where, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(FWindow.get(), &enter);
    QCOMPARE(enter.isAccepted(), opened >= 0);
    QDropEvent dropEvent(where, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(FWindow.get(), &dropEvent);
    QCoreApplication::processEvents();
    QCOMPARE(FWindow->Player().Runtime().Document().ScriptPath(),
        opened >= 0 ? paths.at(opened) : QString());
    if (opened >= 0) {
        const QStringList lines = ConsoleLines();
        QVERIFY(lines.contains("Loading " + paths.at(opened) + "..."));
        QVERIFY(lines.contains("Script loaded."));
    }
}

void TstDesktop::storyServer()
{
    const QString name = FDir->filePath("run/stories");
    TStoryServer server({});
    QVERIFY(server.Listen(name));
    // The socket is the user's alone.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(name).permissions() & others, QFileDevice::Permissions());
    // A second window finds the first there and leaves it the stories, with nothing to say.
    TStoryServer second({});
    QString error;
    QVERIFY(!second.Listen(name, &error));
    QCOMPARE(error, QString());
    QSignalSpy refused(&server, &TStoryServer::MessageRefused);
    QTest::qWait(50);
    QCOMPARE(refused.size(), 0);
    QVERIFY(QFileInfo::exists(name));

    // A socket left behind by a window that ended without closing it is taken over.
    const QString stale = FDir->filePath("run/stale");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(stale);
    QVERIFY(size_t(encoded.size()) < sizeof address.sun_path);
    std::copy(encoded.cbegin(), encoded.cend(), address.sun_path);
    QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
    TStoryServer third({});
    QVERIFY(third.Listen(stale, &error));
    QLocalSocket client;
    client.connectToServer(stale);
    QVERIFY(client.waitForConnected(1000));
}

void TstDesktop::serverMessages_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("story");
    QTest::addColumn<QString>("why");
    QTest::addRow("path") << QByteArray("/stories/tale.qiv\n") << "/stories/tale.qiv"
                          << "";
    QTest::addRow("written on Windows") << QByteArray("/stories/TALE.QIV\n") << "/stories/TALE.QIV"
                                        << "";
    QTest::addRow("UTF-8 path") << QByteArray("/stories/f\xC3\xA9"
                                              "e.qiv\n")
                                << QString::fromUtf8("/stories/f\xC3\xA9"
                                                     "e.qiv")
                                << "";
    QTest::addRow("one path only") << QByteArray("/one.qiv\n/two.qiv\n") << "/one.qiv"
                                   << "";
    QTest::addRow("not a story") << QByteArray("/etc/shadow\n") << ""
                                 << "\"/etc/shadow\" is not a story: its name does not end in .qiv";
    QTest::addRow("a folder's name") << QByteArray("/stories/\n") << ""
                                     << "\"/stories/\" is not a story: its name does not end in "
                                        ".qiv";
    QTest::addRow("resource") << QByteArray(":/tale.qiv\n") << ""
                              << "it is no absolute path";
    QTest::addRow("relative") << QByteArray("tale.qiv\n") << ""
                              << "it is no absolute path";
    QTest::addRow("empty") << QByteArray("\n") << ""
                           << "it is no absolute path";
    QTest::addRow("control character") << QByteArray("/a\rb.qiv\n") << ""
                                       << "it holds a control character";
    QTest::addRow("not UTF-8") << QByteArray("/t\xFFle.qiv\n") << ""
                               << "it is not UTF-8 text";
    QTest::addRow("too long") << QByteArray(TStoryServer::MaxMessageBytes + 100, '/') << ""
                              << "it is longer than 8192 bytes";
    // The window could not read it: the start hears why.
    QTest::addRow("not opened") << QByteArray("/stories/gone.qiv\n") << "/stories/gone.qiv"
                                << "";
}

void TstDesktop::serverMessages()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, story);
    QFETCH(QString, why);
    const QString name = FDir->filePath("run/stories");
    QStringList handed;
    const QString gone = "Cannot open file \"/stories/gone.qiv\". No such file or directory.";
    TStoryServer server([&](const QString &path) {
        handed.append(path);
        return path.endsWith("gone.qiv") ? gone : QString();
    });
    QVERIFY(server.Listen(name));
    QSignalSpy opened(&server, &TStoryServer::StoryOpened);
    QSignalSpy refused(&server, &TStoryServer::MessageRefused);
    QLocalSocket client;
    client.connectToServer(name);
    QVERIFY(client.waitForConnected(1000));
    client.write(message);
    QByteArray answer;
    QTRY_VERIFY((answer += client.readAll()).endsWith('\n'));
    const bool taken = !story.isEmpty() && !story.endsWith("gone.qiv");
    const QString refusal = story.endsWith("gone.qiv") ? gone : why;
    QCOMPARE(answer, taken ? QByteArray("taken\n") : "refused\t" + refusal.toUtf8() + "\n");
    QCOMPARE(handed, story.isEmpty() ? QStringList() : QStringList { story });
    QCOMPARE(opened.size(), taken ? 1 : 0);
    QCOMPARE(refused.size(), why.isEmpty() ? 0 : 1);
    if (!why.isEmpty()) {
        QCOMPARE(refused.first().first().toString(), why);
    }
}

void TstDesktop::serverFlood()
{
    // Starts that connect and say nothing, as many as a process may have files: the window
    // turns away all but a few and goes on listening.
    const QString name = FDir->filePath("run/stories");
    QStringList handed;
    TStoryServer server([&](const QString &path) {
        handed.append(path);
        return QString();
    });
    QVERIFY(server.Listen(name));
    QSignalSpy refused(&server, &TStoryServer::MessageRefused);
    std::vector<std::unique_ptr<QLocalSocket>> flood;
    for (int i = 0; i < 200; ++i) {
        flood.push_back(std::make_unique<QLocalSocket>());
        flood.back()->connectToServer(name);
    }
    QTRY_VERIFY(std::all_of(flood.cbegin(), flood.cend(),
        [](const auto &socket) { return socket->state() != QLocalSocket::ConnectingState; }));
    QTest::qWait(100);
    const auto open = std::count_if(flood.cbegin(), flood.cend(),
        [](const auto &socket) { return socket->state() == QLocalSocket::ConnectedState; });
    QVERIFY2(open <= TStoryServer::MaxConnections, qPrintable(QString::number(open)));
    QCOMPARE(refused.size(), 1);
    QVERIFY(refused.first().first().toString().startsWith("more than 32 starts"));
    QVERIFY(server.IsListening());

    flood.clear();
    QTest::qWait(100);
    QLocalSocket client;
    client.connectToServer(name);
    QVERIFY(client.waitForConnected(1000));
    client.write("/stories/tale.qiv\n");
    QByteArray answer;
    QTRY_VERIFY((answer += client.readAll()).endsWith('\n'));
    QCOMPARE(answer, QByteArray("taken\n"));
    QCOMPARE(handed, QStringList { "/stories/tale.qiv" });
}

void TstDesktop::handedStoryNotRead()
{
    MakeWindow(QByteArray());
    QStringList boxes;
    FWindow->Player().SetErrorBox(
        [&](const QString &, const QString &message) { boxes.append(message); });
    TStoryPlayer &player = FWindow->Player();
    const QString tale = Write("tale.qiv", "@set a, 1\n@waitclk\n@set a, 2\n@waitclk\n");
    QCOMPARE(FWindow->OpenStory(tale), QString());
    player.RunPass();
    QCOMPARE(player.Runtime().RunState(), rsWaitClick);

    // A story that cannot be read changes nothing, and says why in the box too.
    const QString gone = FDir->filePath("stroy.qiv");
    const QString why = FWindow->OpenStory(gone);
    QCOMPARE(why, "Cannot open file \"" + gone + "\". No such file or directory.");
    QCOMPARE(player.Runtime().Document().ScriptPath(), tale);
    QCOMPARE(player.Runtime().Document().CurrentLine(), 2);
    QCOMPARE(player.Runtime().RunState(), rsWaitClick);
    QCOMPARE(player.Runtime().Variables().ValueOf(u"a"), 1);
    QVERIFY(player.Saves().Store().HasStory());
    QVERIFY(!RecentRows().contains(gone));
    player.ShowQueuedErrors();
    QCOMPARE(boxes, QStringList { why });

    // A story that opens: the one that goes keeps its place, as at closing.
    const QString place = player.Saves().Store().ContinuePath();
    QVERIFY(!QFile::exists(place));
    QCOMPARE(FWindow->OpenStory(Write("other.qiv", "@waitclk\n")), QString());
    QVERIFY(QFile::exists(place));
}

void TstDesktop::layoutKept()
{
    // A new window grows by its panes; the panes and their sizes are kept when it closes.
    MakeWindow("Debug=1\n");
    ShowAndClose([&] {
        FWindow->actShowTools->trigger();
        FWindow->actShowConsole->trigger();
        const int total = FWindow->splTools->width() - FWindow->splTools->handleWidth();
        FWindow->splTools->setSizes({ total - 300, 300 });
    });
    MakeWindow("Debug=1\n");
    QVERIFY(FWindow->pnlTools->isVisibleTo(FWindow.get()));
    QVERIFY(FWindow->pcEditor->isTabVisible(FWindow->pcEditor->indexOf(FWindow->tsConsole)));
    QVERIFY(!FWindow->pcEditor->isTabVisible(FWindow->pcEditor->indexOf(FWindow->tsScript)));
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    QCOMPARE(FWindow->pnlTools->width(), 300);
    QCOMPARE(FWindow->pcEditor->height(), TForm_Main::EditorHeight);

    // The settings decide where they say something.
    MakeWindow("Debug=1\nShowToolsOnStartup=0\nShowScriptOnStartup=1\n");
    QVERIFY(!FWindow->pnlTools->isVisibleTo(FWindow.get()));
    QVERIFY(FWindow->pcEditor->isTabVisible(FWindow->pcEditor->indexOf(FWindow->tsConsole)));
    QVERIFY(FWindow->pcEditor->isTabVisible(FWindow->pcEditor->indexOf(FWindow->tsScript)));

    // Without debugging no pane shows, and closing such a window keeps the panes chosen.
    MakeWindow(QByteArray());
    QVERIFY(!FWindow->pnlTools->isVisibleTo(FWindow.get()));
    ShowAndClose([] {});
    MakeWindow("Debug=1\n");
    QVERIFY(FWindow->pnlTools->isVisibleTo(FWindow.get()));
}

void TstDesktop::placeAndFullscreenKept()
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    MakeWindow(QByteArray());
    ShowAndClose([&] { FWindow->setGeometry(screen.left() + 20, screen.top() + 30, 500, 400); });
    MakeWindow(QByteArray());
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    QCOMPARE(FWindow->geometry(), QRect(screen.left() + 20, screen.top() + 30, 500, 400));

    // A place that no screen shows any more is not where the next window opens.
    FWindow->move(screen.right() + 5000, screen.bottom() + 5000);
    QCoreApplication::processEvents();
    FWindow->close();
    MakeWindow(QByteArray());
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    QVERIFY2(screen.intersects(FWindow->frameGeometry()),
        qPrintable(QString("%1,%2").arg(FWindow->x()).arg(FWindow->y())));

    // Full screen is kept too, menu bar hidden, unless the settings say otherwise.
    ShowAndClose([&] { FWindow->SetFullscreen(true); });
    for (const auto &[settings, fullscreen] :
        { std::pair { QByteArray(), true }, std::pair { QByteArray("Fullscreen=0\n"), false } }) {
        MakeWindow(settings);
        FWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
        QTRY_COMPARE(FWindow->isFullScreen(), fullscreen);
        QCOMPARE(FWindow->actFullscreen->isChecked(), fullscreen);
        QCOMPARE(FWindow->menuBar()->isVisible(), !fullscreen);
    }
}

void TstDesktop::settingsFileFolders()
{
    // The file beside the test program stands for the one beside QivParser.
    const QFileInfo program(QCoreApplication::applicationFilePath());
    const QString beside = program.absolutePath() + "/" + program.completeBaseName() + ".ini";
    QFile::remove(beside);
    const QString inConfig = Write("config/QivParser/qivparser.ini", "Debug=1\n");
    TAppOptions options;
    FWindow = std::make_unique<TForm_Main>(options, &FClock);
    QVERIFY(FWindow->Debug());

    QFile file(beside);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Debug=0\n");
    file.close();
    FWindow = std::make_unique<TForm_Main>(options, &FClock);
    const bool debug = FWindow->Debug();
    QFile::remove(beside);
    QVERIFY(!debug);
    QVERIFY(QFile::exists(inConfig));
}

void TstDesktop::keptIniFiles_data()
{
    // window: window.ini, else reading.ini; link: the path is a link to a file elsewhere.
    QTest::addColumn<bool>("window");
    QTest::addColumn<bool>("link");
    QTest::addRow("window.ini as the program always wrote it") << true << false;
    QTest::addRow("reading.ini as the program always wrote it") << false << false;
    QTest::addRow("window.ini a link") << true << true;
    QTest::addRow("reading.ini a link") << false << true;
}

// The files QSettings wrote before are read the same, and written in the same bytes; a link
// at the path is replaced by the file, and its target is never written.
void TstDesktop::keptIniFiles()
{
    QFETCH(bool, window);
    QFETCH(bool, link);
    const QString path
        = FDir->filePath(window ? "config/QivParser/window.ini" : "data/QivParser/reading.ini");
    const QString target = link ? FDir->filePath("elsewhere/kept.ini") : path;
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
    // Every byte value, as saveGeometry gives them.
    QByteArray geometry;
    for (int i = 0; i < 256; ++i) {
        geometry += char(i);
    }
    auto writeWithQSettings = [&](const QString &file, bool flag) {
        QSettings settings(file, QSettings::IniFormat);
        if (window) {
            settings.setValue("Geometry", geometry);
            settings.setValue("Fullscreen", flag);
            settings.setValue("Tools", true);
            settings.setValue("ToolsWidth", 300);
        } else {
            settings.setValue("SkipUnread", flag);
            settings.setValue("PlayedLines", false);
        }
    };
    writeWithQSettings(target, true);
    if (link) {
        QVERIFY(QFile::link(target, path));
    }
    const QByteArray targetBytes = ReadAll(target);

    QStringList log;
    const auto logTo = [&](const QString &line) { log.append(line); };
    if (window) {
        TWindowLayout layout = ReadWindowLayout(path, logTo);
        QCOMPARE(layout.Geometry, geometry);
        QVERIFY(layout.Fullscreen && layout.HasPanes && layout.Tools);
        QCOMPARE(layout.ToolsWidth, 300);
        layout.Fullscreen = false;
        layout.HasPanes = false;
        KeepWindowLayout(path, layout, logTo);
    } else {
        TKeptSettings kept;
        QVERIFY(kept.Value("SkipUnread") && !kept.Value("PlayedLines", true));
        kept.Keep("SkipUnread", false, logTo);
    }
    QCOMPARE(log, QStringList());
    writeWithQSettings(FDir->filePath("expected.ini"), false);
    QCOMPARE(ReadAll(path), ReadAll(FDir->filePath("expected.ini")));
    QVERIFY(!QFileInfo(path).isSymLink());
    if (link) {
        QCOMPARE(ReadAll(target), targetBytes);
    }
}

void TstDesktop::leftoversRemoved_data()
{
    // folder: where a file is kept ("SAVES" the story's saves folder); name: the file; write:
    // what next writes into that folder.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("write");
    QTest::addRow("product folder") << "data/Tale"
                                    << "globals.dat"
                                    << "globals";
    QTest::addRow("saves folder, by a slot") << "SAVES"
                                             << "slot-03.qsave"
                                             << "quick save";
    QTest::addRow("saves folder, by the pages seen") << "SAVES"
                                                     << "quick.qsave"
                                                     << "pages seen";
    QTest::addRow("configuration folder, by the recent list") << "config/QivParser"
                                                              << "window.ini"
                                                              << "recent";
    QTest::addRow("configuration folder, by the window's layout") << "config/QivParser"
                                                                  << "recent.txt"
                                                                  << "layout";
    QTest::addRow("data folder, by the reader's choices") << "data/QivParser"
                                                          << "reading.ini"
                                                          << "choices";
}

// What a killed write left beside a kept file goes when its folder is next written; the
// temporary file of a write still going, of this or another process, stays.
void TstDesktop::leftoversRemoved()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, write);
    MakeWindow(QByteArray());
    TStoryPlayer &player = FWindow->Player();
    const QString story = Write("tale/story.qiv", "@product Tale\n:-\nThe gulls came.\n-:\n");
    player.Runtime().OpenScript(story);
    player.RunPass();
    folder = folder == "SAVES" ? player.Saves().Store().Folder() : FDir->filePath(folder);
    // As a killed write leaves it: the file, and no lock on it.
    const QString killed = QDir(folder).filePath(name + ".Xy12Zw");
    QVERIFY(WriteFileAt(killed, "half"));
    const QString live = QDir(folder).filePath(name + ".Ab34Cd");
    QVERIFY(WriteFileAt(live, "going"));
    const int fd = ::open(QFile::encodeName(live).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX), 0);

    if (write == "globals") {
        player.ExecuteConsoleEntry("@saveglobals");
    } else if (write == "quick save") {
        player.Saves().SaveTo(player.Saves().Store().QuickPath());
    } else if (write == "pages seen") {
        player.Saves().Store().MarkSeen(1);
        player.Saves().Store().SaveSeen();
    } else if (write == "layout") {
        ShowAndClose([] {});
    } else if (write == "choices") {
        FWindow->actAutoAdvance->trigger();
    } else {
        FWindow->OpenStory(story);
    }
    const bool liveKept = QFileInfo::exists(live);
    ::close(fd);
    QVERIFY2(!QFileInfo::exists(killed), qPrintable(ConsoleLines().join('\n')));
    QVERIFY(liveKept);
}

QTEST_MAIN(TstDesktop)
#include "tst_desktop.moc"

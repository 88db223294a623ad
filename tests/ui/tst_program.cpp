// The real program, started as a user would start it from a terminal.
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "SaveFile.h"
#include "SaveStore.h"
#include "TestHelpers.h"
#include "player/SaveFixtures.h"

namespace {

// AddressSanitizer cannot start in a limited address space.
constexpr bool Sanitized = AddressSanitized;

// A copy of the program started with fork and exec, so that a test can limit it, send it
// signals and see how it ended.
class TChild
{
public:
    ~TChild()
    {
        if (FPid > 0 && !FEnded) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, &FStatus, 0);
        }
        if (FOut >= 0) {
            ::close(FOut);
        }
    }

    // inChild runs in the new process before the program starts.
    bool Start(const QStringList &args, const std::function<void()> &inChild = {})
    {
        QList<QByteArray> storage { qgetenv("QIV_BINARY") };
        for (const QString &arg : args) {
            storage.append(arg.toUtf8());
        }
        std::vector<char *> argv;
        for (QByteArray &arg : storage) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return false;
        }
        FPid = ::fork();
        if (FPid == 0) {
            ::dup2(fds[1], 1);
            ::dup2(fds[1], 2);
            if (inChild) {
                inChild();
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        FOut = fds[0];
        return FPid > 0;
    }

    // Reads the program's output until text appears in it, or the time runs out.
    bool WaitFor(const QString &text, int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (!Output().contains(text)) {
            if (timer.elapsed() > ms || !Read(100)) {
                return Output().contains(text);
            }
        }
        return true;
    }

    // Waits for the program to end; false when it is still running after ms.
    bool WaitExit(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            Read(20);
            if (::waitpid(FPid, &FStatus, WNOHANG) == FPid) {
                FEnded = true;
                while (Read(0)) { }
                return true;
            }
        }
        return false;
    }

    void Signal(int sig) { ::kill(FPid, sig); }

    qint64 Pid() const { return FPid; }

    // The signal that ended the program, 0 when it exited.
    int EndSignal() const { return WIFSIGNALED(FStatus) ? WTERMSIG(FStatus) : 0; }

    int ExitCode() const { return WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : -1; }

    QString Output() const { return QString::fromUtf8(FBytes); }

private:
    // False once the output has ended.
    bool Read(int ms)
    {
        pollfd p { FOut, POLLIN, 0 };
        if (::poll(&p, 1, ms) <= 0) {
            return true;
        }
        char buffer[4096];
        const ssize_t n = ::read(FOut, buffer, sizeof buffer);
        if (n > 0) {
            FBytes.append(buffer, n);
        }
        return n > 0;
    }

    pid_t FPid = -1;
    int FOut = -1;
    int FStatus = 0;
    bool FEnded = false;
    QByteArray FBytes;
};

struct TRun
{
    int ExitCode = -1;
    bool Finished = false;
    QStringList ErrLines;
    QString Out;
};

// Runs the player; when it is still running once stopWhen appears in its log (or after
// the time-out), it is stopped.
TRun RunPlayer(const QStringList &args, const QString &stopWhen = QString(), int timeoutMs = 30000,
    const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable("QIV_BINARY"), args);
    TRun run;
    if (!process.waitForStarted(10000)) {
        return run;
    }
    QByteArray err;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (process.waitForFinished(100)) {
            run.Finished = true;
            break;
        }
        err += process.readAllStandardError();
        if (!stopWhen.isEmpty() && QString::fromUtf8(err).contains(stopWhen)) {
            break;
        }
    }
    if (!run.Finished) {
        process.kill();
        process.waitForFinished(5000);
    } else {
        run.ExitCode = process.exitCode();
    }
    err += process.readAllStandardError();
    run.ErrLines = QString::fromUtf8(err).split('\n');
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    return run;
}

} // namespace

class TstProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void playsAndExits();
    void missingStartLabel();
    void breakOption();
    void helpAndVersion();
    void badScripts_data();
    void badScripts();
    void signalsCloseLikeTheWindow_data();
    void signalsCloseLikeTheWindow();
    void secondCopyOnOneProduct();
    void storyGoesToOpenWindow();
    void storyRefusedByOpenWindow();
    void floodOfStarts();
    void fileSizeLimit();
    void compressedBombs();
    void startsAndClosesWhateverStandsInItsFiles_data();
    void startsAndClosesWhateverStandsInItsFiles();

private:
    // A fresh data folder for the copies started from now on.
    QString NewDataFolder();
    QString Write(const QString &name, const QByteArray &bytes);
    static QByteArray ReadFile(const QString &path);
    QTemporaryDir FDir;
};

void TstProgram::initTestCase()
{
    QVERIFY(FDir.isValid());
    QVERIFY2(QFile::exists(qEnvironmentVariable("QIV_BINARY")), "QIV_BINARY is not set");
    QVERIFY(UseUserFolders(FDir.path()));
}

QByteArray TstProgram::ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString TstProgram::Write(const QString &name, const QByteArray &bytes)
{
    QFile file(FDir.filePath(name));
    if (!file.open(QIODevice::WriteOnly)) {
        return QString();
    }
    file.write(bytes);
    return file.fileName();
}

void TstProgram::playsAndExits()
{
    Write("part.qiv", "@from include file\n");
    const QString script = Write("story.qiv",
        "// a comment\n@hello world, again\n@include part.qiv\n@wait "
        "100\n-:\n@bye\n@exit\n@never\n");
    const TRun run = RunPlayer({ "--log", "--no-error-box", script });
    QVERIFY2(run.Finished, qPrintable(run.ErrLines.join('\n')));
    QCOMPARE(run.ExitCode, 0);
    const QStringList expected { "Unrecognized command: hello world, again",
        "Unrecognized command: from include file", "Error: Invalid text block close!",
        "Unrecognized command: bye " };
    QStringList seen;
    for (const QString &line : run.ErrLines) {
        if (line.startsWith("Unrecognized") || line.startsWith("Error")) {
            seen.append(line);
        }
    }
    QCOMPARE(seen, expected);
}

void TstProgram::missingStartLabel()
{
    const QString script = Write("label.qiv", "@first\n#there\n@exit\n");
    const TRun run = RunPlayer({ "--no-error-box", "--log", script, "nowhere" });
    QVERIFY(run.Finished);
    QCOMPARE(run.ExitCode, 0);
    QVERIFY2(run.ErrLines.contains("Error: Label not found: nowhere."),
        qPrintable(run.ErrLines.join('\n')));
    // The script then runs from its first line.
    QVERIFY(run.ErrLines.contains("Unrecognized command: first "));
}

void TstProgram::breakOption()
{
    const QString script = Write("paused.qiv", "@first\n@second\n@exit\n");
    const QString paused = "Paused before line 2 (" + script + ":2).";
    const TRun run = RunPlayer(
        { "--log", "--no-error-box", "--break", "paused.qiv:2", script }, paused, 15000);
    // The story waits at its breakpoint and never reaches its end.
    QVERIFY2(!run.Finished, qPrintable(run.ErrLines.join('\n')));
    QVERIFY2(run.ErrLines.contains(paused), qPrintable(run.ErrLines.join('\n')));
    QVERIFY(run.ErrLines.contains("Unrecognized command: first "));
    QVERIFY(!run.ErrLines.contains("Unrecognized command: second "));
}

void TstProgram::helpAndVersion()
{
    // None of these needs a display.
    QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
    noDisplay.remove("DISPLAY");
    noDisplay.remove("WAYLAND_DISPLAY");
    noDisplay.insert("QT_QPA_PLATFORM", "xcb");

    TRun run = RunPlayer({ "--version" }, QString(), 30000, noDisplay);
    QVERIFY(run.Finished);
    QCOMPARE(run.ExitCode, 0);
    QVERIFY(run.Out.startsWith("qivparser "));

    run = RunPlayer({ "--help" }, QString(), 30000, noDisplay);
    QCOMPARE(run.ExitCode, 0);
    QVERIFY(run.Out.contains("Usage: qivparser [options] [SCRIPT [LABEL]]"));

    run = RunPlayer({ "--fast" }, QString(), 30000, noDisplay);
    QCOMPARE(run.ExitCode, 2);
    QVERIFY(run.ErrLines.contains("Unknown option: --fast"));

    // Where to start is said once, and a check opens no window.
    for (const auto &[args, error] :
        { std::pair { QStringList { "--continue" }, QString("--continue needs a script") },
            std::pair { QStringList { "--continue", "story.qiv", "harbour" },
                QString("--continue and a label both say where to start") },
            std::pair { QStringList { "--check", "--new-window", "story.qiv" },
                QString("--new-window opens a window: it goes without --check and --explore") } }) {
        run = RunPlayer(args, QString(), 30000, noDisplay);
        QCOMPARE(run.ExitCode, 2);
        QVERIFY2(run.ErrLines.contains(error), qPrintable(run.ErrLines.join('\n')));
    }

    // The tool that makes the example's files helps without a word about the machine's
    // folders, whatever the session lacks.
    QProcessEnvironment bare = noDisplay;
    bare.remove("XDG_RUNTIME_DIR");
    QProcess assets;
    assets.setProcessEnvironment(bare);
    assets.start(
        QFileInfo(qEnvironmentVariable("QIV_BINARY")).dir().filePath("qivassets"), { "--help" });
    QVERIFY(assets.waitForFinished(30000));
    QCOMPARE(assets.exitCode(), 0);
    QVERIFY(assets.readAllStandardOutput().startsWith("Usage: qivassets"));
    QCOMPARE(assets.readAllStandardError(), QByteArray());
}

void TstProgram::badScripts_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("error");
    QTest::addRow("missing") << FDir.filePath("nothing.qiv")
                             << "Error: Cannot open file \"" + FDir.filePath("nothing.qiv")
            + "\". No such file or directory.";
    QTest::addRow("folder") << FDir.path()
                            << "Error: Cannot open file \"" + FDir.path() + "\". Is a directory.";
    QTest::addRow("missing include") << Write("inc.qiv", "@include gone.qiv\n")
                                     << "Error: Cannot open file \"" + FDir.filePath("gone.qiv")
            + "\". No such file or directory.";
}

void TstProgram::badScripts()
{
    QFETCH(QString, script);
    QFETCH(QString, error);
    // The player reports the failure and keeps running with its window open.
    const TRun run = RunPlayer({ "--log", "--no-error-box", script }, error, 15000);
    QVERIFY2(!run.Finished, "the player ended");
    QVERIFY2(run.ErrLines.contains(error), qPrintable(run.ErrLines.join('\n')));
}

QString TstProgram::NewDataFolder()
{
    static int count = 0;
    const QString folder = FDir.filePath(QString("data%1").arg(++count));
    qputenv("XDG_DATA_HOME", folder.toUtf8());
    return folder;
}

void TstProgram::signalsCloseLikeTheWindow_data()
{
    QTest::addColumn<int>("sig");
    QTest::addRow("SIGTERM") << int(SIGTERM);
    QTest::addRow("SIGINT") << int(SIGINT);
    QTest::addRow("SIGHUP") << int(SIGHUP);
}

void TstProgram::signalsCloseLikeTheWindow()
{
    QFETCH(int, sig);
    const QString data = NewDataFolder();
    const QString script
        = Write("wait.qiv", "@product Tale\n@set gRuns, 7\n@ready\n@wait 600000\n@set gLate, 1\n");
    TChild child;
    QVERIFY(child.Start({ "--log", "--no-error-box", script }));
    QVERIFY2(child.WaitFor("Unrecognized command: ready", 30000), qPrintable(child.Output()));
    child.Signal(sig);
    // The wait ends, the globals set since the last save are saved, and the program ends
    // as that signal ends a program.
    QVERIFY2(child.WaitExit(30000), qPrintable(child.Output()));
    QCOMPARE(child.EndSignal(), sig);
    QCOMPARE(ReadFile(data + "/Tale/globals.dat"), Utf16Le("gRuns=7\r\n"));
}

void TstProgram::secondCopyOnOneProduct()
{
    const QString data = NewDataFolder();
    const QString globals = data + "/Tale/globals.dat";
    TChild first;
    QVERIFY(first.Start({ "--log", "--no-error-box",
        Write("first.qiv", "@product Tale\n@set gA, 1\n@ready\n@wait 600000\n") }));
    QVERIFY2(first.WaitFor("Unrecognized command: ready", 30000), qPrintable(first.Output()));

    // The second copy says so in one line and leaves the file to the first.
    TChild second;
    QVERIFY(second.Start({ "--log", "--no-error-box", "--new-window",
        Write("second.qiv", "@product Tale\n@set gB, 2\n@saveglobals\n@exit\n") }));
    QVERIFY(second.WaitExit(30000));
    QCOMPARE(second.ExitCode(), 0);
    const QString line = QString("Product \"Tale\" is open in another copy of QivParser (process "
                                 "%1): its globals are read, but this copy will not save them.")
                             .arg(first.Pid());
    QCOMPARE(second.Output().count(line), 1);
    QVERIFY(!QFile::exists(globals));
    first.Signal(SIGTERM);
    QVERIFY(first.WaitExit(30000));
    QCOMPARE(ReadFile(globals), Utf16Le("gA=1\r\n"));

    // A copy killed outright leaves its lock behind; the next copy sees that it is stale.
    TChild killed;
    QVERIFY(killed.Start({ "--log", "--no-error-box",
        Write("killed.qiv", "@product Tale\n@ready\n@wait 600000\n") }));
    QVERIFY(killed.WaitFor("Unrecognized command: ready", 30000));
    killed.Signal(SIGKILL);
    QVERIFY(killed.WaitExit(30000));
    TChild next;
    QVERIFY(next.Start(
        { "--log", "--no-error-box", Write("next.qiv", "@product Tale\n@set gD, 4\n@exit\n") }));
    QVERIFY(next.WaitExit(30000));
    QVERIFY2(!next.Output().contains("another copy"), qPrintable(next.Output()));
    QCOMPARE(ReadFile(globals), Utf16Le("gA=1\r\ngD=4\r\n"));
}

void TstProgram::storyGoesToOpenWindow()
{
    NewDataFolder();
    const QString socket
        = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/QivParser-" + QString::number(::getuid());
    TChild first;
    QVERIFY(
        first.Start({ "--log", "--no-error-box", Write("first.qiv", "@first\n@wait 600000\n") }));
    QVERIFY2(first.WaitFor("Unrecognized command: first", 30000), qPrintable(first.Output()));

    // A story started alone, as a terminal in its folder names it, goes to the open window,
    // and this start ends at once.
    const QString second = Write("second.qiv", "@second\n@wait 600000\n");
    QProcess handing;
    handing.setWorkingDirectory(FDir.path());
    handing.start(qEnvironmentVariable("QIV_BINARY"), { "--log", "second.qiv" });
    QVERIFY(handing.waitForFinished(30000));
    QCOMPARE(handing.exitStatus(), QProcess::NormalExit);
    QCOMPARE(handing.exitCode(), 0);
    const QString said = QString::fromUtf8(handing.readAllStandardError());
    QVERIFY2(
        said.contains("The story went to the QivParser window already open.\n"), qPrintable(said));
    QVERIFY(!said.contains("Unrecognized command"));
    QVERIFY2(first.WaitFor("Unrecognized command: second", 30000), qPrintable(first.Output()));
    const QStringList lines = first.Output().split('\n');
    QVERIFY(lines.contains("Loading " + second + "..."));
    QVERIFY(lines.contains("Script loaded."));

    // --new-window opens a window of its own, and so does a start with a label.
    for (const QStringList &args :
        { QStringList { "--new-window", Write("third.qiv", "@third\n@wait 600000\n") },
            QStringList {
                Write("fourth.qiv", "@fourth\n#there\n@there\n@wait 600000\n"), "there" } }) {
        TChild own;
        QVERIFY(own.Start(QStringList { "--log", "--no-error-box" } + args));
        const QString line = args.contains("there") ? "Unrecognized command: there "
                                                    : "Unrecognized command: third ";
        QVERIFY2(own.WaitFor(line, 30000), qPrintable(own.Output()));
    }
    QVERIFY(!first.WaitFor("third.qiv", 500));
    QVERIFY(!first.Output().contains("fourth.qiv"));

    // Killed outright, the window leaves its socket behind. That keeps no start from opening
    // its story, and the window of that start takes the stories after it.
    first.Signal(SIGKILL);
    QVERIFY(first.WaitExit(30000));
    QVERIFY(QFileInfo::exists(socket));
    TChild next;
    QVERIFY(
        next.Start({ "--log", "--no-error-box", Write("fifth.qiv", "@fifth\n@wait 600000\n") }));
    QVERIFY2(next.WaitFor("Unrecognized command: fifth", 30000), qPrintable(next.Output()));
    const TRun sixth = RunPlayer({ Write("sixth.qiv", "@sixth\n@wait 600000\n") });
    QVERIFY(sixth.Finished);
    QCOMPARE(sixth.ExitCode, 0);
    QVERIFY2(next.WaitFor("Unrecognized command: sixth", 30000), qPrintable(next.Output()));
    // A window that closes takes its socket with it.
    next.Signal(SIGTERM);
    QVERIFY(next.WaitExit(30000));
    QVERIFY(!QFileInfo::exists(socket));
}

void TstProgram::storyRefusedByOpenWindow()
{
    const QString data = NewDataFolder();
    TChild window;
    QVERIFY(window.Start(
        { "--log", "--no-error-box", Write("playing.qiv", "@playing\n@wait 600000\n@after\n") }));
    QVERIFY2(window.WaitFor("Unrecognized command: playing", 30000), qPrintable(window.Output()));

    // A name mistyped: the start says why and fails; the window plays on where it was.
    const QString typo = FDir.filePath("plaing.qiv");
    const TRun mistyped = RunPlayer({ typo });
    QVERIFY(mistyped.Finished);
    QCOMPARE(mistyped.ExitCode, 1);
    const QString why = "Cannot open file \"" + typo + "\". No such file or directory.";
    QVERIFY2(mistyped.ErrLines.contains(
                 "The QivParser window already open did not open the story: " + why),
        qPrintable(mistyped.ErrLines.join('\n')));
    QVERIFY2(window.WaitFor("Error: " + why, 30000), qPrintable(window.Output()));
    // Not a story at all: never opened, never shown.
    const TRun other = RunPlayer({ "/etc/hostname" });
    QVERIFY(other.Finished);
    QCOMPARE(other.ExitCode, 1);
    QVERIFY(window.WaitFor("refused: \"/etc/hostname\" is not a story", 30000));
    QVERIFY(!window.Output().contains("Loading /etc/hostname"));

    // The story it plays is the one whose place is kept when it closes.
    window.Signal(SIGTERM);
    QVERIFY(window.WaitExit(30000));
    const QStringList kept = QDir(data + "/QivParser/saves")
                                 .entryList({ "playing-*" }, QDir::Dirs | QDir::NoDotAndDotDot);
    QVERIFY2(kept.size() == 1, qPrintable(window.Output()));
    QVERIFY(QFile::exists(data + "/QivParser/saves/" + kept.first() + "/continue.qsave"));
}

void TstProgram::floodOfStarts()
{
    NewDataFolder();
    const QString socket
        = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/QivParser-" + QString::number(::getuid());
    // Few file descriptors, so that the flood uses them all.
    TChild window;
    QVERIFY(window.Start(
        { "--log", "--no-error-box", Write("flooded.qiv", "@flooded\n@wait 600000\n") }, [] {
            const rlimit limit { 24, 24 };
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }));
    QVERIFY2(window.WaitFor("Unrecognized command: flooded", 30000), qPrintable(window.Output()));
    std::vector<int> held;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socket);
    QVERIFY(size_t(encoded.size()) < sizeof address.sun_path);
    std::copy(encoded.cbegin(), encoded.cend(), address.sun_path);
    for (int i = 0; i < 200; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            continue;
        }
        held.push_back(fd);
    }
    // Turned away, or out of descriptors: either way the window says so.
    QVERIFY(window.WaitFor("Unrecognized command: flooded", 0));
    QTRY_VERIFY_WITH_TIMEOUT(window.WaitFor("talk to this window at once", 100)
            || window.WaitFor("could not reach this window", 100),
        30000);
    for (const int fd : held) {
        ::close(fd);
    }
    // The window takes the next story, listening again if the flood made it stop.
    bool taken = false;
    for (int attempt = 0; attempt < 20 && !taken; ++attempt) {
        const TRun next = RunPlayer({ "--log", Write("next.qiv", "@next\n@wait 600000\n") });
        taken = next.Finished && next.ExitCode == 0
            && next.ErrLines.contains("The story went to the QivParser window already open.");
        if (!taken) {
            QTest::qWait(500);
        }
    }
    QVERIFY2(taken, qPrintable(window.Output()));
    QVERIFY2(window.WaitFor("Unrecognized command: next", 30000), qPrintable(window.Output()));
    window.Signal(SIGTERM);
    QVERIFY(window.WaitExit(30000));
}

void TstProgram::fileSizeLimit()
{
    const QString data = NewDataFolder();
    QVERIFY(QDir().mkpath(data + "/Tale"));
    QFile old(data + "/Tale/globals.dat");
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(Utf16Le("gOld=1\r\n"));
    old.close();
    // A global whose line alone is bigger than the 2,000 bytes a file may have.
    const QString script = Write(
        "big.qiv", "@product Tale\n@set g" + QByteArray(1500, 'x') + ", 1\n@saveglobals\n@exit\n");
    TChild child;
    QVERIFY(child.Start({ "--log", "--no-error-box", script }, [] {
        const rlimit limit { 2000, 2000 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }));
    QVERIFY2(child.WaitExit(30000), qPrintable(child.Output()));
    QCOMPARE(child.EndSignal(), 0);
    QCOMPARE(child.ExitCode(), 0);
    const QString error
        = "Error: Cannot create file \"" + data + "/Tale/globals.dat\". File too large.";
    // Once for the command, once when the story closes.
    QCOMPARE(child.Output().count(error), 2);
    QCOMPARE(ReadFile(data + "/Tale/globals.dat"), Utf16Le("gOld=1\r\n"));
}

void TstProgram::compressedBombs()
{
    NewDataFolder();
    const QStringList lines { "#start", "@first", "@wait 600000" };
    const QString script = Write("bombed.qiv", lines.join('\n').toUtf8() + '\n');
    TSaveStore store;
    store.SetStory(lines, script);
    TSaveData data;
    data.Info.Story = store.StoryKey();
    data.Info.Script = script;
    data.ScriptLines = lines;
    data.State.RunState = rsWaitDelay;
    // A quarter of a megabyte of file, 256 MB of script text; the size in front says so.
    const QByteArray bomb = WithField(TSaveFile::Bytes(data), TPackedField::ScriptText,
        CompressedFill(qint64(256) << 20, '\n', 256u << 20));
    QVERIFY(WriteFileAt(store.QuickPath(), bomb));
    QVERIFY(WriteFileAt(store.ContinuePath(), bomb));

    // The quick slot is read for the menu as the story opens, the place kept on closing to
    // start there: in 1.5 GB of address space both are refused, and the story plays. The
    // sanitizers reserve terabytes of address space for themselves, so there the peak resident
    // memory tells alone.
    TChild child;
    QVERIFY(child.Start({ "--log", "--no-error-box", "--continue", script }, [] {
        if (!Sanitized) {
            const rlimit limit { rlim_t(1536) << 20, rlim_t(1536) << 20 };
            ::setrlimit(RLIMIT_AS, &limit);
        }
    }));
    QVERIFY2(child.WaitFor("Unrecognized command: first", 30000), qPrintable(child.Output()));
    QVERIFY2(child.Output().contains(
                 "Error: Cannot load the save \"" + store.ContinuePath() + "\": it is damaged.\n"),
        qPrintable(child.Output()));
    const QByteArray status = ReadFile(QString("/proc/%1/status").arg(child.Pid()));
    const qsizetype at = status.indexOf("VmHWM:");
    QVERIFY(at >= 0);
    const qint64 peakMb = status.mid(at + 6, 20).trimmed().split(' ').first().toLongLong() >> 10;
    QVERIFY2(peakMb < 1024, qPrintable(QString("%1 MB").arg(peakMb)));
    child.Signal(SIGTERM);
    QVERIFY2(child.WaitExit(30000), qPrintable(child.Output()));
    QCOMPARE(child.EndSignal(), SIGTERM);
}

void TstProgram::startsAndClosesWhateverStandsInItsFiles_data()
{
    // file: where the thing stands, "DATA/" and "CONFIG/" the data and configuration
    // folders; made: "fifo", "zero link" (to /dev/zero) or "sparse" (512 MB); said: what the
    // console says of it.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("made");
    QTest::addColumn<QString>("said");
    const QString noLock
        = "Cannot lock the product folder \"DATA/Tale/\": \"DATA/Tale/globals.lock\": "
          "%1. Another copy of QivParser could overwrite its globals.";
    QTest::addRow("globals.lock as a FIFO") << "DATA/Tale/globals.lock"
                                            << "fifo" << noLock.arg("Not a regular file");
    QTest::addRow("globals.lock as a link to /dev/zero")
        << "DATA/Tale/globals.lock"
        << "zero link" << noLock.arg("Is a symbolic link");
    const QString choices = "The reader's choices in \"DATA/QivParser/reading.ini\" are not "
                            "read: %1.";
    QTest::addRow("reading.ini as a FIFO") << "DATA/QivParser/reading.ini"
                                           << "fifo" << choices.arg("Not a regular file");
    QTest::addRow("reading.ini of 512 MB") << "DATA/QivParser/reading.ini"
                                           << "sparse" << choices.arg("Larger than 64 kB");
    QTest::addRow("window.ini as a FIFO")
        << "CONFIG/window.ini"
        << "fifo"
        << "The window's layout in \"CONFIG/window.ini\" is not read: Not a regular file.";
}

// Whatever stands where the program keeps its files, it starts, plays the story past
// @product within the time and memory a start takes, and on SIGTERM keeps the place and the
// globals and ends.
void TstProgram::startsAndClosesWhateverStandsInItsFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, made);
    QFETCH(QString, said);
    const QString data = NewDataFolder();
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + "/QivParser";
    for (QString *text : { &file, &said }) {
        text->replace("DATA", data).replace("CONFIG", config);
    }
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    // The window of another test keeps its layout there.
    QFile::remove(file);
    const QByteArray name = QFile::encodeName(file);
    if (made == "fifo") {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else if (made == "zero link") {
        QCOMPARE(::symlink("/dev/zero", name.constData()), 0);
    } else {
        QVERIFY(WriteFileAt(file, QByteArray()));
        QCOMPARE(::truncate(name.constData(), off_t(512) << 20), 0);
    }
    const QString script
        = Write("kept.qiv", "@product Tale\n@set gRuns, 7\n@ready\n@wait 600000\n@set gLate, 1\n");
    TChild child;
    QVERIFY(child.Start({ "--log", "--no-error-box", script }, [] {
        // A start takes far less; the sanitizer's shadow memory alone takes more.
        if (!Sanitized) {
            const rlimit limit { rlim_t(1536) << 20, rlim_t(1536) << 20 };
            ::setrlimit(RLIMIT_AS, &limit);
        }
    }));
    QVERIFY2(child.WaitFor("Unrecognized command: ready", 30000), qPrintable(child.Output()));
    QVERIFY2(child.Output().split('\n').contains(said), qPrintable(child.Output()));
    child.Signal(SIGTERM);
    const bool ended = child.WaitExit(30000);
    QFile::remove(file);
    QVERIFY2(ended, qPrintable(child.Output()));
    QCOMPARE(child.EndSignal(), SIGTERM);
    QCOMPARE(ReadFile(data + "/Tale/globals.dat"), Utf16Le("gRuns=7\r\n"));
    const QStringList saves = QDir(data + "/QivParser/saves").entryList({ "tale-*" }, QDir::Dirs);
    QCOMPARE(saves.size(), 1);
    QVERIFY(QFileInfo(data + "/QivParser/saves/" + saves.first() + "/continue.qsave").isFile());
}

QTEST_GUILESS_MAIN(TstProgram)
#include "tst_program.moc"

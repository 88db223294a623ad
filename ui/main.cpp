// The program entry: the command line, the main window, the start-up block and the
// program's own main loop, and the signals that end it.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <random>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>

#include "AppOptions.h"
#include "Coverage.h"
#include "ExploreOutput.h"
#include "QivErrors.h"
#include "QivParser_Form_Main.h"
#include "QuitSignals.h"
#include "ScriptCheck.h"
#include "ScriptWarnings.h"
#include "StoryExplorer.h"
#include "StoryServer.h"
#include "WorkerPool.h"

namespace {

// Read before any application object exists: a check, help, the version and a wrong
// option need no display.
QStringList Arguments(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        args.append(QString::fromLocal8Bit(argv[i]));
    }
    return args;
}

void Write(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

// Exit codes: 0 no problem, 1 problems (on standard output; with --strict warnings too), 2
// the script cannot be read.
int RunCheck(int argc, char *argv[], const TAppOptions &options)
{
    // The font faces a script names are looked up in the font database, which wants a
    // graphical application; the offscreen one needs no display and never shows a window.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // What the check prints is its findings: Qt's own notes (a picture decoder's complaint, a
    // missing runtime folder) are no business of the author's.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtCriticalMsg || type == QtFatalMsg) {
            Write(stderr, text + QLatin1Char('\n'));
        }
    });
    QGuiApplication app(argc, argv);
    QList<TScriptProblem> problems;
    try {
        problems = CheckScript(options.Script);
    } catch (const EQivError &e) {
        Write(stderr, WithFullStop(e.Message()) + QLatin1Char('\n'));
        return 2;
    }
    QByteArray out;
    for (const TScriptProblem &problem : std::as_const(problems)) {
        out += FormatProblem(problem).toUtf8();
        out += '\n';
    }
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    const bool failed = std::any_of(problems.cbegin(), problems.cend(),
        [&](const TScriptProblem &problem) { return !problem.Warning() || options.Strict; });
    return failed ? 1 : 0;
}

// Writes an output file whole, or fails with the reason.
void WriteOutput(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw EQivError(QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString()));
    }
}

// Exit codes: 0 nothing found (warnings only count with --strict), 1 findings, 2 the story
// cannot be explored.
int RunExplore(int argc, char *argv[], const TAppOptions &options)
{
    // As for the check: fonts want a graphical application, which needs no display here.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SDL_AUDIODRIVER", "dummy");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtCriticalMsg || type == QtFatalMsg) {
            Write(stderr, text + QLatin1Char('\n'));
        }
    });
    QGuiApplication app(argc, argv);
    TExploreOptions explore;
    explore.Script = options.Script;
    explore.Label = options.Label;
    explore.SavedGlobals = options.Globals;
    explore.Runs = options.Runs;
    explore.MaxStates = options.MaxStates;
    explore.MaxSeconds = options.MaxSeconds;
    explore.MaxMemoryMB = options.MaxMemoryMB;
    explore.MaxLines = options.MaxLines;
    explore.Random = options.Random;
    explore.Seed = options.HasSeed ? options.Seed : std::random_device()();
    explore.Jobs = options.Jobs > 0 ? options.Jobs : CoresGiven();
    TStoryExplorer explorer(explore);
    try {
        explorer.Load();
    } catch (const EQivError &e) {
        Write(stderr, WithFullStop(e.Message()) + QLatin1Char('\n'));
        return 2;
    }
    const TExploreReport report = explorer.Explore();
    const TQivParser &doc = explorer.Document();
    Write(stdout, ExploreSummary(doc, report, options.Strict));
    try {
        if (!options.JsonPath.isEmpty()) {
            WriteOutput(options.JsonPath, ExploreJson(doc, report, options.Strict));
        }
        if (!options.LcovPath.isEmpty()) {
            WriteOutput(
                options.LcovPath, CoverageToLcov(doc, report.LinesRun, QStringLiteral("explore")));
        }
        if (!options.DotPath.isEmpty()) {
            WriteOutput(options.DotPath, ExploreDot(doc, report));
        }
    } catch (const EQivError &e) {
        Write(stderr, WithFullStop(e.Message()) + QLatin1Char('\n'));
        return 2;
    }
    return HasFindings(report, options.Strict) ? 1 : 0;
}

// Runs the program; signal is the one that ended it, 0 when none did.
int RunProgram(int argc, char *argv[], const TAppOptions &options, int &signal)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QivParser"));
    QApplication::setApplicationVersion(QStringLiteral(QIV_VERSION));
    // Wayland shows the window under the menu entry's icon and name by this.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.qivparser.QivParser"));

    // A story started alone goes to the window already open, and this start ends.
    const QString serverName = TStoryServer::ServerName();
    if (HandsStoryOver(options) && !serverName.isEmpty()) {
        QString refusal;
        const auto handed = TStoryServer::HandOver(
            serverName, QFileInfo(options.Script).absoluteFilePath(), &refusal);
        if (handed == TStoryServer::THandOver::Taken) {
            if (options.LogToStderr) {
                Write(stderr,
                    QStringLiteral("The story went to the QivParser window already open.\n"));
            }
            return 0;
        }
        if (handed == TStoryServer::THandOver::Refused) {
            Write(stderr,
                QStringLiteral("The QivParser window already open did not open the story: %1\n")
                    .arg(WithFullStop(refusal)));
            return 1;
        }
    }

    std::unique_ptr<TForm_Main> window;
    TQuitSignals quitSignals([&window](int) {
        if (window) {
            window->CloseForSignal();
        }
    });
    window = std::make_unique<TForm_Main>(options);
    // Before the story starts, so that a start meanwhile finds this window: what it hands
    // over waits for the main loop.
    if (!serverName.isEmpty()) {
        window->ListenForStories(serverName);
    }
    window->Startup(options);
    // As the window was kept: a maximized one shows maximized.
    window->show();
    window->Player().ShowQueuedErrors();
    const int code = window->Run();
    window.reset();
    signal = quitSignals.Received();
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    // A write that reaches the file-size limit then fails with its own message instead of
    // ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    const TAppOptions options = ParseAppOptions(Arguments(argc, argv));
    if (options.ShowHelp) {
        Write(stdout,
            options.Check ? CheckHelpText() : (options.Explore ? ExploreHelpText() : UsageText()));
        return 0;
    }
    if (options.ShowVersion) {
        Write(stdout, QStringLiteral("qivparser %1\n").arg(QLatin1String(QIV_VERSION)));
        return 0;
    }
    if (!options.Error.isEmpty()) {
        Write(stderr, options.Error + QLatin1Char('\n') + UsageText());
        return 2;
    }
    if (options.Check) {
        return RunCheck(argc, argv, options);
    }
    if (options.Explore) {
        return RunExplore(argc, argv, options);
    }
    int signal = 0;
    const int code = RunProgram(argc, argv, options, signal);
    if (signal != 0) {
        EndBySignal(signal);
    }
    return code;
}

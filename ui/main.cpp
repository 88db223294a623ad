// The program entry: the command line, the main window, the start-up block and the
// program's own main loop, and the signals that end it.
#include <csignal>
#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QCoreApplication>

#include "AppOptions.h"
#include "QivErrors.h"
#include "QivParser_Form_Main.h"
#include "QuitSignals.h"
#include "ScriptCheck.h"

namespace {

// Decided before any application object exists: a check must start without a display.
bool AskedToCheck(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0) {
            return true;
        }
    }
    return false;
}

void Write(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

// Exit codes: 0 no problem, 1 problems (on standard output), 2 the script cannot be read.
int RunCheck(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const TAppOptions options = ParseAppOptions(args);
    if (!options.Error.isEmpty()) {
        Write(stderr, options.Error + QLatin1Char('\n') + UsageText());
        return 2;
    }
    QList<TScriptProblem> problems;
    try {
        problems = CheckScript(options.Script);
    } catch (const EQivError &e) {
        Write(stderr, WithFullStop(e.Message()) + QLatin1Char('\n'));
        return 2;
    }
    QString out;
    for (const TScriptProblem &problem : std::as_const(problems)) {
        out += FormatProblem(problem) + QLatin1Char('\n');
    }
    Write(stdout, out);
    return problems.isEmpty() ? 0 : 1;
}

// Runs the program; signal is the one that ended it, 0 when none did.
int RunProgram(int argc, char *argv[], int &signal)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QivParser"));
    QApplication::setApplicationVersion(QStringLiteral(QIV_VERSION));

    QStringList args = QApplication::arguments();
    args.removeFirst();
    const TAppOptions options = ParseAppOptions(args);
    if (options.ShowHelp) {
        std::fputs(qPrintable(UsageText()), stdout);
        return 0;
    }
    if (options.ShowVersion) {
        std::printf("qivparser %s\n", QIV_VERSION);
        return 0;
    }
    if (!options.Error.isEmpty()) {
        std::fprintf(stderr, "%s\n%s", qPrintable(options.Error), qPrintable(UsageText()));
        return 2;
    }

    std::unique_ptr<TForm_Main> window;
    TQuitSignals quitSignals([&window](int) {
        if (window) {
            window->CloseForSignal();
        }
    });
    window = std::make_unique<TForm_Main>(options);
    window->Startup(options);
    window->showNormal();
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
    if (AskedToCheck(argc, argv)) {
        return RunCheck(argc, argv);
    }
    int signal = 0;
    const int code = RunProgram(argc, argv, signal);
    if (signal != 0) {
        EndBySignal(signal);
    }
    return code;
}

// The program entry: the command line, the main window, the start-up block and the
// program's own main loop, and the signals that end it.
#include <csignal>
#include <cstdio>

#include <QApplication>

#include "AppOptions.h"
#include "QivParser_Form_Main.h"
#include "QuitSignals.h"

namespace {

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
    int signal = 0;
    const int code = RunProgram(argc, argv, signal);
    if (signal != 0) {
        EndBySignal(signal);
    }
    return code;
}

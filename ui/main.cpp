// The program entry: the command line, the main window, the start-up block and the
// program's own main loop.
#include <cstdio>

#include <QApplication>

#include "AppOptions.h"
#include "QivParser_Form_Main.h"

int main(int argc, char *argv[])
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

    auto window = std::make_unique<TForm_Main>(options);
    window->Startup(options);
    window->showNormal();
    window->Player().ShowQueuedErrors();
    const int code = window->Run();
    window.reset();
    return code;
}

#include "AppOptions.h"

TAppOptions ParseAppOptions(const QStringList &args)
{
    TAppOptions options;
    QStringList positional;
    for (const QString &arg : args) {
        if (!arg.startsWith(QLatin1String("--"))) {
            positional.append(arg);
        } else if (arg == QLatin1String("--log")) {
            options.LogToStderr = true;
        } else if (arg == QLatin1String("--no-error-box")) {
            options.NoErrorBox = true;
        } else if (arg == QLatin1String("--debug")) {
            options.Debug = true;
        } else if (arg == QLatin1String("--help")) {
            options.ShowHelp = true;
        } else if (arg == QLatin1String("--version")) {
            options.ShowVersion = true;
        } else if (options.Error.isEmpty()) {
            options.Error = QStringLiteral("Unknown option: %1").arg(arg);
        }
    }
    if (!positional.isEmpty()) {
        options.HasScript = true;
        options.Script = positional.at(0);
    }
    if (positional.size() > 1) {
        options.HasLabel = true;
        options.Label = positional.at(1);
    }
    return options;
}

QString UsageText()
{
    return QStringLiteral(
        "Usage: qivparser [options] [SCRIPT [LABEL]]\n"
        "Plays a .qiv story script and shows its debugger.\n"
        "\n"
        "  SCRIPT          the script to open\n"
        "  LABEL           the label to start at\n"
        "  --log           also write every console line to standard error\n"
        "  --no-error-box  log failures as \"Error: ...\" instead of showing a message box\n"
        "  --debug         show the debugging actions, the console and the tools\n"
        "  --help          show this text and exit\n"
        "  --version       show the version and exit\n");
}

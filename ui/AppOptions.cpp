#include "AppOptions.h"

TAppOptions ParseAppOptions(const QStringList &args)
{
    TAppOptions options;
    QStringList positional;
    auto fail = [&](const QString &error) {
        if (options.Error.isEmpty()) {
            options.Error = error;
        }
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (!arg.startsWith(QLatin1String("--"))) {
            positional.append(arg);
        } else if (arg == QLatin1String("--check")) {
            options.Check = true;
        } else if (arg == QLatin1String("--strict")) {
            options.Strict = true;
        } else if (arg == QLatin1String("--break")) {
            if (i + 1 < args.size()) {
                options.Breaks.append(args.at(++i));
            } else {
                fail(QStringLiteral("--break needs FILE:LINE"));
            }
        } else if (arg.startsWith(QLatin1String("--break="))) {
            options.Breaks.append(arg.sliced(8));
        } else if (arg == QLatin1String("--log")) {
            options.LogToStderr = true;
        } else if (arg == QLatin1String("--no-error-box")) {
            options.NoErrorBox = true;
        } else if (arg == QLatin1String("--continue")) {
            options.Continue = true;
        } else if (arg == QLatin1String("--debug")) {
            options.Debug = true;
        } else if (arg == QLatin1String("--help")) {
            options.ShowHelp = true;
        } else if (arg == QLatin1String("--version")) {
            options.ShowVersion = true;
        } else {
            fail(QStringLiteral("Unknown option: %1").arg(arg));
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
    // A pause must be continued: breakpoints bring the debugger with them.
    if (!options.Breaks.isEmpty()) {
        options.Debug = true;
    }
    if (options.Check && !options.HasScript) {
        fail(QStringLiteral("--check needs a script"));
    }
    if (options.Continue && !options.HasScript) {
        fail(QStringLiteral("--continue needs a script"));
    }
    if (options.Continue && options.HasLabel) {
        fail(QStringLiteral("--continue and a label both say where to start"));
    }
    if (options.Strict && !options.Check) {
        fail(QStringLiteral("--strict goes with --check"));
    }
    return options;
}

QString UsageText()
{
    return QStringLiteral(
        "Usage: qivparser [options] [SCRIPT [LABEL]]\n"
        "       qivparser --check SCRIPT [--strict]\n"
        "Plays a .qiv story script and shows its debugger.\n"
        "\n"
        "  SCRIPT            the script to open\n"
        "  LABEL             the label to start at\n"
        "  --log             also write every console line to standard error\n"
        "  --no-error-box    log failures as \"Error: ...\" instead of showing a message box\n"
        "  --continue        start where the window last closed on this story\n"
        "  --debug           show the debugging actions, the console and the tools\n"
        "  --break FILE:LINE pause before that line (from 1) of the script or an include;\n"
        "                    FILE as the script names it, or its file name; repeatable;\n"
        "                    turns --debug on\n"
        "  --check           check the script without playing it: print each problem as\n"
        "                    FILE:LINE: message (FILE:LINE: warning: message for what\n"
        "                    playing passes over in silence) and exit with 0 (no problem),\n"
        "                    1 (problems) or 2 (the script cannot be read); needs no display;\n"
        "                    --check --help lists every kind of problem and warning\n"
        "  --strict          with --check: warnings count as problems for the exit status\n"
        "  --help            show this text and exit\n"
        "  --version         show the version and exit\n");
}

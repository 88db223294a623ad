/*
 * Turns the command line into a TAppOptions and holds the help texts that describe it.
 * ParseAppOptions walks the arguments once, filling in fields and setting aside the words that are
 * not options, and then tests which options may stand together. The first problem found goes into
 * Error and the parsing still runs to its end, so a caller has to look at Error before relying on
 * the other fields. HandsStoryOver works on the finished options alone. The help texts are written
 * by hand apart from the list of findings, so a new option needs its line there as well as its
 * branch in the parser.
 */
#include "AppOptions.h"

#include <algorithm>

#include "FindingKinds.h"
#include "QivErrors.h"
#include "StoryExplorer.h"

// Error and the other fields can be set together: "--explore --help" without a script sets
// ShowHelp and also the error that --explore needs a script, so it is the caller's order of tests
// that decides which one counts.
TAppOptions ParseAppOptions(const QStringList &args)
{
    TAppOptions options;
    QStringList positional;
    // Only the first message is kept, while later tests still run. The order of the tests
    // therefore decides what the user reads: --check with --explore and no script reports the
    // missing script, not the clash between the two.
    auto fail = [&](const QString &error) {
        if (options.Error.isEmpty()) {
            options.Error = error;
        }
    };
    // «--name VALUE» or «--name=VALUE»; false when arg is not that option.
    auto value = [&](qsizetype &i, const QString &name, QString &out) {
        const QString &arg = args.at(i);
        if (arg == name) {
            // The next argument is taken whatever it looks like: in "--json --check" the file name
            // is "--check", and no check is asked for.
            if (i + 1 < args.size()) {
                out = args.at(++i);
            } else {
                fail(QStringLiteral("%1 needs a value").arg(name));
            }
            // True means that the option was recognised, not that out was written. When the value
            // is missing, out keeps what it held, which for the shared text below may be an
            // earlier option's value; Error is already set by then.
            return true;
        }
        // The "=" is part of the comparison, so a longer word that merely begins with the name
        // does not match. For "--runs=5" the slice starts at 6 + 1 = 7 and leaves "5".
        if (arg.startsWith(name + QLatin1Char('='))) {
            out = arg.sliced(name.size() + 1);
            return true;
        }
        return false;
    };
    // Gives back least when the text is no number or is too small, so the field stays within its
    // range even after an error: "--runs abc" sets Error and leaves Runs at 1.
    auto number = [&](const QString &name, const QString &text, qint64 least) {
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (!ok || n < least) {
            // The user's text is filled in last, so a "%1" typed in it is shown as it is and not
            // taken for a place to fill.
            fail(QStringLiteral("%1 needs a whole number of at least %2, not \"%3\"")
                     .arg(name)
                     .arg(least)
                     .arg(text));
            return least;
        }
        return n;
    };
    QString text;
    // The loop counts by index because value and --break move i past the argument they consume.
    // Without that step, the 5 of "--runs 5" would come round again and be taken for the script.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (value(i, QStringLiteral("--json"), options.JsonPath)
            || value(i, QStringLiteral("--lcov"), options.LcovPath)
            || value(i, QStringLiteral("--dot"), options.DotPath)
            || value(i, QStringLiteral("--path"), options.Path)) {
            continue;
        }
        if (value(i, QStringLiteral("--runs"), text)) {
            // The cap is applied in 64 bits, before the cast: 5000000000 does not fit an int but
            // has become 1000 by then. A number above the cap is lowered without an error, here
            // and in the other capped options.
            options.Runs = static_cast<int>(
                std::min<qint64>(number(QStringLiteral("--runs"), text, 1), 1000));
            continue;
        }
        if (value(i, QStringLiteral("--max-states"), text)) {
            options.MaxStates = number(QStringLiteral("--max-states"), text, 1);
            continue;
        }
        if (value(i, QStringLiteral("--max-memory"), text)) {
            // A million terabytes: more than any machine, and MB * 2^20 stays in 64 bits.
            options.MaxMemoryMB
                = std::min<qint64>(number(QStringLiteral("--max-memory"), text, 1), 1LL << 40);
            continue;
        }
        if (value(i, QStringLiteral("--max-lines"), text)) {
            options.MaxLines = number(QStringLiteral("--max-lines"), text, 1);
            continue;
        }
        if (value(i, QStringLiteral("--random"), text)) {
            // Unlike the other counts this one accepts 0, which is also its default and so reads
            // later as if the option had not been given.
            options.Random = static_cast<int>(
                std::min<qint64>(number(QStringLiteral("--random"), text, 0), 10'000'000));
            continue;
        }
        if (value(i, QStringLiteral("--jobs"), text)) {
            options.Jobs = static_cast<int>(
                std::min<qint64>(number(QStringLiteral("--jobs"), text, 1), 256));
            continue;
        }
        if (value(i, QStringLiteral("--seed"), text)) {
            bool ok = false;
            options.Seed = text.toULongLong(&ok);
            // Every value of Seed, 0 included, is a seed the user may ask for, so a flag of its
            // own has to tell "given" from "not given".
            options.HasSeed = true;
            if (!ok) {
                fail(QStringLiteral("--seed needs a whole number, not \"%1\"").arg(text));
            }
            continue;
        }
        if (value(i, QStringLiteral("--max-seconds"), text)) {
            bool ok = false;
            options.MaxSeconds = text.toDouble(&ok);
            // 0 is refused because it is the field's default and stands for "not given" in the
            // test for --explore further down.
            if (!ok || options.MaxSeconds <= 0) {
                fail(QStringLiteral("--max-seconds needs a number of seconds above 0, not \"%1\"")
                         .arg(text));
            }
            continue;
        }
        // Two dashes make an option. Anything else, "-x" and an empty argument included, is
        // positional, and it may stand before, between or after the options.
        if (!arg.startsWith(QLatin1String("--"))) {
            positional.append(arg);
        } else if (arg == QLatin1String("--check")) {
            options.Check = true;
        } else if (arg == QLatin1String("--explore")) {
            options.Explore = true;
        } else if (arg == QLatin1String("--globals")) {
            options.Globals = true;
        } else if (arg == QLatin1String("--strict")) {
            options.Strict = true;
        } else if (arg == QLatin1String("--break")) {
            // Not read through value, which overwrites its target: each --break adds to the list,
            // so repeated ones are all kept. The text is stored as given, without being split into
            // file and line.
            if (i + 1 < args.size()) {
                options.Breaks.append(args.at(++i));
            } else {
                fail(QStringLiteral("--break needs FILE:LINE"));
            }
        } else if (arg.startsWith(QLatin1String("--break="))) {
            // 8 is the length of "--break=", so "--break=a.qiv:12" leaves "a.qiv:12".
            options.Breaks.append(arg.sliced(8));
        } else if (arg == QLatin1String("--log")) {
            options.LogToStderr = true;
        } else if (arg == QLatin1String("--no-error-box")) {
            options.NoErrorBox = true;
        } else if (arg == QLatin1String("--continue")) {
            options.Continue = true;
        } else if (arg == QLatin1String("--new-window")) {
            options.NewWindow = true;
        } else if (arg == QLatin1String("--debug")) {
            options.Debug = true;
        } else if (arg == QLatin1String("--help")) {
            options.ShowHelp = true;
        } else if (arg == QLatin1String("--version")) {
            options.ShowVersion = true;
        } else {
            // Flags are compared whole, so one with a value attached, such as "--check=1", matches
            // no branch above and ends here too.
            fail(QStringLiteral("Unknown option: %1").arg(arg));
        }
    }
    // The number of positional arguments sets HasScript and HasLabel, not their text, so an empty
    // argument still counts as given. That is why the tests below ask the flags and not the
    // strings.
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
    if (options.Strict && !options.Check && !options.Explore) {
        fail(QStringLiteral("--strict goes with --check or --explore"));
    }
    if (options.Explore && !options.HasScript) {
        fail(QStringLiteral("--explore needs a script"));
    }
    if (options.Explore && options.Check) {
        fail(QStringLiteral("--check and --explore are two different runs: give one"));
    }
    // Judged by the values and not by the arguments seen: an option given at its default, such as
    // --runs 1, passes without --explore. The defaults compared here have to match those in
    // TAppOptions; if one changed in the struct alone, a plain start would fail with this error.
    const bool exploreOnly = options.Globals || options.Runs != 1 || !options.JsonPath.isEmpty()
        || !options.LcovPath.isEmpty() || !options.DotPath.isEmpty() || options.MaxStates != 100'000
        || options.MaxSeconds > 0 || options.MaxLines != TStoryDriver::DefaultMaxLines
        || options.Random > 0 || options.HasSeed || options.Jobs > 0;
    if (exploreOnly && !options.Explore) {
        fail(QStringLiteral("--globals, --runs, --json, --lcov, --dot, --max-states, "
                            "--max-seconds, --max-lines, --random, --seed and --jobs go with "
                            "--explore"));
    }
    // --max-memory accepts nothing below 1, so a value above 0 shows that it was given.
    if (options.MaxMemoryMB > 0 && !options.Explore) {
        fail(QStringLiteral("--max-memory goes with --explore"));
    }
    if (!options.Path.isEmpty() && (options.Explore || options.Check)) {
        fail(QStringLiteral("--path plays the story in the window: it goes without --check "
                            "and --explore"));
    }
    if (!options.Path.isEmpty()) {
        try {
            // Called only for the exception it throws on a path it cannot read; the result is
            // dropped and Path stays text. Catching it here turns a bad path into an ordinary
            // command line error.
            ParseChoicePath(options.Path);
        } catch (const EQivError &e) {
            fail(e.Message());
        }
    }
    if (!options.Path.isEmpty() && !options.HasScript) {
        fail(QStringLiteral("--path needs a script"));
    }
    if (!options.Path.isEmpty() && options.Continue) {
        fail(QStringLiteral("--continue and --path both say where to start"));
    }
    if (options.NewWindow && (options.Check || options.Explore)) {
        fail(QStringLiteral("--new-window opens a window: it goes without --check and --explore"));
    }
    // The pause at the end of the path must be continued.
    if (!options.Path.isEmpty()) {
        options.Debug = true;
    }
    return options;
}

bool HandsStoryOver(const TAppOptions &options)
{
    // Breakpoints and a path already switch Debug on in ParseAppOptions; naming them as well keeps
    // the answer right for options filled in some other way. --log and --no-error-box are not
    // looked at, so they do not keep a story from being handed over.
    return options.HasScript && !options.NewWindow && !options.HasLabel && !options.Continue
        && options.Breaks.isEmpty() && options.Path.isEmpty() && !options.Debug && !options.Check
        && !options.Explore;
}

QString UsageText()
{
    // Descriptions begin after 20 characters, and continuation lines are indented by as many.
    // "--break FILE:LINE" fills that column up to its last space, so a longer entry would need the
    // whole column moved.
    return QStringLiteral(
        "Usage: qivparser [options] [SCRIPT [LABEL]]\n"
        "       qivparser --check SCRIPT [--strict]\n"
        "       qivparser --explore SCRIPT [LABEL] [explore options]\n"
        "Plays a .qiv story script and shows its debugger. A script given alone goes to\n"
        "the QivParser window already open, if there is one, and this start ends.\n"
        "\n"
        "  SCRIPT            the script to open\n"
        "  LABEL             the label to start at\n"
        "  --log             also write every console line to standard error\n"
        "  --no-error-box    log failures as \"Error: ...\" instead of showing a message box\n"
        "  --continue        start where the window last closed on this story\n"
        "  --new-window      open a window of its own, even with a QivParser window open\n"
        "  --debug           show the debugging actions, the console and the tools\n"
        "  --break FILE:LINE pause before that line (from 1) of the script or an include;\n"
        "                    FILE as the script names it, or its file name; repeatable;\n"
        "                    turns --debug on\n"
        "  --check           check the script without playing it: print each problem as\n"
        "                    FILE:LINE: message (FILE:LINE: warning: message for what\n"
        "                    playing passes over in silence) and exit with 0 (no problem),\n"
        "                    1 (problems) or 2 (the script cannot be read); needs no display;\n"
        "                    --check --help lists every kind of problem and warning\n"
        "  --strict          with --check or --explore: warnings count as problems for the\n"
        "                    exit status\n"
        "  --explore         play every path of the story without a window and report what\n"
        "                    goes wrong on each, with the choices that lead there; exit\n"
        "                    with 0 (nothing found), 1 (findings) or 2 (the story cannot be\n"
        "                    explored); --explore --help lists its options\n"
        "  --path 2,1,3      play the story making these choices (counted from 1) by\n"
        "                    itself, then pause in the debugger; turns --debug on\n"
        "  --help            show this text and exit\n"
        "  --version         show the version and exit\n"
        "\n"
        "Files ($XDG_CONFIG_HOME is ~/.config, $XDG_DATA_HOME ~/.local/share unless set):\n"
        "  qivparser.ini beside the program, or else\n"
        "  $XDG_CONFIG_HOME/QivParser/qivparser.ini\n"
        "                    the settings, Key=Value: Debug, ShowToolsOnStartup,\n"
        "                    ShowConsoleOnStartup, ShowScriptOnStartup, Fullscreen; only\n"
        "                    read\n"
        "  $XDG_CONFIG_HOME/QivParser/recent.txt\n"
        "                    the stories of File > Open Recent\n"
        "  $XDG_CONFIG_HOME/QivParser/window.ini\n"
        "                    the window's size, place and panes\n"
        "  $XDG_DATA_HOME/QivParser/saves/\n"
        "                    the saves, a folder per story or product\n"
        "  $XDG_DATA_HOME/QivParser/reading.ini\n"
        "                    skip unread text, auto-advance, played lines\n"
        "  $XDG_DATA_HOME/[COMPANY/]PRODUCT/globals.dat\n"
        "                    the globals of a product\n"
        "  $XDG_RUNTIME_DIR/QivParser-UID\n"
        "                    the socket on which the open window takes the stories of\n"
        "                    later starts\n");
}

QString ExploreHelpText()
{
    const QString intro = QStringLiteral(
        "Usage: qivparser --explore SCRIPT [LABEL] [options]\n"
        "Plays every path of a story in story time (no window, no sound, no waiting): at each\n"
        "menu and each choose it plays every choice from the same state. States that decide\n"
        "the same future are explored once, so loops and merging branches end.\n"
        "\n"
        "Findings, as FILE:LINE: kind: message [path: 2,1,3], the path being the fewest\n"
        "choices that lead there (2,1,3: the second item of the first choice, then the\n"
        "first, then the third; playthroughs split by \"/\"):\n");
    // The defaults 100000 and 1000000 are typed out here, while the program takes them from
    // TAppOptions and TStoryDriver::DefaultMaxLines; changing one there means changing this text
    // too.
    const QString options = QStringLiteral(
        "Then every ending (each exit and the end of the script) with its number of paths\n"
        "and the globals it leaves, and the lines played.\n"
        "\n"
        "  --globals         start from the globals each product saved (default: none)\n"
        "  --runs N          N playthroughs in a row, each from the globals an ending of\n"
        "                    the last one left\n"
        "  --json FILE       write the whole report as JSON\n"
        "  --lcov FILE       write the lines played as an lcov tracefile (genhtml FILE)\n"
        "  --dot FILE        write a map of the story for Graphviz (dot -Tsvg FILE)\n"
        "  --max-states N    explore at most N choice states (default 100000)\n"
        "  --max-seconds S   explore for at most S seconds, the load included\n"
        "  --max-memory MB   stop when the program holds more than MB megabytes of memory\n"
        "                    (default: half of what the machine gives it, which a cgroup\n"
        "                    or ulimit -v may lower)\n"
        "  --max-lines N     lines without waiting for the reader before a path counts as\n"
        "                    endless (default 1000000)\n"
        "  --random N        past a limit, go on with N random playthroughs\n"
        "  --seed N          the seed of those playthroughs (default: from the clock; the\n"
        "                    report says it)\n"
        "  --jobs N          threads sharing the work (default: the cores the program may\n"
        "                    run on, which taskset narrows); the report is the same for any\n"
        "                    number\n"
        "  --strict          unreached lines count as findings for the exit status\n");
    // The order matters: intro ends with the colon that announces the findings, and options opens
    // with "Then every ending", which carries on from that list.
    return intro + FindingsHelp(TFindingTool::Explore) + options;
}

// The program's --check, run as a CI job would run it: without any display, its problems on
// standard output one a line, and its exit status.
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "ExploreStories.h"
#include "TestHelpers.h"

namespace {

// What one run of the program left behind. The defaults double as the failure value: -1 matches
// none of the exit statuses the tests expect (0, 1 or 2), so a run that never ended normally
// cannot pass for a good one.
struct TCheckRun
{
    int ExitCode = -1;
    QString Out;
    QString Err;
};

} // namespace

// The tests share one temporary folder, which is also the working directory of the program under
// test. A script written by one test is still there for the next, so a new script needs a name of
// its own.
class TstProgramCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyKindOfProblem();
    void exampleStoryIsClean();
    void warningsAndStrict();
    void unreadableScripts_data();
    void unreadableScripts();
    void exploreAsCiWould();
    void exploreMemoryFollowsTheAddressSpaceLimit();

private:
    // addressSpaceKb: the program's RLIMIT_AS (ulimit -v), none when 0.
    TCheckRun Run(const QStringList &args, qint64 addressSpaceKb = 0);
    void Write(const QString &name, const QByteArray &bytes);

    // Removed with its contents when the test object is destroyed, so reports and scripts have to
    // be read before then.
    QTemporaryDir FDir;
};

void TstProgramCheck::initTestCase()
{
    // A failure in initTestCase keeps Qt Test from running the other test functions, so they may
    // rely on the folder and the program being there.
    QVERIFY(FDir.isValid());
    QVERIFY2(QFile::exists(qEnvironmentVariable("QIV_BINARY")), "QIV_BINARY is not set");
}

// QVERIFY returns from this helper only: after a failed write the test is marked as failed, but
// the calling function carries on with its next line.
void TstProgramCheck::Write(const QString &name, const QByteArray &bytes)
{
    QVERIFY(WriteFileAt(FDir.filePath(name), bytes));
}

TCheckRun TstProgramCheck::Run(const QStringList &args, qint64 addressSpaceKb)
{
    QProcess process;
    // No display and no platform that could show a window: a window would fail to start.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    process.setProcessEnvironment(env);
    // Relative names in the arguments resolve against the test folder, which is why the tests can
    // pass a bare "story.qiv" and expect the same short name in the messages.
    process.setWorkingDirectory(FDir.path());
    if (addressSpaceKb > 0) {
        // The modifier runs in the child between fork and exec, so the limit binds the program
        // alone and leaves the test process as it was.
        process.setChildProcessModifier([addressSpaceKb] {
            // RLIMIT_AS counts bytes while ulimit -v counts units of 1024: 500000 becomes
            // 512000000. Soft and hard limit are set alike, so an unprivileged program cannot
            // raise its own.
            const rlimit limit { rlim_t(addressSpaceKb) * 1024, rlim_t(addressSpaceKb) * 1024 };
            ::setrlimit(RLIMIT_AS, &limit);
        });
    }
    process.start(qEnvironmentVariable("QIV_BINARY"), args);
    TCheckRun run;
    // False after 60 seconds, and also when the program could not be started. Both cases return
    // the untouched defaults, an exit code of -1 with no output.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // exitCode() means nothing after a crash, so a crash is turned into -1 as well.
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

void TstProgramCheck::everyKindOfProblem()
{
    // A white pixel in PNG.
    Write("images/sea.png",
        QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de"
                            "0000000c4944415408d763f8ffff3f0005fe02fedccc59e70000000049454e44ae"
                            "426082"));
    // The missing label is on the third line of the included file, so its message must carry that
    // file's name and line, not those of the @include.
    Write("parts/scenes.qiv", "#scene\n@wait 100\n@goto nowhere\n");
    Write("story.qiv",
        "// one problem of each kind\n"
        "#start\n"
        "@include parts/scenes.qiv\n"
        "@include gone.qiv\n"
        "@include\n"
        "@goto harbour\n"
        "@gotoif visits, 2, lighthouse\n"
        "@call keeper\n"
        "@if visits > 1, goto pier\n"
        "@ifdef seen, goto pier2\n"
        "@ifndef seen, call cellar\n"
        "@item Leave, ferry\n"
        "@button go, sea.png, 10, 10, quay\n"
        "#start\n"
        "@bg fog\n"
        "@bgpic night\n"
        "@img gulls, 1, 2\n"
        "@button bell, bell.png, 1, 2, start\n"
        "@char Anna\n"
        "@pose Anna, happy, anna_happy.png\n"
        "@twpic letter.png\n"
        "@cursor lamp.bmp, 24, 24\n"
        "@bgmusic theme\n"
        "@bgsound surf\n"
        "@sound knock\n"
        "@dance wildly\n"
        "@bgcolor sunset\n"
        "@fontsize enormous\n"
        "@bgpos 10, 20, soon\n"
        "@bgtint black, 300\n"
        "@bgmusicvol loud\n"
        "@wait a while\n"
        "@twpos 10, 20\n"
        ":-\n"
        "Fine words /c:nowhere:here\n"
        "-:\n"
        "Anna: the /s:Big:end\n"
        "@bg sea\n"
        "@goto scene\n");
    const TCheckRun run = Run({ "--check", "story.qiv" });
    // Positions name the script as it was given, but several messages about missing files quote
    // the full path, which changes with each temporary folder.
    const QString dir = FDir.path();
    // Each line is worded as the error box words it, with its full stop.
    const QStringList expected {
        "parts/scenes.qiv:3: Label not found: nowhere.",
        "story.qiv:4: Cannot open file \"" + dir + "/gone.qiv\". No such file or directory.",
        "story.qiv:5: Invalid include directive - no file specified.",
        "story.qiv:6: Label not found: harbour.",
        "story.qiv:7: Label not found: lighthouse.",
        "story.qiv:8: Illegal \"call\". Label \"keeper\" not found.",
        "story.qiv:9: Label not found: pier.",
        "story.qiv:10: Label not found: pier2.",
        "story.qiv:11: Illegal \"call\". Label \"cellar\" not found.",
        "story.qiv:12: Label not found: ferry.",
        "story.qiv:13: Label not found: quay.",
        "story.qiv:14: Label \"start\" is defined twice; jumps go to the first, at story.qiv:2.",
        "story.qiv:15: BG file not found: \"fog\"",
        "story.qiv:16: BG file not found: \"night\"",
        "story.qiv:17: IMG file not found: \"gulls\"",
        "story.qiv:18: Cannot open file \"" + dir
            + "/images/bell.png\". No such file or directory.",
        "story.qiv:21: TwPic file not found: \"" + dir + "/images/letter.png\"",
        "story.qiv:22: Cursor file not found: \"" + dir + "/images/lamp.bmp\"",
        "story.qiv:23: BgMusic file not found: \"theme\"",
        "story.qiv:24: BgSound file not found: \"surf\"",
        "story.qiv:25: Sound file not found: \"knock\"",
        "story.qiv:26: Unrecognized command: dance wildly",
        "story.qiv:27: Invalid color in \"bgcolor\":sunset.",
        "story.qiv:28: Invalid font size: \"enormous\"",
        "story.qiv:29: Invalid interval in \"bgpos\": soon.",
        "story.qiv:30: Invalid alpha in \"bgtint\": 300.",
        "story.qiv:31: Illegal volume in bgmusicvol: loud.",
        "story.qiv:32: Invalid interval in \"wait\": \"a while\".",
        "story.qiv:33: Illegal \"twpos\". No position specified.",
        "story.qiv:35: \"nowhere\" is not a valid color value.",
        "story.qiv:37: warning: Character \"Anna\" has no pose without a name (@pose Anna, , "
        "FILE): "
        "the line hides the picture and logs \"Character pose not found - Anna:.\".",
        "story.qiv:37: \"Big\" is not a valid size value.",
    };
    // Comparing whole lists checks order and count too: a message too many fails just like a
    // missing one. The included file's problem comes first because its @include stands before the
    // other faulty lines.
    QCOMPARE(run.Out.split('\n', Qt::SkipEmptyParts), expected);
    // The split drops empty parts, so a missing newline after the last message would go unnoticed
    // without this check.
    QVERIFY(run.Out.endsWith('\n'));
    QCOMPARE(run.Err, QString());
    QCOMPARE(run.ExitCode, 1);
}

void TstProgramCheck::exampleStoryIsClean()
{
    // The script lies outside the working directory, so its pictures and sounds cannot be found by
    // way of the current folder. Empty output also rules out warnings, since those are printed
    // even without --strict.
    const TCheckRun run
        = Run({ "--check", QStringLiteral(QIV_SOURCE_DIR "/examples/story/story.qiv") });
    QCOMPARE(run.Out, QString());
    QCOMPARE(run.Err, QString());
    QCOMPARE(run.ExitCode, 0);
}

// Warnings are printed with the problems but fail the check only with --strict; --check
// --help names every kind.
void TstProgramCheck::warningsAndStrict()
{
    Write("warned.qiv", ":-\nShe won 9/10 games.\n-:\n");
    const QString line
        = "warned.qiv:2: warning: \"9/10\" shows as \"910\": a \"/\" that starts no markup is "
          "dropped.\n";
    TCheckRun run = Run({ "--check", "warned.qiv" });
    QCOMPARE(run.Out, line);
    QCOMPARE(run.ExitCode, 0);
    // Same script and same printed line as before; only the exit status moves from 0 to 1.
    run = Run({ "--check", "warned.qiv", "--strict" });
    QCOMPARE(run.Out, line);
    QCOMPARE(run.ExitCode, 1);
    // Asking for help succeeds without a script, while a bare --check is an error with status 2.
    run = Run({ "--check", "--help" });
    QCOMPARE(run.ExitCode, 0);
    for (const char *kind :
        { "Problems", "Warnings", "\"_\"", "--strict", "a font face that neither", "never closed",
            "empty effect", "picture or music found only with an extension",
            "sound that is found only with an extension", "PNG whose data is damaged",
            "JPEG or BMP cut short", "@pose for a character" }) {
        QVERIFY2(run.Out.contains(QLatin1String(kind)), kind);
    }
}

// Each row is a command line that cannot be carried out, with the start of the message it must
// give on standard error.
void TstProgramCheck::unreadableScripts_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");
    QTest::addRow("missing") << QStringList { "--check", "nothing.qiv" }
                             << "Cannot open file \"nothing.qiv\". No such file or directory.\n";
    // The dot is the test folder itself: it exists, but cannot be read as a script.
    QTest::addRow("folder") << QStringList { "--check", "." }
                            << "Cannot open file \".\". Is a directory.\n";
    QTest::addRow("no script") << QStringList { "--check" } << "--check needs a script\n";
    QTest::addRow("a memory limit that is no number")
        << QStringList { "--explore", "story.qiv", "--max-memory", "lots" }
        << "--max-memory needs a whole number of at least 1, not \"lots\"\n";
    // This row also covers the spelling with "=", where the row above passes the value as a
    // separate argument.
    QTest::addRow("a memory limit without exploring")
        << QStringList { "story.qiv", "--max-memory=512" } << "--max-memory goes with --explore\n";
}

void TstProgramCheck::unreadableScripts()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    const TCheckRun run = Run(args);
    QCOMPARE(run.Out, QString());
    // Only the beginning is compared, so the program may print more after the message.
    QVERIFY2(run.Err.startsWith(error), qPrintable(run.Err));
    // Status 2 means that the run could not be made, which a CI job can tell from 1, problems
    // found.
    QCOMPARE(run.ExitCode, 2);
}

// --explore with its three files, each read back by the tool it is made for.
void TstProgramCheck::exploreAsCiWould()
{
    Write("branches.qiv",
        "@item Harbour, harbour\n@item \"Cliff, at night\", cliff\n@menu\n#harbour\n@exit\n"
        "#cliff\n@goto nowhere\n");
    TCheckRun run = Run({ "--explore", "branches.qiv", "--json", "report.json", "--lcov",
        "report.info", "--dot", "map.dot", "--jobs", "2" });
    QCOMPARE(run.Err, QString());
    QCOMPARE(run.ExitCode, 1);
    const QStringList lines = run.Out.split('\n', Qt::SkipEmptyParts);
    // Findings come first and the summary last. The path holds the choices that lead there: 2 is
    // the second item, the cliff.
    QCOMPARE(lines.first(), "branches.qiv:7: error: Label not found: nowhere. [path: 2]");
    QVERIFY2(
        lines.last().startsWith("Explored branches.qiv: 2 states, 2 paths"), qPrintable(run.Out));

    QFile json(FDir.filePath("report.json"));
    QVERIFY(json.open(QIODevice::ReadOnly));
    const QJsonObject report = QJsonDocument::fromJson(json.readAll()).object();
    QCOMPARE(report.value("complete").toBool(), true);
    const QJsonObject finding = report.value("findings").toArray().first().toObject();
    QCOMPARE(finding.value("line").toInt(), 7);
    QCOMPARE(finding.value("kind").toString(), "error");
    QCOMPARE(finding.value("path").toArray(), QJsonArray { QJsonArray { 2 } });
    // One ending for @exit and one for the jump to the missing label.
    QCOMPARE(report.value("endings").toArray().size(), 2);

    const auto tool = [&](const QString &name, const QStringList &args) {
        const QString program = QStandardPaths::findExecutable(name);
        if (program.isEmpty()) {
            QSKIP(qPrintable(name + " is not installed (scripts/setup.sh installs it)"));
        }
        QProcess process;
        process.setWorkingDirectory(FDir.path());
        // Started in the test folder, where --explore wrote its reports, so the tools find them
        // under the same relative names.
        process.start(program, args);
        QVERIFY(process.waitForFinished(60000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    };
    tool("genhtml", { "-q", "report.info", "-o", "coverage" });
    QVERIFY(QFile::exists(FDir.filePath("coverage/index.html")));
    tool("dot", { "-Tsvg", "map.dot", "-o", "map.svg" });
    QFile svg(FDir.filePath("map.svg"));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    const QByteArray drawn = svg.readAll();
    // The graph has to show both labels and item texts, the comma included, and mark the missing
    // target as well as the exit.
    for (const char *text : { "harbour", "Cliff, at night", "missing: nowhere", "exit" }) {
        QVERIFY2(drawn.contains(text), text);
    }

    Write("clean.qiv", "@item A, a\n@menu\n#a\n@exit\n");
    run = Run({ "--explore", "clean.qiv" });
    QCOMPARE(run.ExitCode, 0);
    run = Run({ "--explore", "gone.qiv" });
    QCOMPARE(run.ExitCode, 2);
    QVERIFY2(run.Err.contains("gone.qiv"), qPrintable(run.Err));
    // The only label in clean.qiv is "a", so the extra word matches nothing there and the run is
    // refused with 2 instead of being reported as a finding.
    run = Run({ "--explore", "clean.qiv", "nolabel" });
    QCOMPARE(run.ExitCode, 2);
    run = Run({ "--explore", "--help" });
    QCOMPARE(run.ExitCode, 0);
    QVERIFY(run.Out.contains("endless-loop"));
    QVERIFY(run.Out.contains("--max-memory MB"));
}

// Without --max-memory the explorer stops at half of what it may use; under ulimit -v 500000
// that is 244 MB, whatever the machine has.
void TstProgramCheck::exploreMemoryFollowsTheAddressSpaceLimit()
{
    if (AddressSanitized) {
        QSKIP("AddressSanitizer reserves more address space than the limit allows");
    }
    // Thirty menus of ten.
    Write("menus.qiv", MenuStory(30, 10));
    const qint64 limitKb = 500'000;
    // The state limit is set far out of the way so that memory runs out first. That has to happen
    // within a minute, because --max-seconds and the wait in Run both end there.
    const TCheckRun run = Run({ "--explore", "menus.qiv", "--max-states", "100000000",
                                  "--max-seconds", "60", "--jobs", "1" },
        limitKb);
    // Reaching the limit is an orderly stop: a failed allocation or a crash would leave a message
    // here or no summary below.
    QCOMPARE(run.Err, QString());
    // Shifting comes after multiplying and dividing: 500000 * 1024 / 2 is 256000000 bytes, and >>
    // 20 cuts that down to 244 MB.
    QVERIFY2(run.Out.contains(QStringLiteral("partial: it stopped at the limit of %1 MB")
                                  .arg(limitKb * 1024 / 2 >> 20)),
        qPrintable(run.Out.right(300)));
}

// The guiless main creates a QCoreApplication, so the test itself needs no display either.
QTEST_GUILESS_MAIN(TstProgramCheck)
#include "tst_programcheck.moc"

// The real program, started as a user would start it from a terminal.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct TRun
{
    int ExitCode = -1;
    bool Finished = false;
    QStringList ErrLines;
    QString Out;
};

// Runs the player; when it is still running once stopWhen appears in its log (or after
// the time-out), it is stopped.
TRun RunPlayer(const QStringList &args, const QString &stopWhen = QString(), int timeoutMs = 30000)
{
    QProcess process;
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
    void helpAndVersion();
    void badScripts_data();
    void badScripts();

private:
    QString Write(const QString &name, const QByteArray &bytes);
    QTemporaryDir FDir;
};

void TstProgram::initTestCase()
{
    QVERIFY(FDir.isValid());
    QVERIFY2(QFile::exists(qEnvironmentVariable("QIV_BINARY")), "QIV_BINARY is not set");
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

void TstProgram::helpAndVersion()
{
    TRun run = RunPlayer({ "--version" });
    QVERIFY(run.Finished);
    QCOMPARE(run.ExitCode, 0);
    QVERIFY(run.Out.startsWith("qivparser "));

    run = RunPlayer({ "--help" });
    QCOMPARE(run.ExitCode, 0);
    QVERIFY(run.Out.contains("Usage: qivparser [options] [SCRIPT [LABEL]]"));

    run = RunPlayer({ "--fast" });
    QCOMPARE(run.ExitCode, 2);
    QVERIFY(run.ErrLines.contains("Unknown option: --fast"));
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

QTEST_GUILESS_MAIN(TstProgram)
#include "tst_program.moc"

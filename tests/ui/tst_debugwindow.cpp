// The debugger's hold on the story through the window: breakpoints from the gutter and F9,
// the paused line in the script view, the step keys, the console words, --break,
// reloading the script with Ctrl+F5, and the gutter's played lines and coverage runs.
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "Coverage.h"
#include "QivParser_Form_Main.h"
#include "ScriptView.h"
#include "TestHelpers.h"
#include "ViewportBox.h"

namespace {

const char *const Script = "#start\n" // 0
                           "@set a, 1\n" // 1
                           "@call sub\n" // 2
                           "@set b, 1\n" // 3
                           "@waitclk\n" // 4
                           "#sub\n" // 5
                           "@set s, 1\n" // 6
                           "@return\n"; // 7

// Lines 3 and 6 are passed over until the click.
const char *const Played = "#start\n" // 0
                           "@set a, 1\n" // 1
                           "@goto two\n" // 2
                           "@set skipped, 1\n" // 3
                           "// two\n" // 4
                           "#two\n" // 5
                           "@waitclk\n" // 6
                           "@set b, 1\n" // 7
                           "@waitclk\n"; // 8

// The gutter's marks, one letter a line: P played, N covered but never played, - none.
QString Marks(const TScriptView *view)
{
    // Letter i of the result belongs to line i counted from 0, so an expected string can be read
    // straight against the numbers beside Played.
    QString marks;
    for (int line = 0; line < view->Lines().size(); ++line) {
        const TLineMark mark = view->Mark(line);
        marks += mark == TLineMark::Played ? 'P' : mark == TLineMark::NotPlayed ? 'N' : '-';
    }
    return marks;
}

} // namespace

class TstDebugWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void debugMenu();
    void gutterAndKeys();
    void consoleWords();
    void breakOption();
    void reloadKey();
    void playedLines();
    void coverage();
    void coverageErrors_data();
    void coverageErrors();
    void exitKeepsDebugger();
    void staleCoverage();

private:
    void MakeWindow(bool debug = true);
    QString Write(const QString &name, const QByteArray &bytes);
    void Show();
    void Passes();
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void Enter(const QString &entry);

    // The reference lasts only as long as the present window; MakeWindow replaces the player along
    // with it.
    TStoryPlayer &Player() { return FWindow->Player(); }

    bool Logged(const QString &line) const
    {
        // Flushed first so that lines still waiting to be written are in the text. The search
        // compares whole lines; a part of a line does not match.
        FWindow->FlushConsole();
        return FWindow->mmConsole->toPlainText().split('\n').contains(line);
    }

    // Members are destroyed from the last to the first, so the window goes before the clock it
    // holds a pointer to and before its folder is deleted.
    std::unique_ptr<QTemporaryDir> FDir;
    TManualClock FClock;
    std::unique_ptr<TForm_Main> FWindow;
    QStringList FErrors;
};

void TstDebugWindow::init()
{
    // Replacing the pointer deletes the folder of the test before, so no story, settings or data
    // file carries over.
    FDir = std::make_unique<QTemporaryDir>();
    // Must come before any window is made, so that user data lands in the temporary folder and not
    // in the home of whoever runs the tests.
    qputenv("XDG_DATA_HOME", FDir->filePath("data").toUtf8());
    QVERIFY(UseUserFolders(FDir->path()));
    FClock.Set(1000);
    FErrors.clear();
}

void TstDebugWindow::cleanup()
{
    // The window is closed here while its folder still exists; the next init removes that folder.
    FWindow.reset();
}

// Opening for writing empties a file that is already there, so a second call with the same name
// replaces its content, as the reload test needs. The file is closed on return, so the bytes can
// be read as soon as the caller has the path. An empty path means that it could not be opened.
QString TstDebugWindow::Write(const QString &name, const QByteArray &bytes)
{
    QFile file(FDir->filePath(name));
    if (!file.open(QIODevice::WriteOnly)) {
        return QString();
    }
    file.write(bytes);
    return file.fileName();
}

void TstDebugWindow::MakeWindow(bool debug)
{
    TAppOptions options;
    // Every call empties the settings file, so what a second window remembers of the first cannot
    // have come from the old content of this file.
    options.SettingsPath = Write("qivparser.ini", QByteArray());
    options.Debug = debug;
    // The new window is built before the old one is destroyed, so for a moment both exist and
    // share the clock. Pointers into the old window are dead after this line.
    FWindow = std::make_unique<TForm_Main>(options, &FClock);
    FWindow->Player().SetErrorBox(
        [this](const QString &, const QString &message) { FErrors.append(message); });
}

void TstDebugWindow::Show()
{
    FWindow->show();
    // A failing check returns from this helper only; the test that called it is marked as failed
    // but runs on.
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
}

void TstDebugWindow::Passes()
{
    // The tests count on four passes being enough to reach the next stop, for instance from the
    // top of Played to its first click wait. A story with more to do between stops may need more.
    for (int i = 0; i < 4; ++i) {
        Player().RunPass();
    }
}

// The keys work wherever the focus is in the window.
void TstDebugWindow::Key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(FWindow->edtCommand, key, modifiers);
    // The key only gives the order; the passes after it let the story act on it, so callers can
    // check the new line at once.
    Passes();
}

void TstDebugWindow::Enter(const QString &entry)
{
    // Replaces whatever the entry still holds, such as a word kept after an error.
    FWindow->edtCommand->setText(entry);
    QTest::keyClick(FWindow->edtCommand, Qt::Key_Return);
    Passes();
}

void TstDebugWindow::debugMenu()
{
    MakeWindow();
    QCOMPARE(FWindow->mDebug->title(), QString("&Debug"));
    QStringList items;
    for (QAction *action : FWindow->mDebug->actions()) {
        if (!action->isSeparator()) {
            items.append(action->text() + " " + action->shortcut().toString());
        }
    }
    // The order of the entries is checked as well as their names and keys; separators were left
    // out above.
    QCOMPARE(items,
        (QStringList { "Toggle Breakpoint F9", "Continue F8", "Step F10", "Step Into F11",
            "Step Out Shift+F11" }));
    QVERIFY(FWindow->mFile->actions().contains(FWindow->actReload));
    QCOMPARE(FWindow->actReload->text(), QString("Reload script"));
    QCOMPARE(FWindow->actReload->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F5));
    QVERIFY(FWindow->mDebug->menuAction()->isVisible());
    // Without debugging the story is only played.
    MakeWindow(false);
    QVERIFY(!FWindow->mDebug->menuAction()->isVisible());
    QVERIFY(!FWindow->actReload->isVisible());
}

void TstDebugWindow::gutterAndKeys()
{
    MakeWindow();
    Show();
    Player().Runtime().OpenScript(Write("story.qiv", Script));
    TScriptView *view = FWindow->mmScript;
    // A click in the gutter beside a line marks it; F9 marks the line picked last.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(4, 2 * view->LineHeight() + 2));
    QVERIFY(view->HasBreakpoint(2));
    view->SetCaretLine(6);
    Key(Qt::Key_F9);
    QCOMPARE(Player().Debugger().Breakpoints(), (QList<int> { 2, 6 }));
    QVERIFY(view->HasBreakpoint(6));
    QVERIFY(view->Paused());
    QCOMPARE(view->CurrentLine(), 2);
    // The paused story still has a live window: the console runs commands.
    Enter("@set typed, 1");
    QCOMPARE(Player().Runtime().Variables().ValueOf(u"typed"), 1);
    QCOMPARE(view->CurrentLine(), 2);

    Key(Qt::Key_F8);
    QCOMPARE(view->CurrentLine(), 6);
    QVERIFY(view->Paused());
    Key(Qt::Key_F11, Qt::ShiftModifier);
    QCOMPARE(view->CurrentLine(), 3);
    Key(Qt::Key_F10);
    QCOMPARE(view->CurrentLine(), 4);
    // A second click in the gutter takes the mark away.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
        QPoint(4, (6 - view->TopLine()) * view->LineHeight() + 2));
    QVERIFY(!view->HasBreakpoint(6));
    Key(Qt::Key_F8);
    QVERIFY(!view->Paused());
    QCOMPARE(Player().Runtime().RunState(), rsWaitClick);
    QCOMPARE(Player().Runtime().Variables().ValueOf(u"b"), 1);
    QVERIFY(FErrors.isEmpty());
}

void TstDebugWindow::consoleWords()
{
    MakeWindow();
    Show();
    Player().Runtime().OpenScript(Write("story.qiv", Script));
    Enter(".break story.qiv:7");
    QVERIFY(FWindow->mmScript->HasBreakpoint(6));
    QVERIFY(FWindow->edtCommand->text().isEmpty());
    QCOMPARE(FWindow->mmScript->CurrentLine(), 6);
    QVERIFY(FWindow->mmScript->Paused());
    Enter(".breaks");
    QVERIFY(Logged("Breakpoint at line 7 (" + FDir->filePath("story.qiv") + ":7): @set s, 1"));
    Enter(".stepout");
    QCOMPARE(FWindow->mmScript->CurrentLine(), 3);
    Enter(".continue");
    QVERIFY(!FWindow->mmScript->Paused());
    // A word the debugger does not know is kept for mending, and the words it knows are named.
    Enter(".go");
    Player().ShowQueuedErrors();
    QCOMPARE(FWindow->edtCommand->text(), QString(".go"));
    QVERIFY(FErrors.isEmpty());
    QVERIFY(Logged("Error: Unknown debugger word \".go\". Words: .break, .breaks, .continue, "
                   ".step, .stepin, .stepout, .help."));
}

void TstDebugWindow::breakOption()
{
    Write("part.qiv", "@set p, 1\n@set q, 1\n");
    const QString script
        = Write("story.qiv", "@set a, 1\n@include part.qiv\n@set b, 1\n@waitclk\n");
    // Without --debug and without a settings file: the breakpoints bring the debugger, so
    // the pause can be continued.
    TAppOptions options = ParseAppOptions(
        { "--break", "part.qiv:2", "--break", "story.qiv:9", "--break", "nosuch.qiv:5", script });
    options.SettingsPath = Write("qivparser.ini", QByteArray());
    FWindow = std::make_unique<TForm_Main>(options, &FClock);
    FWindow->Player().SetErrorBox(
        [this](const QString &, const QString &message) { FErrors.append(message); });
    QVERIFY(FWindow->Debug());
    QVERIFY(FWindow->actContinue->isVisible());
    Show();
    FWindow->Startup(options);
    Passes();
    Player().ShowQueuedErrors();
    QCOMPARE(FErrors,
        (QStringList { "No such line in the script: story.qiv:9.",
            "No such file in the script: \"nosuch.qiv\"." }));
    QVERIFY(Player().Debugger().Paused());
    QCOMPARE(Player().Runtime().Document().CurrentLine(), 2);
    QCOMPARE(Player().Runtime().Variables().ValueOf(u"p"), 1);
    QVERIFY(!Player().Runtime().Variables().IsDefined(u"q"));
    Key(Qt::Key_F8);
    QVERIFY(!Player().Debugger().Paused());
    QCOMPARE(Player().Runtime().Variables().ValueOf(u"q"), 1);
}

void TstDebugWindow::reloadKey()
{
    MakeWindow();
    Show();
    const QString path = Write("story.qiv", "#start\n@set a, 1\n@waitclk\n@set b, 1\n@waitclk\n");
    Player().Runtime().OpenScript(path);
    Passes();
    Write("story.qiv", "// edited\n#start\n@set a, 1\n@waitclk\n@set c, 1\n@waitclk\n");
    Key(Qt::Key_F5, Qt::ControlModifier);
    QVERIFY(Logged("Reloaded: line 4 is now line 5."));
    QCOMPARE(FWindow->mmScript->Lines().first(), QString("// edited"));
    QCOMPARE(FWindow->mmScript->CurrentLine(), 4);
    QTest::mouseClick(FWindow->pbViewport, Qt::LeftButton, {}, QPoint(100, 100));
    Passes();
    QCOMPARE(Player().Runtime().Variables().ValueOf(u"c"), 1);
    QVERIFY(!Player().Runtime().Variables().IsDefined(u"b"));
}

void TstDebugWindow::playedLines()
{
    MakeWindow();
    Show();
    TScriptView *view = FWindow->mmScript;
    Player().Runtime().OpenScript(Write("story.qiv", Played));
    QCOMPARE(Marks(view), "---------");
    Passes();
    QCOMPARE(Marks(view), "PPP--PP--");
    QTest::mouseClick(FWindow->pbViewport, Qt::LeftButton, {}, QPoint(100, 100));
    Passes();
    QCOMPARE(Marks(view), "PPP--PPPP");

    // On screen: a thin green bar beside the numbers, and a breakpoint's mark beside it.
    FWindow->pcEditor->setCurrentWidget(FWindow->tsScript);
    view->verticalScrollBar()->setValue(0);
    Player().Debugger().ToggleBreakpoint(1);
    auto pixel = [&](const QRect &rect) {
        return view->viewport()->grab().toImage().pixelColor(rect.center());
    };
    const QColor green = pixel(view->MarkRect(1));
    QVERIFY2(green.green() > 2 * green.red(), qPrintable(green.name()));
    QCOMPARE(pixel(view->MarkRect(3)), view->palette().color(QPalette::Window));
    QCOMPARE(pixel(view->BreakpointRect(1)), QColor(0xC0, 0x20, 0x20));

    // The setting hides them, and the next window remembers it.
    QVERIFY(FWindow->actPlayedLines->isChecked());
    FWindow->actPlayedLines->trigger();
    QCOMPARE(Marks(view), "---------");
    QCOMPARE(pixel(view->MarkRect(1)), view->palette().color(QPalette::Window));
    MakeWindow();
    QVERIFY(!FWindow->actPlayedLines->isChecked());
    FWindow->actPlayedLines->trigger();
    QVERIFY(FWindow->mmScript->ShowPlayed());

    // A script opened again starts with none played.
    Player().Runtime().OpenScript(Write("story.qiv", Played));
    Passes();
    Player().Runtime().OpenScript(FDir->filePath("story.qiv"));
    QCOMPARE(Marks(FWindow->mmScript), "---------");
}

void TstDebugWindow::coverage()
{
    MakeWindow();
    Show();
    TScriptView *view = FWindow->mmScript;
    const QString script = Write("story.qiv", Played);
    Player().Runtime().OpenScript(script);
    Passes();
    QVERIFY(!FWindow->actClearCoverage->isEnabled());
    // Lines count from 1 in the file; another file's lines and a comment's count for nothing.
    const QString path = Write("run.info",
        "TN:explore\nSF:/elsewhere/story.qiv\nDA:4,9\nend_of_record\n"
        "SF:"
            + script.toUtf8()
            + "\nDA:2,3\nDA:4,0\nDA:5,1\nDA:8,0\nLF:4\nLH:1\n"
              "end_of_record\n");

    // The dialog offers tracefiles in the script's folder.
    QStringList filters;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        filters = dialog->nameFilters();
        QCOMPARE(dialog->directory().absolutePath(), FDir->path());
        dialog->selectFile(path);
        static_cast<QDialog *>(dialog)->accept();
    });
    FWindow->actOpenCoverage->trigger();
    QCOMPARE(filters, (QStringList { "Coverage (*.info *.lcov)", "All Files (*)" }));
    QCOMPARE(Marks(view), "-P-N---N-");
    QVERIFY(Logged("Coverage of 3 lines of 8 read from " + path + ": 1 played, 2 never."));
    QVERIFY(FWindow->actClearCoverage->isEnabled());
    // The played lines stay under the coverage and come back with Clear Coverage.
    FWindow->actClearCoverage->trigger();
    QCOMPARE(Marks(view), "PPP--PP--");
    QVERIFY(!FWindow->actClearCoverage->isEnabled());

    // One of another script marks nothing and says so.
    const QString other = Write("other.info", "SF:/elsewhere/story.qiv\nDA:2,1\nend_of_record\n");
    QVERIFY(FWindow->OpenCoverage(other));
    QCOMPARE(Marks(view), "---------");
    QVERIFY(Logged("Coverage of 0 lines of 8 read from " + other
        + ": it says nothing of this script's lines."));

    // Counts of a line that add up past the largest number stay played.
    const QByteArray huge = "DA:2,9223372036854775807\n";
    QVERIFY(
        FWindow->OpenCoverage(Write("huge.info", "SF:" + script.toUtf8() + "\n" + huge + huge)));
    QCOMPARE(Marks(view), "-P-------");

    // Reloading the script lets it go.
    QVERIFY(FWindow->OpenCoverage(path));
    FWindow->actReload->trigger();
    QVERIFY(!view->HasCoverage());
    QVERIFY(!FWindow->actClearCoverage->isEnabled());
    QVERIFY(FErrors.isEmpty());
}

// DIR in the bytes and messages marks where the test's folder goes, as its path is known only at
// run time. Empty bytes mean that the test writes no file for the row: the path is missing, made
// by other means, or already there.
void TstDebugWindow::coverageErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::addRow("missing") << "gone.info" << QByteArray()
                             << "Cannot open file \"DIR/gone.info\". No such file or directory.";
    // Reading them would block or never end.
    QTest::addRow("a FIFO") << "pipe.info" << QByteArray()
                            << "Cannot open file \"DIR/pipe.info\". Not a regular file.";
    QTest::addRow("a device") << "/dev/zero" << QByteArray()
                              << "Cannot open file \"/dev/zero\". Not a regular file.";
    QTest::addRow("a folder") << "folder.info" << QByteArray()
                              << "Cannot open file \"DIR/folder.info\". Is a directory.";
    QTest::addRow("a script") << "story.qiv" << QByteArray()
                              << "Cannot read the coverage \"DIR/story.qiv\". Not an lcov "
                                 "coverage file: it names no source file.";
    QTest::addRow("a bad line") << "bad.info" << QByteArray("SF:DIR/story.qiv\nDA:2,1\nDA:x,1\n")
                                << "Cannot read the coverage \"DIR/bad.info\". Not a coverage "
                                   "line: line 3 of the file.";
}

void TstDebugWindow::coverageErrors()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    MakeWindow();
    const QString script = Write("story.qiv", Played);
    Player().Runtime().OpenScript(script);
    Passes();
    QVERIFY(FWindow->OpenCoverage(
        Write("run.info", "SF:" + script.toUtf8() + "\nDA:2,1\nDA:4,0\nend_of_record\n")));
    QCOMPARE(::mkfifo(QFile::encodeName(FDir->filePath("pipe.info")).constData(), 0600), 0);
    QDir().mkpath(FDir->filePath("folder.info"));
    if (!bytes.isEmpty()) {
        Write(name, bytes.replace("DIR", FDir->path().toUtf8()));
    }
    const QString path = name.startsWith('/') ? name : FDir->filePath(name);
    FWindow->FlushConsole();
    const QString console = FWindow->mmConsole->toPlainText();

    QVERIFY(!FWindow->OpenCoverage(path));
    QCOMPARE(FErrors, QStringList { message.replace("DIR", FDir->path()) });
    // The coverage shown before stays, and the console says nothing of a coverage read.
    QCOMPARE(Marks(FWindow->mmScript), "-P-N-----");
    FWindow->FlushConsole();
    QCOMPARE(FWindow->mmConsole->toPlainText(), console);
}

// With the debugger, @exit ends the story and keeps what the author was looking at; without
// it, the window closes with the story.
void TstDebugWindow::exitKeepsDebugger()
{
    for (const bool debug : { true, false }) {
        MakeWindow(debug);
        Show();
        Player().Runtime().OpenScript(Write("story.qiv", "@set a, 1\n@exit\n@set b, 1\n"));
        Passes();
        QCOMPARE(FWindow->isVisible(), debug);
        QCOMPARE(Player().Runtime().Variables().ValueOf(u"a"), 1);
        QVERIFY(!Player().Runtime().Variables().IsDefined(u"b"));
        if (debug) {
            QVERIFY(Logged("The story ended with @exit; the debugger keeps the window open "
                           "(Ctrl+R plays it again)."));
            QCOMPARE(FWindow->mmScript->Lines().size(), 3);
            // Played again, it ends again, and the window stays.
            FWindow->actFlowRestart->trigger();
            QVERIFY(!Player().Runtime().Variables().IsDefined(u"a"));
            Passes();
            QCOMPARE(Player().Runtime().Variables().ValueOf(u"a"), 1);
            QVERIFY(FWindow->isVisible());
        }
    }
}

// A tracefile written before the script changed, or of other lines, is shown and said to be
// so; one of the script as it stands says nothing more.
void TstDebugWindow::staleCoverage()
{
    MakeWindow();
    const QString script = Write("story.qiv", Played);
    Player().Runtime().OpenScript(script);
    Passes();
    const QString path = Write("run.info",
        CoverageToLcov(Player().Runtime().Document(), Player().Runtime().Counters().LinesRun,
            QStringLiteral("run")));
    QVERIFY(FWindow->OpenCoverage(path));
    const QString stale = "The coverage " + path + " is older than " + script
        + ": the script was changed after it was written, and its marks may be on the wrong "
          "lines.";
    const QString misfit = "The coverage " + path
        + " does not match the script's lines: 1 of "
          "its lines are no line that plays, and 1 lines that play are not in it.";
    QVERIFY(!Logged(stale));
    QVERIFY(!FWindow->mmConsole->toPlainText().contains("does not match"));

    // The script edited after the run: a comment where a command was, a command after it.
    QString edited = Played;
    edited.replace("@set skipped, 1\n", "// skipped\n");
    edited += "@set c, 1\n";
    Write("story.qiv", edited.toUtf8());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(
        QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    file.close();
    Player().Runtime().OpenScript(script);
    QVERIFY(FWindow->OpenCoverage(path));
    QVERIFY2(Logged(stale), qPrintable(FWindow->mmConsole->toPlainText()));
    QVERIFY2(Logged(misfit), qPrintable(FWindow->mmConsole->toPlainText()));
}

QTEST_MAIN(TstDebugWindow)
#include "tst_debugwindow.moc"

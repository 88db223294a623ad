// The debugger's hold on the story through the window: breakpoints from the gutter and F9,
// the paused line in the script view, the step keys, the console words, --break and
// reloading the script with Ctrl+F5.
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include "QivParser_Form_Main.h"
#include "ScriptView.h"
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

private:
    void MakeWindow(bool debug = true);
    QString Write(const QString &name, const QByteArray &bytes);
    void Show();
    void Passes();
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void Enter(const QString &entry);

    TStoryPlayer &Player() { return FWindow->Player(); }

    bool Logged(const QString &line) const
    {
        FWindow->FlushConsole();
        return FWindow->mmConsole->toPlainText().split('\n').contains(line);
    }

    std::unique_ptr<QTemporaryDir> FDir;
    TManualClock FClock;
    std::unique_ptr<TForm_Main> FWindow;
    QStringList FErrors;
};

void TstDebugWindow::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", FDir->filePath("data").toUtf8());
    FClock.Set(1000);
    FErrors.clear();
}

void TstDebugWindow::cleanup()
{
    FWindow.reset();
}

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
    options.SettingsPath = Write("qivparser.ini", QByteArray());
    options.Debug = debug;
    FWindow = std::make_unique<TForm_Main>(options, &FClock);
    FWindow->Player().SetErrorBox(
        [this](const QString &, const QString &message) { FErrors.append(message); });
}

void TstDebugWindow::Show()
{
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
}

void TstDebugWindow::Passes()
{
    for (int i = 0; i < 4; ++i) {
        Player().RunPass();
    }
}

// The keys work wherever the focus is in the window.
void TstDebugWindow::Key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(FWindow->edtCommand, key, modifiers);
    Passes();
}

void TstDebugWindow::Enter(const QString &entry)
{
    FWindow->edtCommand->setText(entry);
    QTest::keyClick(FWindow->edtCommand, Qt::Key_Return);
    Passes();
}

void TstDebugWindow::debugMenu()
{
    MakeWindow();
    QCOMPARE(FWindow->mDebug->title(), QString("Debug"));
    QStringList items;
    for (QAction *action : FWindow->mDebug->actions()) {
        if (!action->isSeparator()) {
            items.append(action->text() + " " + action->shortcut().toString());
        }
    }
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
    Player().OpenScript(Write("story.qiv", Script));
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
    QCOMPARE(Player().Variables().ValueOf(u"typed"), 1);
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
    QCOMPARE(Player().RunState(), rsWaitClick);
    QCOMPARE(Player().Variables().ValueOf(u"b"), 1);
    QVERIFY(FErrors.isEmpty());
}

void TstDebugWindow::consoleWords()
{
    MakeWindow();
    Show();
    Player().OpenScript(Write("story.qiv", Script));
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
    QCOMPARE(FErrors,
        QStringList { "Unknown debugger word \".go\". Words: .break, .breaks, .continue, .step, "
                      ".stepin, .stepout, .help." });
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
    QCOMPARE(Player().Document().CurrentLine(), 2);
    QCOMPARE(Player().Variables().ValueOf(u"p"), 1);
    QVERIFY(!Player().Variables().IsDefined(u"q"));
    Key(Qt::Key_F8);
    QVERIFY(!Player().Debugger().Paused());
    QCOMPARE(Player().Variables().ValueOf(u"q"), 1);
}

void TstDebugWindow::reloadKey()
{
    MakeWindow();
    Show();
    const QString path = Write("story.qiv", "#start\n@set a, 1\n@waitclk\n@set b, 1\n@waitclk\n");
    Player().OpenScript(path);
    Passes();
    Write("story.qiv", "// edited\n#start\n@set a, 1\n@waitclk\n@set c, 1\n@waitclk\n");
    Key(Qt::Key_F5, Qt::ControlModifier);
    QVERIFY(Logged("Reloaded: line 4 is now line 5."));
    QCOMPARE(FWindow->mmScript->Lines().first(), QString("// edited"));
    QCOMPARE(FWindow->mmScript->CurrentLine(), 4);
    QTest::mouseClick(FWindow->pbViewport, Qt::LeftButton, {}, QPoint(100, 100));
    Passes();
    QCOMPARE(Player().Variables().ValueOf(u"c"), 1);
    QVERIFY(!Player().Variables().IsDefined(u"b"));
}

QTEST_MAIN(TstDebugWindow)
#include "tst_debugwindow.moc"

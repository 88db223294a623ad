// The main window's actions and menus: loading and reloading, the dependencies report, the
// settings that show or hide parts of the window, full screen, the story's Restart and Jump
// To, the debugger's breakpoints and steps, and the played lines or a coverage run in the
// script view.
#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenuBar>
#include <QTabWidget>

#include "Coverage.h"
#include "KeptSettings.h"
#include "QivErrors.h"
#include "QivParser_Form_Dep.h"
#include "QivParser_Form_Main.h"
#include "RecentMenu.h"
#include "ScriptView.h"
#include "TextFiles.h"

namespace {

// Makes the window's commands and carries them out. BuildActions creates the actions, with help
// from BuildDebugActions, BuildCoverageActions and BuildReadingActions. It must run before
// BuildMenus, which puts the same objects in the menus, and before ConnectLineMarks, which wires
// two of them to the script view. Handlers reach the story through FPlayer when they are
// triggered, so they hold no document between commands. Restart, Jump To, reloading, breakpoints
// and coverage run inside FPlayer->Guarded. A coverage run goes from file to counts per line to
// the view, and is then checked for age and fit.
QAction *MakeAction(QObject *parent, const char *name, const QString &caption,
    const QString &category = QString(), bool checkable = false)
{
    // The parent owns the action and deletes it, so the window's action fields are plain pointers.
    auto *action = new QAction(caption, parent);
    action->setObjectName(QLatin1String(name));
    action->setCheckable(checkable);
    // Where the action belongs among the settings and the story's flow.
    action->setProperty("category", category);
    return action;
}

// Where the file dialogs open: the folder of the script loaded last, or the working
// directory before any.
QString DialogFolder(const TQivParser &doc)
{
    // A script at "/tales/one.qiv" opens the dialogs in "/tales".
    const QString &scriptPath = doc.ScriptPath();
    return scriptPath.isEmpty() ? QDir::currentPath() : QFileInfo(scriptPath).absolutePath();
}

} // namespace

void TForm_Main::BuildActions()
{
    const QString settings = QStringLiteral("Settings");
    const QString flow = QStringLiteral("Flow");
    actLoad = MakeAction(this, "actLoad", QStringLiteral("Load script"));
    actLoad->setShortcut(QKeySequence::Open);
    connect(actLoad, &QAction::triggered, this, [this] { actLoadExecute(); });
    actExit = MakeAction(this, "actExit", QStringLiteral("Exit"));
    actExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(actExit, &QAction::triggered, this, [this] { close(); });
    actShowScript
        = MakeAction(this, "actShowScript", QStringLiteral("Show Script"), settings, true);
    actShowScript->setShortcut(QKeySequence(Qt::ALT | Qt::Key_3));
    // triggered comes from the user's choice and not from setChecked, so code that ticks the
    // action to match the page does not call SetPageVisible again.
    connect(actShowScript, &QAction::triggered, this,
        [this](bool checked) { SetPageVisible(tsScript, checked); });
    actShowConsole = MakeAction(this, "actShowConsole", QStringLiteral("Console"), settings, true);
    actShowConsole->setShortcut(QKeySequence(Qt::ALT | Qt::Key_2));
    connect(actShowConsole, &QAction::triggered, this,
        [this](bool checked) { SetPageVisible(tsConsole, checked); });
    actShowTools = MakeAction(this, "actShowTools", QStringLiteral("Tools"), settings, true);
    actShowTools->setShortcut(QKeySequence(Qt::ALT | Qt::Key_1));
    connect(actShowTools, &QAction::triggered, this,
        [this](bool checked) { SetToolsVisible(checked); });
    actSkipMissingFiles = MakeAction(
        this, "actSkipMissingFiles", QStringLiteral("Skip Missing Files"), settings, true);
    // Ticked before the connection below is made, so this first tick does not reach the runtime:
    // SetSkipMissingFiles is called only when the setting changes later.
    actSkipMissingFiles->setChecked(true);
    connect(actSkipMissingFiles, &QAction::toggled, this,
        [this](bool checked) { FPlayer->Runtime().SetSkipMissingFiles(checked); });
    actFullscreen
        = MakeAction(this, "actFullscreen", QStringLiteral("Fullscreen"), QString(), true);
    // Return and the keypad's Enter; the menu shows the first.
    actFullscreen->setShortcuts({ QKeySequence(Qt::ALT | Qt::Key_Return),
        QKeySequence(QKeyCombination(Qt::AltModifier | Qt::KeypadModifier, Qt::Key_Enter)) });
    connect(
        actFullscreen, &QAction::triggered, this, [this](bool checked) { SetFullscreen(checked); });
    actDependencies = MakeAction(this, "actDependencies", QStringLiteral("Dependencies"));
    actDependencies->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    connect(actDependencies, &QAction::triggered, this, [this] { actDependenciesExecute(); });
    actFlowRestart = MakeAction(this, "actFlowRestart", QStringLiteral("Restart"), flow);
    actFlowRestart->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(actFlowRestart, &QAction::triggered, this,
        [this] { FPlayer->Guarded([&] { FPlayer->Runtime().Restart(); }); });
    actFlowJumpTo = MakeAction(this, "actFlowJumpTo", QStringLiteral("Jump To..."), flow);
    actFlowJumpTo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    connect(actFlowJumpTo, &QAction::triggered, this, [this] { actFlowJumpToExecute(); });
    // These must come before the list below, which takes in actReload and the debugger's actions.
    // The list holds the actions with a shortcut; BuildReadingActions adds its own to the window,
    // and the coverage actions have no key.
    BuildDebugActions();
    BuildCoverageActions();
    BuildReadingActions();
    // Held by the window too, so their keys work in full screen, where the menus are hidden.
    addActions({ actLoad, actExit, actShowScript, actShowConsole, actShowTools, actFullscreen,
        actDependencies, actFlowRestart, actFlowJumpTo, actReload, actToggleBreakpoint, actContinue,
        actStepOver, actStepInto, actStepOut });
}

void TForm_Main::BuildDebugActions()
{
    const QString debug = QStringLiteral("Debug");
    actReload = MakeAction(this, "actReload", QStringLiteral("Reload script"));
    actReload->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F5));
    connect(actReload, &QAction::triggered, this,
        [this] { FPlayer->Guarded([&] { FPlayer->Debugger().ReloadScript(); }); });
    actToggleBreakpoint
        = MakeAction(this, "actToggleBreakpoint", QStringLiteral("Toggle Breakpoint"), debug);
    actToggleBreakpoint->setShortcut(QKeySequence(Qt::Key_F9));
    connect(
        actToggleBreakpoint, &QAction::triggered, this, [this] { actToggleBreakpointExecute(); });
    // Makes one debugger action; the member pointer says which call it stands for, so actStepOver
    // ends in Debugger().StepOver().
    auto step = [&](const char *name, const char *caption, const QKeySequence &key,
                    void (TStoryDebugger::*go)()) {
        QAction *action = MakeAction(this, name, QLatin1String(caption), debug);
        action->setShortcut(key);
        // go is captured by value because the action is triggered long after step and its
        // parameters are gone.
        connect(action, &QAction::triggered, this, [this, go] { (FPlayer->Debugger().*go)(); });
        return action;
    };
    actContinue = step("actContinue", "Continue", Qt::Key_F8, &TStoryDebugger::Continue);
    actStepOver = step("actStepOver", "Step", Qt::Key_F10, &TStoryDebugger::StepOver);
    actStepInto = step("actStepInto", "Step Into", Qt::Key_F11, &TStoryDebugger::StepInto);
    actStepOut = step(
        "actStepOut", "Step Out", QKeySequence(Qt::SHIFT | Qt::Key_F11), &TStoryDebugger::StepOut);
}

// The line picked last in the script view, or the line the story runs next.
void TForm_Main::actToggleBreakpointExecute()
{
    const int line = mmScript->CaretLine() >= 0 ? mmScript->CaretLine()
                                                : FPlayer->Runtime().Document().CurrentLine();
    FPlayer->Guarded([&] { FPlayer->Debugger().ToggleBreakpoint(line); });
}

// The menus' own keys (Alt+F and so on) open them from the keyboard.
void TForm_Main::BuildMenus()
{
    // BuildActions must have run: the menus take the pointers as they are now. A menu does not own
    // an action added to it, so one action can serve both the menu and the window's shortcuts.
    mFile = menuBar()->addMenu(QStringLiteral("&File"));
    mFile->addAction(actLoad);
    // The menu gets a plain pointer to the player, which the window goes on owning. The path is
    // empty when there is no configuration folder.
    mRecent = new TRecentMenu(FPlayer.get(), RecentListPath(), mFile);
    // A recent story takes the same way in as one from the file dialog or a drop, so the place in
    // the story that goes is kept here too.
    connect(mRecent, &TRecentMenu::OpenRequested, this, &TForm_Main::OpenStory);
    mFile->addMenu(mRecent);
    mFile->addAction(actReload);
    mFile->addAction(actDependencies);
    mFile->addSeparator();
    mFile->addAction(actOpenCoverage);
    mFile->addAction(actClearCoverage);
    mFile->addSeparator();
    mFile->addAction(actFullscreen);
    mFile->addSeparator();
    mFile->addAction(actExit);
    mSettings = menuBar()->addMenu(QStringLiteral("&Settings"));
    mSettings->addAction(actShowScript);
    mSettings->addAction(actShowConsole);
    mSettings->addAction(actShowTools);
    mSettings->addAction(actPlayedLines);
    mSettings->addSeparator();
    mSettings->addAction(actSkipMissingFiles);
    mSettings->addAction(actSkipUnread);
    mGame = menuBar()->addMenu(QStringLiteral("&Game"));
    mGame->addAction(actFlowRestart);
    mGame->addAction(actFlowJumpTo);
    mGame->addSeparator();
    // This Continue loads the place kept for the story; the Continue in the Debug menu is
    // actContinue, which calls the debugger.
    mGame->addAction(actGameContinue);
    mGame->addAction(actSave);
    mGame->addAction(actLoadSave);
    mGame->addAction(actQuickSave);
    mGame->addAction(actQuickLoad);
    mGame->addSeparator();
    mGame->addAction(actSkip);
    mGame->addAction(actAutoAdvance);
    mGame->addAction(actHistory);
    mDebug = menuBar()->addMenu(QStringLiteral("&Debug"));
    mDebug->addAction(actToggleBreakpoint);
    mDebug->addSeparator();
    mDebug->addAction(actContinue);
    mDebug->addAction(actStepOver);
    mDebug->addAction(actStepInto);
    mDebug->addAction(actStepOut);
}

void TForm_Main::actLoadExecute()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open script"),
        DialogFolder(FPlayer->Runtime().Document()),
        QStringLiteral("Qiv Scripts (*.qiv);;All Files (*)"));
    // Cancel gives an empty path, and the story that is open stays untouched.
    if (path.isEmpty()) {
        return;
    }
    OpenStory(path);
}

void TForm_Main::actFlowJumpToExecute()
{
    // Cancel gives the empty text, which jumps nowhere.
    const QString label = QInputDialog::getText(
        this, QStringLiteral("Jump To..."), QStringLiteral("Enter label name:"));
    FPlayer->Guarded([&] { FPlayer->Runtime().JumpTo(label); });
}

void TForm_Main::actDependenciesExecute()
{
    TForm_Dep::Execute(this, FPlayer->Runtime().Document());
}

void TForm_Main::BuildCoverageActions()
{
    actPlayedLines = MakeAction(
        this, "actPlayedLines", QStringLiteral("Played Lines"), QStringLiteral("Settings"), true);
    // Set before ConnectLineMarks connects toggled, so restoring the kept choice does not write it
    // back to the settings.
    actPlayedLines->setChecked(FKept.Value(QStringLiteral("PlayedLines"), true));
    actOpenCoverage = MakeAction(this, "actOpenCoverage", QStringLiteral("Open Coverage..."));
    connect(actOpenCoverage, &QAction::triggered, this, [this] { actOpenCoverageExecute(); });
    // What it triggers is connected in ConnectLineMarks, together with the view it clears.
    actClearCoverage = MakeAction(this, "actClearCoverage", QStringLiteral("Clear Coverage"));
    // Until a coverage run is shown there is nothing to clear.
    actClearCoverage->setEnabled(false);
}

// Needs the script view and the actions from BuildCoverageActions to exist already.
void TForm_Main::ConnectLineMarks()
{
    // The view asks for the rows it draws; the cursor moves at the end of every pass that
    // played lines, and the view repaints then.
    mmScript->SetPlayCounts([this](int line) -> uint32_t {
        const std::vector<uint32_t> &runs = FPlayer->Runtime().Counters().LinesRun;
        return static_cast<size_t>(line) < runs.size() ? runs[static_cast<size_t>(line)] : 0;
    });
    // toggled reports only changes, so the starting state is handed to the view here.
    mmScript->SetShowPlayed(actPlayedLines->isChecked());
    connect(actPlayedLines, &QAction::toggled, this, [this](bool checked) {
        mmScript->SetShowPlayed(checked);
        FKept.Keep(QStringLiteral("PlayedLines"), checked,
            [this](const QString &line) { FPlayer->Log(line); });
    });
    connect(actClearCoverage, &QAction::triggered, mmScript, &TScriptView::ClearCoverage);
    // Opening or reloading the script clears a coverage run, and the action follows.
    connect(mmScript, &TScriptView::CoverageShown, actClearCoverage, &QAction::setEnabled);
}

void TForm_Main::actOpenCoverageExecute()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open coverage"),
        DialogFolder(FPlayer->Runtime().Document()),
        QStringLiteral("Coverage (*.info *.lcov);;All Files (*)"));
    if (!path.isEmpty()) {
        OpenCoverage(path);
    }
}

// Only logs: the marks are in the view by the time this runs, and they stay there. The two checks
// are independent, since file times can agree while the lines do not, and a newer script may still
// match line for line.
void TForm_Main::WarnOfStaleCoverage(const QString &path, const TCoverageFit &fit)
{
    // What was played then may be marked on lines written since.
    const QDateTime written = QFileInfo(path).lastModified();
    for (const QString &file : fit.Files) {
        // Only a strictly later time warns: with coverage written at 12:00, a file changed at
        // 12:05 is named and one changed at 12:00 is not. A file that is gone has an invalid time,
        // which Qt sorts before valid ones, so it is passed over.
        if (QFileInfo(file).lastModified() > written) {
            FPlayer->Log(QStringLiteral("The coverage %1 is older than %2: the script was "
                                        "changed after it was written, and its marks may be "
                                        "on the wrong lines.")
                             .arg(path, file));
        }
    }
    // Either count is enough for the message: Strays are lines the tracefile names that do not
    // play, Unnamed are playing lines it leaves out.
    if (fit.Strays > 0 || fit.Unnamed > 0) {
        FPlayer->Log(QStringLiteral("The coverage %1 does not match the script's lines: %2 of "
                                    "its lines are no line that plays, and %3 lines that play "
                                    "are not in it.")
                         .arg(path, QString::number(fit.Strays), QString::number(fit.Unnamed)));
    }
}

// Returns true only when the counts have reached the view. Reading and parsing come before
// SetCoverage, so a file that fails at either leaves the view as it was.
bool TForm_Main::OpenCoverage(const QString &path)
{
    const TQivParser &doc = FPlayer->Runtime().Document();
    bool shown = false;
    FPlayer->Guarded([&] {
        const QByteArray bytes = ReadFileBytes(path, MaxCoverageBytes);
        std::vector<int64_t> counts;
        TCoverageFit fit;
        try {
            // The result must have an entry for each line of the document, because the loop below
            // indexes it by line number.
            counts = CoverageFromLcov(doc, bytes, &fit);
        } catch (const EQivError &e) {
            // Thrown again with the path, so the message says which file is at fault. Errors from
            // ReadFileBytes arise outside this try and keep their own text.
            throw EQivError(
                QStringLiteral("Cannot read the coverage \"%1\". %2").arg(path, e.Message()));
        }
        // A count below 0 means the tracefile does not name the line, 0 that it names it as never
        // played, and more that it was played. Counts of -1, 0, 3 and 7 give covered 3 and played
        // 2, logged as 2 played and 1 never. lines is the number of lines that could be covered at
        // all.
        int lines = 0;
        int covered = 0;
        int played = 0;
        for (int line = 0; line < doc.LineCount(); ++line) {
            lines += IsCoveredLine(doc.Lines().at(line)) ? 1 : 0;
            const int64_t count = counts[static_cast<size_t>(line)];
            covered += count >= 0 ? 1 : 0;
            played += count > 0 ? 1 : 0;
        }
        // The counts are moved into the view and must not be read after this, which is why the
        // totals are taken first.
        mmScript->SetCoverage(std::move(counts));
        // A tracefile of another script, or of this one at another path, marks nothing. One
        // arg call each: a "%" in the path is not taken for a place of the text.
        const QString lineCount = QString::number(lines);
        // The view has taken the counts even when covered is 0; only the message differs.
        FPlayer->Log(covered == 0
                ? QStringLiteral("Coverage of 0 lines of %1 read from %2: it says nothing of "
                                 "this script's lines.")
                      .arg(lineCount, path)
                : QStringLiteral("Coverage of %1 lines of %2 read from %3: %4 played, %5 never.")
                      .arg(QString::number(covered), lineCount, path, QString::number(played),
                          QString::number(covered - played)));
        // Comes after the summary, so the log gives the result first and the doubts about it next.
        WarnOfStaleCoverage(path, fit);
        // Set as the last step, so an error thrown anywhere above leaves it false.
        shown = true;
    });
    FPlayer->ShowQueuedErrors();
    return shown;
}

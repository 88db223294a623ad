// The main window: its layout, the settings it applies, the console and its command entry,
// full screen, closing, and the keys it hands to the story.
#include "QivParser_Form_Main.h"

#include <algorithm>
#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "CharsPage.h"
#include "ConsoleLog.h"
#include "FilenameUtils.h"
#include "InfoPage.h"
#include "KeptSettings.h"
#include "LabelsPage.h"
#include "QivParser_Form_VarEdit.h"
#include "RecentMenu.h"
#include "Reference.h"
#include "ScriptView.h"
#include "StackPage.h"
#include "StoryExplorer.h"
#include "VarsPage.h"
#include "ViewportBox.h"

namespace {

// Qt's key codes as the story numbers them.
int VirtualKey(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Down:
        return 40;
    default:
        return 0;
    }
}

} // namespace

TForm_Main::TForm_Main(const TAppOptions &options, TClock *clock, QWidget *parent)
    : QMainWindow(parent)
    , FLogToStderr(options.LogToStderr)
{
    if (!clock) {
        FOwnClock = std::make_unique<TSystemClock>();
        clock = FOwnClock.get();
    }
    FPlayer = std::make_unique<TStoryPlayer>(clock);
    FPlayer->Debugger().SetHelp(ConsoleHelp);
    if (options.NoErrorBox) {
        // The variable editor's checks are logged like every other failure.
        TForm_VarEdit::SetErrorBox([this](QWidget *, const QString &, const QString &message) {
            FPlayer->Log(QStringLiteral("Error: ") + message);
        });
    } else {
        FPlayer->SetErrorBox([this](const QString &caption, const QString &message) {
            if (FClosingForSignal) {
                FPlayer->Log(QStringLiteral("Error: ") + message);
            } else {
                QMessageBox::critical(this, caption, message);
            }
        });
    }

    BuildActions();
    BuildMenus();
    BuildWindow();
    pbViewport->OnWheelUp = [this] { ShowHistory(); };
    connect(FPlayer.get(), &TStoryPlayer::LogLine, this, &TForm_Main::ConsoleLine);
    connect(FPlayer.get(), &TStoryPlayer::TitleChanged, this, &QWidget::setWindowTitle);
    connect(FPlayer.get(), &TStoryPlayer::CloseRequested, this, [this] {
        // An author debugging the story wants its console, pages and script view after the
        // end; a reader's window closes with the story.
        if (FDebug) {
            FPlayer->Log(QStringLiteral(
                "The story ended with @exit; the debugger keeps the window open (Ctrl+R plays "
                "it again)."));
            return;
        }
        close();
    });
    connect(FPlayer.get(), &TStoryPlayer::ScriptLoaded, mmScript, &TScriptView::SetLines);
    connect(FPlayer.get(), &TStoryPlayer::CursorChanged, mmScript, &TScriptView::SetCurrentLine);
    connect(mmScript, &TScriptView::JumpRequested, this,
        [this](int line) { FPlayer->Guarded([&] { FPlayer->Runtime().JumpToLine(line); }); });
    connect(FPlayer.get(), &TStoryPlayer::BreakpointsChanged, mmScript,
        [this] { mmScript->SetBreakpoints(FPlayer->Debugger().Breakpoints()); });
    connect(FPlayer.get(), &TStoryPlayer::PauseChanged, mmScript,
        [this](int line) { mmScript->SetPaused(line >= 0); });
    connect(mmScript, &TScriptView::BreakpointToggled, this, [this](int line) {
        FPlayer->Guarded([&] { FPlayer->Debugger().ToggleBreakpoint(line); });
    });
    ConnectLineMarks();
    ApplySettings(options);
    // Read before the console could hear of it.
    if (!FKept.Refused().isEmpty()) {
        FPlayer->Log(FKept.Refused());
    }
    // Stories of the list that are gone are dropped now that the console hears of it.
    mRecent->Rebuild();
    FPlayer->Start();
}

TForm_Main::~TForm_Main() = default;

void TForm_Main::BuildWindow()
{
    setWindowTitle(FPlayer->Runtime().Scene().Title());
    QFont windowFont(QStringLiteral("Tahoma"));
    windowFont.setPixelSize(PointsToPixels(8));
    setFont(windowFont);

    splTools = new QSplitter(Qt::Horizontal, this);
    splTools->setObjectName(QStringLiteral("splTools"));
    splTools->setHandleWidth(3);
    splTools->setChildrenCollapsible(false);

    splEditor = new QSplitter(Qt::Vertical, splTools);
    splEditor->setObjectName(QStringLiteral("splEditor"));
    splEditor->setHandleWidth(3);
    splEditor->setChildrenCollapsible(false);
    pbViewport = new TViewportBox(FPlayer.get(), splEditor);
    pbViewport->setObjectName(QStringLiteral("pbViewport"));
    splEditor->addWidget(pbViewport);
    splEditor->addWidget(BuildEditorArea(splEditor));
    splEditor->setStretchFactor(0, 1);
    splEditor->setStretchFactor(1, 0);
    splTools->addWidget(splEditor);

    BuildTools();
    splTools->addWidget(pnlTools);
    splTools->setStretchFactor(0, 1);
    splTools->setStretchFactor(1, 0);
    setCentralWidget(splTools);
    // A story dropped from a file manager opens (dropEvent); the panes pass drops on to here.
    setAcceptDrops(true);

    // The viewport starts at the virtual screen's own size, so nothing is distorted.
    resize(VirtualWidth, VirtualHeight + menuBar()->sizeHint().height());
}

QWidget *TForm_Main::BuildEditorArea(QWidget *parent)
{
    pcEditor = new QTabWidget(parent);
    pcEditor->setObjectName(QStringLiteral("pcEditor"));
    pcEditor->setDocumentMode(true);
    pcEditor->setMinimumHeight(60);

    tsScript = new QWidget(pcEditor);
    auto *scriptLayout = new QVBoxLayout(tsScript);
    scriptLayout->setContentsMargins(0, 0, 0, 0);
    mmScript = new TScriptView(tsScript);
    mmScript->setObjectName(QStringLiteral("mmScript"));
    scriptLayout->addWidget(mmScript);
    pcEditor->addTab(tsScript, QStringLiteral("Script"));

    tsConsole = new QWidget(pcEditor);
    auto *consoleLayout = new QVBoxLayout(tsConsole);
    consoleLayout->setContentsMargins(0, 0, 0, 0);
    consoleLayout->setSpacing(0);
    QFont consoleFont(QStringLiteral("Tahoma"));
    consoleFont.setPixelSize(PointsToPixels(8));
    mmConsole = new QPlainTextEdit(tsConsole);
    mmConsole->setObjectName(QStringLiteral("mmConsole"));
    mmConsole->setReadOnly(true);
    mmConsole->setFrameShape(QFrame::NoFrame);
    mmConsole->setFont(consoleFont);
    FConsoleLog = new TConsoleLog(mmConsole, this);
    edtCommand = new TCommandEdit(tsConsole);
    edtCommand->setObjectName(QStringLiteral("edtCommand"));
    edtCommand->setFixedHeight(21);
    edtCommand->setFont(consoleFont);
    edtCommand->OnEnter = [this] {
        // A mistyped entry is told where it was typed, not in a box in the reader's way; it
        // stays, selected, so that typing it again replaces it and Left or End mends it.
        try {
            edtCommandKeyPress();
        } catch (const EQivError &e) {
            FPlayer->Log(QStringLiteral("Error: ") + WithFullStop(e.Message()));
            edtCommand->selectAll();
        }
    };
    consoleLayout->addWidget(mmConsole, 1);
    consoleLayout->addWidget(edtCommand);
    pcEditor->addTab(tsConsole, QStringLiteral("Console"));
    pcEditor->setCurrentWidget(tsConsole);
    // Shown when one of its pages is (UpdateEditorArea).
    pcEditor->hide();
    return pcEditor;
}

void TForm_Main::BuildTools()
{
    pnlTools = new QTabWidget(splTools);
    pnlTools->setObjectName(QStringLiteral("pnlTools"));
    pnlTools->setMinimumWidth(120);
    // Five pages side by side in a narrow pane: no scroll arrows on the tabs.
    pnlTools->setUsesScrollButtons(false);
    pnlTools->tabBar()->setExpanding(false);
    tsInfo = new TInfoPage(FPlayer.get(), pnlTools);
    tsInfo->setObjectName(QStringLiteral("tsInfo"));
    pnlTools->addTab(tsInfo, QStringLiteral("Info"));
    tsVariables = new TVarsPage(FPlayer.get(), pnlTools);
    tsVariables->setObjectName(QStringLiteral("tsVariables"));
    pnlTools->addTab(tsVariables, QStringLiteral("Vars"));
    lbStack = new TStackPage(FPlayer.get(), pnlTools);
    lbStack->setObjectName(QStringLiteral("lbStack"));
    pnlTools->addTab(lbStack, QStringLiteral("Stack"));
    lbLabels = new TLabelsPage(FPlayer.get(), pnlTools);
    lbLabels->setObjectName(QStringLiteral("lbLabels"));
    pnlTools->addTab(lbLabels, QStringLiteral("Labels"));
    lbChars = new TCharsPage(FPlayer.get(), pnlTools);
    lbChars->setObjectName(QStringLiteral("lbChars"));
    pnlTools->addTab(lbChars, QStringLiteral("Chars"));
    pnlTools->setCurrentWidget(lbChars);
    pnlTools->hide();
}

void TForm_Main::ApplySettings(const TAppOptions &options)
{
    FSettings.FOnLog = [this](const QString &line) { FPlayer->Log(line); };
    FSettings.Load(options.SettingsPath.isEmpty() ? SettingsFilePath() : options.SettingsPath);
    FDebug = options.Debug || FSettings.ReadBoolOption(QStringLiteral("Debug"), false);
    FPlayer->Composer().SetDebug(FDebug);
    for (QAction *action :
        { actShowScript, actShowConsole, actShowTools, actSkipMissingFiles, actFlowJumpTo, actLoad,
            actDependencies, actReload, actToggleBreakpoint, actContinue, actStepOver, actStepInto,
            actStepOut, actPlayedLines, actOpenCoverage, actClearCoverage }) {
        action->setVisible(FDebug);
    }
    mSettings->menuAction()->setVisible(FDebug);
    mDebug->menuAction()->setVisible(FDebug);
    const TWindowLayout kept
        = ReadWindowLayout(WindowLayoutPath(), [this](const QString &line) { FPlayer->Log(line); });
    RestorePaneSizes(kept);
    // The start-up keys are read only when debugging is on; the panes shown when the window
    // last closed count where the settings say nothing.
    auto startupKey = [&](const char *key, bool keptShown) {
        if (!FDebug) {
            return false;
        }
        if (options.Debug) {
            return true;
        }
        return FSettings.HasKey(QLatin1String(key))
            ? FSettings.ReadBoolOption(QLatin1String(key), false)
            : kept.HasPanes && keptShown;
    };
    const bool showTools = startupKey("ShowToolsOnStartup", kept.Tools);
    const bool showConsole = startupKey("ShowConsoleOnStartup", kept.Console);
    const bool showScript = startupKey("ShowScriptOnStartup", kept.Script);
    actShowTools->setChecked(showTools);
    actShowConsole->setChecked(showConsole);
    actShowScript->setChecked(showScript);
    SetToolsVisible(showTools);
    pcEditor->setTabVisible(pcEditor->indexOf(tsConsole), showConsole);
    pcEditor->setTabVisible(pcEditor->indexOf(tsScript), showScript);
    UpdateEditorArea();
    RestorePlace(kept);
}

// Before the window is first shown it grows by the panes it shows, so the story starts at
// the virtual screen's own size. Afterwards the window keeps its size: a pane takes its room
// from the story and gives it back when hidden.
void TForm_Main::SetToolsVisible(bool visible)
{
    if (pnlTools->isVisibleTo(this) == visible) {
        return;
    }
    // Past the early return a pane is shown, or was shown before.
    StyleDebugPanes();
    if (!visible && isVisible()) {
        FToolsWidth = pnlTools->width();
    }
    pnlTools->setVisible(visible);
    if (visible) {
        if (!isVisible()) {
            resize(width() + FToolsWidth + splTools->handleWidth(), height());
        }
        const int total = isVisible() ? splTools->width() : width();
        splTools->setSizes({ total - FToolsWidth - splTools->handleWidth(), FToolsWidth });
    }
}

void TForm_Main::SetPageVisible(QWidget *page, bool visible)
{
    pcEditor->setTabVisible(pcEditor->indexOf(page), visible);
    if (visible) {
        pcEditor->setCurrentWidget(page);
    }
    UpdateEditorArea();
}

// Style sheets cost the start of a window that shows only the story; the panes get theirs
// when first shown.
void TForm_Main::StyleDebugPanes()
{
    if (FPanesStyled) {
        return;
    }
    FPanesStyled = true;
    mmConsole->setStyleSheet(QStringLiteral("background: #000000; color: #00ff00;"));
    edtCommand->setStyleSheet(QStringLiteral(
        "background: #000000; color: #ffffff; border: none; border-top: 1px solid #808080;"));
    pnlTools->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 6px; }"));
}

void TForm_Main::UpdateEditorArea()
{
    const bool visible = pcEditor->isTabVisible(pcEditor->indexOf(tsConsole))
        || pcEditor->isTabVisible(pcEditor->indexOf(tsScript));
    if (pcEditor->isVisibleTo(this) == visible) {
        return;
    }
    // Past the early return a pane is shown, or was shown before.
    StyleDebugPanes();
    if (!visible && isVisible()) {
        FEditorHeight = pcEditor->height();
    }
    pcEditor->setVisible(visible);
    if (visible) {
        if (!isVisible()) {
            resize(width(), height() + FEditorHeight + splEditor->handleWidth());
        }
        const int total = isVisible() ? splEditor->height() : height();
        splEditor->setSizes({ total - FEditorHeight - splEditor->handleWidth(), FEditorHeight });
    }
}

void TForm_Main::Startup(const TAppOptions &options)
{
    FPlayer->Guarded([&] {
        if (options.HasScript) {
            FPlayer->Runtime().OpenScript(options.Script);
        }
        // One that names no line is reported on its own; the others and the label still count.
        for (const QString &where : options.Breaks) {
            FPlayer->Guarded([&] {
                FPlayer->Debugger().SetBreakpoint(
                    FPlayer->Debugger().FindBreakpointLine(where), true);
            });
        }
        if (options.HasLabel) {
            FPlayer->Runtime().GotoLabel(options.Label);
        }
        if (options.Continue) {
            const QString place = FPlayer->Saves().Store().ContinuePath();
            if (FileExists(place)) {
                FPlayer->Saves().LoadFrom(place);
                FPlayer->Log(QStringLiteral("Going on where the window last closed."));
            } else {
                FPlayer->Log(QStringLiteral(
                    "No place was kept for this story; it starts from the beginning."));
            }
        }
        if (!options.Path.isEmpty()) {
            const QList<int> path = ParseChoicePath(options.Path);
            FPlayer->Log(QStringLiteral("Following the path %1.").arg(FormatChoicePath(path)));
            FPlayer->PlayPath(path);
        }
        FPlayer->Runtime().PrefetchPictures();
    });
}

void TForm_Main::ConsoleLine(const QString &text)
{
    FConsoleLog->Append(text);
    if (FLogToStderr) {
        const QByteArray line = text.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
        std::fflush(stderr);
    }
}

void TForm_Main::FlushConsole()
{
    FConsoleLog->Flush();
}

void TForm_Main::edtCommandKeyPress()
{
    // The entry is kept when the command fails, so it can be mended.
    FPlayer->ExecuteConsoleEntry(edtCommand->text());
    edtCommand->clear();
}

void TForm_Main::closeEvent(QCloseEvent *event)
{
    KeepLayout();
    KeepPlaceOnClose();
    FPlayer->Close();
    event->accept();
}

void TForm_Main::CloseForSignal()
{
    if (FClosingForSignal) {
        return;
    }
    FClosingForSignal = true;
    // What is logged from now on may be all that is left of a failure: the console goes.
    FLogToStderr = true;
    // A modal box or dialog runs its own loop inside a pass; closing it lets the pass end.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget != this && widget->isVisible() && widget->isModal()) {
            widget->close();
        }
    }
    close();
}

void TForm_Main::keyPressEvent(QKeyEvent *event)
{
    FPlayer->Guarded([&] {
        const auto modifiers = event->modifiers()
            & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const int key = VirtualKey(event);
        // Alt+Enter is the full-screen action's own key.
        if (modifiers == Qt::NoModifier && QGuiApplication::mouseButtons() == Qt::NoButton) {
            FPlayer->KeyPressed(key);
        }
    });
}

void TForm_Main::SetFullscreen(bool on)
{
    if (on) {
        menuBar()->hide();
        showFullScreen();
    } else {
        showNormal();
        menuBar()->show();
    }
    if (actFullscreen->isChecked() != on) {
        actFullscreen->setChecked(on);
    }
}

void TForm_Main::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The settings' full-screen choice, or the window's when it last closed, applies when the
    // window is first shown.
    if (!FShown) {
        FShown = true;
        const QString key = QStringLiteral("Fullscreen");
        if (FSettings.HasKey(key) ? FSettings.ReadBoolOption(key, false) : FKeptFullscreen) {
            QMetaObject::invokeMethod(
                this, [this] { SetFullscreen(true); }, Qt::QueuedConnection);
        }
    }
}

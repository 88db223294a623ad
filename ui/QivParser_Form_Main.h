// The main window around the story player: the viewport that shows its frame, the editor
// area with the script view and the console, the tool pages, the menus and actions, the
// settings file and full screen. The window only shows and forwards; the story runs in the
// player.
#pragma once

#include <memory>

#include <QMainWindow>

#include "AppOptions.h"
#include "KeptSettings.h"
#include "SettingsFile.h"
#include "StoryPlayer.h"
#include "WindowLayout.h"

class QAction;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QTimer;
class TCharsPage;
class TConsoleLog;
class TCommandEdit;
class TInfoPage;
class TLabelsPage;
class TRecentMenu;
class TScriptView;
class TStackPage;
class TStoryServer;
class TVarsPage;
class TViewportBox;

class THistoryView;
struct TCoverageFit;

class TForm_Main : public QMainWindow
{
    Q_OBJECT

public:
    // The editor area's height and the tools' width when they are first shown.
    static constexpr int EditorHeight = 188;
    static constexpr int ToolsWidth = 233;
    // A kept pane size above this is no size a pane had.
    static constexpr int MaxPaneSize = 8192;

    // clock: null for the system clock.
    explicit TForm_Main(
        const TAppOptions &options, TClock *clock = nullptr, QWidget *parent = nullptr);
    ~TForm_Main() override;

    // The start-up block: open the script and jump to the label; a failure is reported.
    void Startup(const TAppOptions &options);

    // The main loop; returns when the window has been closed.
    int Run() { return FPlayer->Run(); }

    TStoryPlayer &Player() { return *FPlayer; }

    void SetFullscreen(bool on);
    // Shows the editor area while one of its pages is shown.
    void UpdateEditorArea();
    // Gives the console and the tools their style sheets, once.
    void StyleDebugPanes();

    // Closing asked for by a signal: as closing the window, but with nobody to answer a box,
    // open dialogs are closed and failures go to standard error.
    void CloseForSignal();

    bool Debug() const { return FDebug; }

    // Shows the console lines that wait for the next frame now.
    void FlushConsole();

    // Opens the story as File › Load script does; the console says how it went, and a story
    // that cannot be read changes nothing and is shown in the error box. Returns why it was
    // not opened; empty when it was.
    QString OpenStory(const QString &path);
    // Takes the stories that later starts of the program hand over, at serverName (see
    // TStoryServer), unless another window takes them already.
    void ListenForStories(const QString &serverName);
    // Where the window keeps its layout and the recent stories; empty: nowhere.
    static QString WindowLayoutPath();
    static QString RecentListPath();

    QSplitter *splTools = nullptr;
    QSplitter *splEditor = nullptr;
    TViewportBox *pbViewport = nullptr;
    QTabWidget *pcEditor = nullptr;
    QWidget *tsScript = nullptr;
    TScriptView *mmScript = nullptr;
    QWidget *tsConsole = nullptr;
    QPlainTextEdit *mmConsole = nullptr;
    TCommandEdit *edtCommand = nullptr;
    QTabWidget *pnlTools = nullptr;
    TInfoPage *tsInfo = nullptr;
    TVarsPage *tsVariables = nullptr;
    TStackPage *lbStack = nullptr;
    TLabelsPage *lbLabels = nullptr;
    TCharsPage *lbChars = nullptr;
    QMenu *mFile = nullptr;
    TRecentMenu *mRecent = nullptr;
    QMenu *mSettings = nullptr;
    QMenu *mGame = nullptr;
    QMenu *mDebug = nullptr;
    QAction *actLoad = nullptr;
    QAction *actExit = nullptr;
    QAction *actShowScript = nullptr;
    QAction *actShowConsole = nullptr;
    QAction *actShowTools = nullptr;
    QAction *actSkipMissingFiles = nullptr;
    QAction *actFullscreen = nullptr;
    QAction *actDependencies = nullptr;
    QAction *actFlowRestart = nullptr;
    QAction *actFlowJumpTo = nullptr;
    QAction *actReload = nullptr;
    QAction *actToggleBreakpoint = nullptr;
    QAction *actContinue = nullptr;
    QAction *actStepOver = nullptr;
    QAction *actStepInto = nullptr;
    QAction *actStepOut = nullptr;
    QAction *actSave = nullptr;
    QAction *actLoadSave = nullptr;
    QAction *actQuickSave = nullptr;
    QAction *actQuickLoad = nullptr;
    QAction *actGameContinue = nullptr;
    QAction *actSkip = nullptr;
    QAction *actAutoAdvance = nullptr;
    QAction *actHistory = nullptr;
    QAction *actSkipUnread = nullptr;
    THistoryView *FHistoryView = nullptr;
    // Ctrl held alone this long skips; a shortcut's Ctrl is let go or joined by a key sooner.
    static constexpr int SkipHoldMs = 300;
    QTimer *FSkipHold = nullptr;

    // Saves the place into path; false (with the failure shown) when it could not be.
    bool SaveTo(const QString &path, const QString &done);
    // Loads the save at path; a failure is shown and the story goes on as it was.
    bool LoadFrom(const QString &path, const QString &done);

    QAction *actPlayedLines = nullptr;
    QAction *actOpenCoverage = nullptr;
    QAction *actClearCoverage = nullptr;
    // A tracefile is read whole; one for millions of lines is well below this.
    static constexpr qint64 MaxCoverageBytes = qint64(256) << 20;
    // Shows the counts of an lcov tracefile in the script view; false (with the failure
    // shown) when it cannot be read or is not a tracefile, the view left as it was.
    bool OpenCoverage(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void BuildActions();
    void BuildMenus();
    void BuildWindow();
    QWidget *BuildEditorArea(QWidget *parent);
    void BuildTools();
    void ApplySettings(const TAppOptions &options);
    // The pane sizes of the layout kept when the window last closed, before the panes show.
    void RestorePaneSizes(const TWindowLayout &kept);
    // Its size and place, after the panes have grown the window.
    void RestorePlace(const TWindowLayout &kept);
    void KeepLayout();
    void RaiseForStory();
    void SetToolsVisible(bool visible);
    void SetPageVisible(QWidget *page, bool visible);
    void ConsoleLine(const QString &text);
    void edtCommandKeyPress();
    void actLoadExecute();
    void actFlowJumpToExecute();
    void actDependenciesExecute();
    void BuildDebugActions();
    // Saves, skip, auto-advance and the history.
    void BuildReadingActions();
    // The page of save slots, to save into one (save) or to load one.
    void OpenSaveSlots(bool save);
    // The quick slot's time in the menu, and whether a place to continue from is kept.
    void UpdateSaveActions();
    // The place kept when the window closes; none once the story has ended.
    void KeepPlaceOnClose();
    // As KeepPlaceOnClose, a failure left for the main loop to show.
    void KeepPlace();
    void ShowHistory();
    void actToggleBreakpointExecute();
    // The played lines and a coverage run in the script view's gutter.
    void BuildCoverageActions();
    void ConnectLineMarks();
    void actOpenCoverageExecute();
    // Says when a coverage read from path was written before the script changed, or does not
    // fit its lines.
    void WarnOfStaleCoverage(const QString &path, const TCoverageFit &fit);

    std::unique_ptr<TSystemClock> FOwnClock;
    std::unique_ptr<TStoryPlayer> FPlayer;
    TSettingsFile FSettings;
    TKeptSettings FKept;
    TConsoleLog *FConsoleLog = nullptr;
    bool FDebug = false;
    bool FPanesStyled = false;
    bool FLogToStderr = false;
    bool FShown = false;
    bool FClosingForSignal = false;
    // The sizes the panes take when shown: the last ones they had, or those of a new window.
    int FToolsWidth = ToolsWidth;
    int FEditorHeight = EditorHeight;
    // Whether the window was full screen when it last closed.
    bool FKeptFullscreen = false;
    TStoryServer *FStoryServer = nullptr;
};

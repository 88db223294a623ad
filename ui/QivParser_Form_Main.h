// The host window: it owns every engine object, implements the script commands, runs the
// program's own main loop and routes keys and pointer events into the story.
#pragma once

#include <functional>
#include <memory>

#include <QImage>
#include <QMainWindow>
#include <QStringList>

#include "AppOptions.h"
#include "BgControl.h"
#include "CharManager.h"
#include "Clock.h"
#include "CommandHandlers.h"
#include "FontUtils.h"
#include "QivEngine.h"
#include "QivVariables.h"
#include "ScreenControls.h"
#include "SelectionBox.h"
#include "SoundPlayer.h"
#include "TextboxControl.h"

class QAction;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class TCommandEdit;
class TViewportBox;

struct TItemPair
{
    QString Caption;
    QString Target;
};

// Shows a failure: (caption, message). The default opens a modal error box.
using TErrorBox = std::function<void(const QString &caption, const QString &message)>;

class TForm_Main : public QMainWindow
{
    Q_OBJECT

public:
    // One pass executes at most this many lines, so a script that loops without waiting
    // keeps the window alive; the next pass goes on from the cursor.
    static constexpr int MaxLinesPerPass = 100000;
    // The shortest time between two composed frames, about 60 frames a second.
    static constexpr uint32_t FrameIntervalMs = 16;

    explicit TForm_Main(
        const TAppOptions &options, TClock *clock = nullptr, QWidget *parent = nullptr);
    ~TForm_Main() override;

    // The start-up block: open the script and jump to the label; a failure is reported.
    void Startup(const TAppOptions &options);
    // The main loop; returns when the window has been closed.
    int Run();
    // One pass: pending events, fades, one step, the frame update and a short sleep.
    void RunPass();

    void Step();
    void WaitDelay();
    void WaitForSound();
    void GotoLabel(const QString &name);
    void ClickAdvance();
    void KeyPressed(int key);
    void ViewportClicked(QPoint pos);
    void ButtonClick(TScreenButton *button);
    void OpenScript(const QString &path);

    void ResetScene();
    void ResetStory();
    void ResetAll();
    void HideCharacter();

    // The product and its saved globals.
    bool HasProduct() const { return !FProductName.isEmpty(); }

    void LoadGlobals();
    void SaveGlobals();
    void SetProduct(const QString &company, const QString &name);
    void OpenProductFolder();
    void CloseProduct();
    // Executes the parameters from index on as a command of their own.
    int RunTail(const TCmdData &cmd, int index);
    void CloseMenu();
    void OpenMenu();
    void RefreshCharsList();
    void CharsChanged();

    void Log(const QString &text);

    template <typename... Args> void LogFmt(const QString &format, const Args &...args)
    {
        Log(format.arg(args...));
    }

    void MissingFile(const QString &tag, const QString &name);
    bool ReadBoolOption(const QString &key, bool defaultValue);

    // Queues a failure; the main loop shows it after the pass.
    void ReportError(const QString &message);
    void ShowQueuedErrors();
    // Queues a markup failure met while the text window was drawn.
    void ReportMarkupError();

    void SetErrorBox(TErrorBox box) { FErrorBox = std::move(box); }

    const QString &Title() const { return FTitle; }

    QString ConsoleText() const;

    // Frame composition.
    void CreateBackBuffer();
    void FreeBackBuffer();
    void RecreateBackBuffer();
    void Invalidate();
    void RepaintNow();

    void SuspendRepaint() { FRepaintSuspended = true; }

    void ResumeRepaint();
    void SetBackground(const QString &text);
    void UpdateFrame();
    void RenderFrame(QPainter &canvas);
    QPoint ViewportToVirtual(QPoint p) const;
    void SetFullscreen(bool on);

    // The console entry confirmed with Enter.
    void edtCommandKeyPress();

    // Engine objects, created in this order and freed in reverse.
    std::unique_ptr<TQivParser> FParser;
    std::unique_ptr<TQivVariables> FVars;
    std::unique_ptr<TCommandManager> FCommands;
    std::unique_ptr<TSoundPlayer> FSoundPlayer;
    std::unique_ptr<TBgControl> FBgControl;
    std::unique_ptr<TTextBox> FTextBox;
    std::unique_ptr<TSelectionBox> FMenuBox;
    std::unique_ptr<TScreenObjectMgr> FScreenObjects;
    std::unique_ptr<TCharManager> FCharManager;

    // Story state.
    int FRunState = rsRunning;
    bool FScriptEnded = false;
    bool FInTextBlock = false;
    uint32_t FWaitMs = 0;
    TFont FTextFont;
    TFont FCharFont;
    TCharRef FCurrentChar;
    QImage FPosePicture;
    TColor FPoseTransparentColor = clNone;
    QList<TItemPair> FMenuItems;
    QString FProductCompany;
    QString FProductName;
    QString FProductFolder;

    // Frame state.
    QImage FBackBuffer;
    bool FFrameValid = false;
    bool FRepaintSuspended = false;
    int FRenderCount = 0;
    uint32_t FLastTick = 0;
    uint32_t FLastInvalidate = 0;
    bool FFramePending = false;

    bool FDebug = false;
    bool FClosing = false;

    TViewportBox *pbViewport = nullptr;
    QTabWidget *pcEditor = nullptr;
    QPlainTextEdit *mmConsole = nullptr;
    TCommandEdit *edtCommand = nullptr;
    QTabWidget *pnlTools = nullptr;
    QListWidget *lbChars = nullptr;
    QMenu *mSettings = nullptr;
    QAction *actLoad = nullptr;
    QAction *actExit = nullptr;
    QAction *actShowConsole = nullptr;
    QAction *actSkipMissingFiles = nullptr;
    QAction *actFullscreen = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void BuildWindow();
    void BuildActions();
    void ReadSettings(const QString &path);
    void RegisterCommands();
    int UnknownCommand(const TCmdData &cmd);
    // Runs fn; a failure is queued for the main loop instead of crossing Qt's dispatch.
    void Guarded(const std::function<void()> &fn);
    // Executes the character line at the cursor; false when the step must stop.
    bool CharacterLine(const QString &line);
    void WaitWhile(const std::function<bool()> &goOn);
    void ShowPose(const TCharRef &character, const TCharPose &pose);
    void ConfirmMenuSelection();
    void UpdateEditorArea();
    void pbViewportPaint(QPainter &painter);
    void pbViewportMouseDown(QPoint pos);
    void pbViewportMouseMove(QPoint pos);
    void pbViewportMouseUp(QPoint pos);
    void actLoadExecute();

    int CmdReset(const TCmdData &cmd);
    int CmdExit(const TCmdData &cmd);
    int CmdWait(const TCmdData &cmd);
    int CmdWaitClk(const TCmdData &cmd);
    int CmdRepaint(const TCmdData &cmd);
    int CmdBg(const TCmdData &cmd);
    int CmdBgPic(const TCmdData &cmd);
    int CmdBgColor(const TCmdData &cmd);
    int CmdBgFit(const TCmdData &cmd);
    int CmdBgFree(const TCmdData &cmd);
    int CmdBgPos(const TCmdData &cmd);
    int CmdBgZoom(const TCmdData &cmd);
    int CmdBgTint(const TCmdData &cmd);
    int AddScreenObject(const TCmdData &cmd, bool button);
    int CmdImg(const TCmdData &cmd);
    int CmdButton(const TCmdData &cmd);
    int CmdDrop(const TCmdData &cmd);
    int CmdChoose(const TCmdData &cmd);
    int CmdItem(const TCmdData &cmd);
    int CmdMenu(const TCmdData &cmd);
    int CmdResetChars(const TCmdData &cmd);
    int CmdChar(const TCmdData &cmd);
    int CmdPose(const TCmdData &cmd);
    int CmdHideChars(const TCmdData &cmd);
    int CmdShowTw(const TCmdData &cmd);
    int CmdHideTw(const TCmdData &cmd);
    int CmdTwColor(const TCmdData &cmd);
    int CmdTwAlpha(const TCmdData &cmd);
    int CmdTwPos(const TCmdData &cmd);
    int CmdTwMargin(const TCmdData &cmd);
    int CmdTwPic(const TCmdData &cmd);
    int CmdCursor(const TCmdData &cmd);
    int CmdSet(const TCmdData &cmd);
    int CmdClear(const TCmdData &cmd);
    int CmdInc(const TCmdData &cmd);
    int CmdDec(const TCmdData &cmd);
    int AddToVariable(const TCmdData &cmd, const char *name, int sign);
    int CmdDefine(const TCmdData &cmd);
    int CmdUndef(const TCmdData &cmd);
    int CmdIfdef(const TCmdData &cmd);
    int CmdIfndef(const TCmdData &cmd);
    int CmdIf(const TCmdData &cmd);
    int CmdGoto(const TCmdData &cmd);
    int CmdGotoIf(const TCmdData &cmd);
    int CmdCall(const TCmdData &cmd);
    int CmdReturn(const TCmdData &cmd);
    int CmdProduct(const TCmdData &cmd);
    int CmdClearGlobals(const TCmdData &cmd);
    int CmdClearLocals(const TCmdData &cmd);
    int CmdSaveGlobals(const TCmdData &cmd);
    int CmdLoadGlobals(const TCmdData &cmd);

    std::unique_ptr<TSystemClock> FOwnClock;
    TClock *FClock = nullptr;
    TErrorBox FErrorBox;
    QStringList FPendingErrors;
    QStringList FSettings;
    QString FTitle = QStringLiteral("QivParser");
    bool FLogToStderr = false;
    bool FShown = false;
};

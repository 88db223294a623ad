// The main window around the story player: the viewport that shows its frame, the console
// with its command entry, the tool pages, the menus and actions, the settings file and
// full screen. The window only shows and forwards; the story runs in the player.
#pragma once

#include <memory>

#include <QMainWindow>

#include "AppOptions.h"
#include "SettingsFile.h"
#include "StoryPlayer.h"

class QAction;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class TCharsPage;
class TCommandEdit;
class TViewportBox;

class TForm_Main : public QMainWindow
{
    Q_OBJECT

public:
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

    // Closing asked for by a signal: as closing the window, but with nobody to answer a box,
    // open dialogs are closed and failures go to standard error.
    void CloseForSignal();

    bool Debug() const { return FDebug; }

    TViewportBox *pbViewport = nullptr;
    QTabWidget *pcEditor = nullptr;
    QPlainTextEdit *mmConsole = nullptr;
    TCommandEdit *edtCommand = nullptr;
    QTabWidget *pnlTools = nullptr;
    TCharsPage *lbChars = nullptr;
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

private:
    void BuildActions();
    void BuildWindow();
    void ApplySettings(const TAppOptions &options);
    void UpdateEditorArea();
    void ConsoleLine(const QString &text);
    void edtCommandKeyPress();
    void actLoadExecute();

    std::unique_ptr<TSystemClock> FOwnClock;
    std::unique_ptr<TStoryPlayer> FPlayer;
    TSettingsFile FSettings;
    bool FDebug = false;
    bool FLogToStderr = false;
    bool FShown = false;
    bool FClosingForSignal = false;
};

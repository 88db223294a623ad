// The main window: its layout, actions and menus, the settings it applies, the console and
// its command entry, full screen, closing, and the keys it hands to the story.
#include "QivParser_Form_Main.h"

#include <algorithm>
#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "CharsPage.h"
#include "QivErrors.h"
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

// The longest row the console shows; a longer line goes on in the rows below it.
constexpr qsizetype ConsoleRowChars = 1000;

QString SettingsFileBesideProgram()
{
    const QFileInfo program(QCoreApplication::applicationFilePath());
    return program.absolutePath() + QLatin1Char('/') + program.completeBaseName()
        + QStringLiteral(".ini");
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
    if (!options.NoErrorBox) {
        FPlayer->SetErrorBox([this](const QString &caption, const QString &message) {
            if (FClosingForSignal) {
                FPlayer->Log(QStringLiteral("Error: ") + message);
            } else {
                QMessageBox::critical(this, caption, message);
            }
        });
    }

    BuildActions();
    BuildWindow();
    connect(FPlayer.get(), &TStoryPlayer::LogLine, this, &TForm_Main::ConsoleLine);
    connect(FPlayer.get(), &TStoryPlayer::TitleChanged, this, &QWidget::setWindowTitle);
    connect(FPlayer.get(), &TStoryPlayer::CloseRequested, this, &QWidget::close);
    ApplySettings(options);
    FPlayer->Start();
}

TForm_Main::~TForm_Main() = default;

void TForm_Main::BuildActions()
{
    actLoad = new QAction(QStringLiteral("Load script"), this);
    connect(actLoad, &QAction::triggered, this, [this] { actLoadExecute(); });
    actExit = new QAction(QStringLiteral("Exit"), this);
    connect(actExit, &QAction::triggered, this, [this] { close(); });
    actShowConsole = new QAction(QStringLiteral("Console"), this);
    actShowConsole->setCheckable(true);
    connect(actShowConsole, &QAction::triggered, this, [this](bool checked) {
        pcEditor->setTabVisible(0, checked);
        UpdateEditorArea();
    });
    actSkipMissingFiles = new QAction(QStringLiteral("Skip Missing Files"), this);
    actSkipMissingFiles->setCheckable(true);
    actSkipMissingFiles->setChecked(true);
    connect(actSkipMissingFiles, &QAction::toggled, this,
        [this](bool checked) { FPlayer->SetSkipMissingFiles(checked); });
    actFullscreen = new QAction(QStringLiteral("Fullscreen"), this);
    actFullscreen->setCheckable(true);
    connect(
        actFullscreen, &QAction::triggered, this, [this](bool checked) { SetFullscreen(checked); });
}

void TForm_Main::BuildWindow()
{
    setWindowTitle(FPlayer->Title());

    QMenu *fileMenu = menuBar()->addMenu(QStringLiteral("File"));
    fileMenu->addAction(actLoad);
    fileMenu->addSeparator();
    fileMenu->addAction(actFullscreen);
    fileMenu->addSeparator();
    fileMenu->addAction(actExit);
    mSettings = menuBar()->addMenu(QStringLiteral("Settings"));
    mSettings->addAction(actShowConsole);
    mSettings->addSeparator();
    mSettings->addAction(actSkipMissingFiles);

    auto *pnlGame = new QWidget(this);
    pnlGame->setObjectName(QStringLiteral("pnlGame"));
    auto *layout = new QVBoxLayout(pnlGame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);

    pbViewport = new TViewportBox(FPlayer.get(), pnlGame);
    pbViewport->setObjectName(QStringLiteral("pbViewport"));
    layout->addWidget(pbViewport, 1);

    pcEditor = new QTabWidget(pnlGame);
    pcEditor->setObjectName(QStringLiteral("pcEditor"));
    pcEditor->setFixedHeight(188);
    auto *tsConsole = new QWidget(pcEditor);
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
    mmConsole->setStyleSheet(QStringLiteral("background: #000000; color: #00ff00;"));
    edtCommand = new TCommandEdit(tsConsole);
    edtCommand->setObjectName(QStringLiteral("edtCommand"));
    edtCommand->setFixedHeight(21);
    edtCommand->setFont(consoleFont);
    edtCommand->setStyleSheet(QStringLiteral(
        "background: #000000; color: #ffffff; border: none; border-top: 1px solid #808080;"));
    edtCommand->OnEnter = [this] { FPlayer->Guarded([&] { edtCommandKeyPress(); }); };
    consoleLayout->addWidget(mmConsole, 1);
    consoleLayout->addWidget(edtCommand);
    pcEditor->addTab(tsConsole, QStringLiteral("Console"));
    layout->addWidget(pcEditor);

    // The tool pages at the right; the characters list is the first of them.
    pnlTools = new QTabWidget(this);
    pnlTools->setObjectName(QStringLiteral("pnlTools"));
    pnlTools->setFixedWidth(233);
    lbChars = new TCharsPage(FPlayer.get(), pnlTools);
    lbChars->setObjectName(QStringLiteral("lbChars"));
    pnlTools->addTab(lbChars, QStringLiteral("Chars"));
    pnlTools->hide();

    auto *central = new QWidget(this);
    auto *columns = new QHBoxLayout(central);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(3);
    columns->addWidget(pnlGame, 1);
    columns->addWidget(pnlTools);
    setCentralWidget(central);
    // The viewport starts at the virtual screen's own size, so nothing is distorted.
    resize(VirtualWidth, VirtualHeight + menuBar()->sizeHint().height());
}

void TForm_Main::ApplySettings(const TAppOptions &options)
{
    FSettings.FOnLog = [this](const QString &line) { FPlayer->Log(line); };
    FSettings.Load(
        options.SettingsPath.isEmpty() ? SettingsFileBesideProgram() : options.SettingsPath);
    FDebug = options.Debug || FSettings.ReadBoolOption(QStringLiteral("Debug"), false);
    FPlayer->SetDebug(FDebug);
    for (QAction *action : { actLoad, actShowConsole, actSkipMissingFiles }) {
        action->setVisible(FDebug);
    }
    mSettings->menuAction()->setVisible(FDebug);
    // The start-up keys are read only when debugging is on.
    auto startupKey = [&](const char *key) {
        return FDebug && (options.Debug || FSettings.ReadBoolOption(QLatin1String(key), false));
    };
    const bool showTools = startupKey("ShowToolsOnStartup");
    const bool showConsole = startupKey("ShowConsoleOnStartup");
    actShowConsole->setChecked(showConsole);
    pcEditor->setTabVisible(0, showConsole);
    UpdateEditorArea();
    pnlTools->setVisible(showTools);
    if (showTools) {
        resize(width() + pnlTools->width() + 3, height());
    }
    if (showConsole) {
        resize(width(), height() + pcEditor->height() + 3);
    }
}

void TForm_Main::UpdateEditorArea()
{
    pcEditor->setVisible(pcEditor->isTabVisible(0));
}

void TForm_Main::Startup(const TAppOptions &options)
{
    FPlayer->Guarded([&] {
        if (options.HasScript) {
            FPlayer->OpenScript(options.Script);
        }
        if (options.HasLabel) {
            FPlayer->GotoLabel(options.Label);
        }
    });
}

void TForm_Main::ConsoleLine(const QString &text)
{
    if (text.size() <= ConsoleRowChars) {
        mmConsole->appendPlainText(text);
    } else {
        // The console lays a line out whole, again for every line added after it: a line a
        // script made huge is shown in rows of its own, every character kept.
        QString rows;
        rows.reserve(text.size() + text.size() / ConsoleRowChars);
        for (qsizetype i = 0; i < text.size();) {
            qsizetype n = std::min(ConsoleRowChars, text.size() - i);
            // A character outside the first plane stays whole on its row.
            if (i + n < text.size() && text.at(i + n - 1).isHighSurrogate()) {
                --n;
            }
            if (i > 0) {
                rows += QLatin1Char('\n');
            }
            rows += QStringView(text).mid(i, n);
            i += n;
        }
        mmConsole->appendPlainText(rows);
    }
    if (FLogToStderr) {
        const QByteArray line = text.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
        std::fflush(stderr);
    }
}

void TForm_Main::edtCommandKeyPress()
{
    // The entry is kept when the command fails, so it can be mended.
    FPlayer->ExecuteConsoleEntry(edtCommand->text());
    edtCommand->clear();
}

void TForm_Main::actLoadExecute()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open script"),
        QString(), QStringLiteral("Qiv Scripts (*.qiv);;All Files (*)"));
    if (path.isEmpty()) {
        return;
    }
    FPlayer->LogFmt(QStringLiteral("Loading %1..."), path);
    try {
        FPlayer->OpenScript(path);
        FPlayer->Log(QStringLiteral("Script loaded."));
    } catch (const EQivError &e) {
        FPlayer->LogFmt(QStringLiteral("Failed, %1: %2."), e.KindName(), e.Message());
    }
}

void TForm_Main::closeEvent(QCloseEvent *event)
{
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
        if (modifiers == Qt::NoModifier && QGuiApplication::mouseButtons() == Qt::NoButton) {
            FPlayer->KeyPressed(key);
        }
        if (key == 13 && (event->modifiers() & Qt::AltModifier)) {
            actFullscreen->trigger();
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
    // The settings' full-screen choice applies when the window is first shown.
    if (!FShown) {
        FShown = true;
        if (FSettings.ReadBoolOption(QStringLiteral("Fullscreen"), false)) {
            QMetaObject::invokeMethod(
                this, [this] { SetFullscreen(true); }, Qt::QueuedConnection);
        }
    }
}

// The host window as a window: construction, settings, the main loop, input routing, the
// console and the frame.
#include "QivParser_Form_Main.h"

#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "QivErrors.h"
#include "ViewportBox.h"

namespace {

// Qt's key codes as the engine numbers them.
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

QString SettingsFileBesideProgram()
{
    const QFileInfo program(QCoreApplication::applicationFilePath());
    return program.absolutePath() + QLatin1Char('/') + program.completeBaseName()
        + QStringLiteral(".ini");
}

} // namespace

TForm_Main::TForm_Main(const TAppOptions &options, TClock *clock, QWidget *parent)
    : QMainWindow(parent)
    , FClock(clock)
    , FLogToStderr(options.LogToStderr)
{
    if (!FClock) {
        FOwnClock = std::make_unique<TSystemClock>();
        FClock = FOwnClock.get();
    }
    if (options.NoErrorBox) {
        FErrorBox = [this](const QString &, const QString &message) {
            Log(QStringLiteral("Error: ") + message);
        };
    } else {
        FErrorBox = [this](const QString &caption, const QString &message) {
            QMessageBox::critical(this, caption, message);
        };
    }
    InstallFontSubstitutions();

    BuildActions();
    BuildWindow();
    ReadSettings(
        options.SettingsPath.isEmpty() ? SettingsFileBesideProgram() : options.SettingsPath);
    FDebug = options.Debug || ReadBoolOption(QStringLiteral("Debug"), false);
    for (QAction *action : { actLoad, actShowConsole, actSkipMissingFiles }) {
        action->setVisible(FDebug);
    }
    mSettings->menuAction()->setVisible(FDebug);
    const bool showConsole = FDebug
        && (options.Debug || ReadBoolOption(QStringLiteral("ShowConsoleOnStartup"), false));
    actShowConsole->setChecked(showConsole);
    pcEditor->setTabVisible(0, showConsole);
    UpdateEditorArea();
    const bool showTools
        = FDebug && (options.Debug || ReadBoolOption(QStringLiteral("ShowToolsOnStartup"), false));
    pnlTools->setVisible(showTools);
    if (showTools) {
        resize(width() + pnlTools->width() + 3, height());
    }
    if (showConsole) {
        resize(width(), height() + pcEditor->height() + 3);
    }

    FParser = std::make_unique<TQivParser>();
    FVars = std::make_unique<TQivVariables>();
    FCommands = std::make_unique<TCommandManager>();
    RegisterCommands();
    FSoundPlayer = std::make_unique<TSoundPlayer>(FClock);
    FBgControl = std::make_unique<TBgControl>();
    FBgControl->SetColor(0);
    FTextBox = std::make_unique<TTextBox>(FClock);
    FMenuBox = std::make_unique<TSelectionBox>();
    FMenuBox->FBox.SetBorderInset(6);
    FMenuBox->SetCentre(QPoint(VirtualWidth / 2, VirtualHeight / 2));
    FMenuBox->SetMargins(TMargins { 40, 20, 40, 20 });
    FMenuBox->SetMaxWidth(VirtualWidth);
    FMenuBox->SetHighlightColor(0x00FFFF);
    FMenuBox->SetVisible(false);
    FScreenObjects = std::make_unique<TScreenObjectMgr>();
    FCharManager = std::make_unique<TCharManager>();
    FCharManager->FOnChange = [this] { CharsChanged(); };
    ResetAll();
}

TForm_Main::~TForm_Main()
{
    FreeBackBuffer();
    FCurrentChar.reset();
    FCharManager.reset();
    FScreenObjects.reset();
    FMenuBox.reset();
    FTextBox.reset();
    FBgControl.reset();
    FSoundPlayer.reset();
    FCommands.reset();
    FVars.reset();
    FParser.reset();
}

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
    actFullscreen = new QAction(QStringLiteral("Fullscreen"), this);
    actFullscreen->setCheckable(true);
    connect(
        actFullscreen, &QAction::triggered, this, [this](bool checked) { SetFullscreen(checked); });
}

void TForm_Main::BuildWindow()
{
    setWindowTitle(FTitle);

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

    pbViewport = new TViewportBox(pnlGame);
    pbViewport->setObjectName(QStringLiteral("pbViewport"));
    pbViewport->OnPaint = [this](QPainter &painter) { Guarded([&] { pbViewportPaint(painter); }); };
    pbViewport->OnMouseDown = [this](QPoint p) { Guarded([&] { pbViewportMouseDown(p); }); };
    pbViewport->OnMouseMove = [this](QPoint p) { Guarded([&] { pbViewportMouseMove(p); }); };
    pbViewport->OnMouseUp = [this](QPoint p) { Guarded([&] { pbViewportMouseUp(p); }); };
    pbViewport->OnResize = [this] { Guarded([&] { RecreateBackBuffer(); }); };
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
    edtCommand->OnEnter = [this] { Guarded([&] { edtCommandKeyPress(); }); };
    consoleLayout->addWidget(mmConsole, 1);
    consoleLayout->addWidget(edtCommand);
    pcEditor->addTab(tsConsole, QStringLiteral("Console"));
    layout->addWidget(pcEditor);

    // The inspection panels at the right; the characters list is the first of them.
    pnlTools = new QTabWidget(this);
    pnlTools->setObjectName(QStringLiteral("pnlTools"));
    pnlTools->setFixedWidth(233);
    lbChars = new QListWidget(pnlTools);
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

void TForm_Main::ReadSettings(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        FSettings = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    }
    for (QString &line : FSettings) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
    }
}

bool TForm_Main::ReadBoolOption(const QString &key, bool defaultValue)
{
    for (const QString &line : FSettings) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || line.left(eq).compare(key, Qt::CaseInsensitive) != 0) {
            continue;
        }
        const QString value = line.mid(eq + 1);
        bool isNumber = false;
        const double number = value.toDouble(&isNumber);
        if (isNumber) {
            return number != 0;
        }
        if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            return true;
        }
        if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            return false;
        }
        Log(QStringLiteral("Invalid boolean option: %1=%2. Assuming default (%3).")
                .arg(key, value, defaultValue ? QStringLiteral("True") : QStringLiteral("False")));
        return defaultValue;
    }
    return defaultValue;
}

void TForm_Main::UpdateEditorArea()
{
    pcEditor->setVisible(pcEditor->isTabVisible(0));
}

void TForm_Main::Startup(const TAppOptions &options)
{
    Guarded([&] {
        if (options.HasScript) {
            OpenScript(options.Script);
        }
        if (options.HasLabel) {
            GotoLabel(options.Label);
        }
    });
}

int TForm_Main::Run()
{
    while (!FClosing) {
        RunPass();
    }
    return 0;
}

void TForm_Main::RunPass()
{
    try {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        ReportMarkupError();
        if (!FClosing) {
            FSoundPlayer->UpdateFades();
            Step();
        }
        if (!FClosing) {
            UpdateFrame();
            FClock->Sleep(2);
        }
    } catch (const EQivError &e) {
        ReportError(e.Message());
    } catch (const std::exception &e) {
        ReportError(QString::fromLocal8Bit(e.what()));
    }
    ShowQueuedErrors();
}

void TForm_Main::Guarded(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const EQivError &e) {
        ReportError(e.Message());
    } catch (const std::exception &e) {
        ReportError(QString::fromLocal8Bit(e.what()));
    }
}

void TForm_Main::ReportError(const QString &message)
{
    FPendingErrors.append(WithFullStop(message));
}

void TForm_Main::ReportMarkupError()
{
    const QString error = FTextBox->FScroller.TakeMarkupError();
    if (!error.isEmpty()) {
        ReportError(error);
    }
}

void TForm_Main::ShowQueuedErrors()
{
    // A modal box runs its own event loop, which may queue further failures.
    while (!FPendingErrors.isEmpty()) {
        const QString message = FPendingErrors.takeFirst();
        FErrorBox(FTitle, message);
    }
}

void TForm_Main::Log(const QString &text)
{
    mmConsole->appendPlainText(text);
    if (FLogToStderr) {
        const QByteArray line = text.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
        std::fflush(stderr);
    }
}

QString TForm_Main::ConsoleText() const
{
    return mmConsole->toPlainText();
}

void TForm_Main::MissingFile(const QString &tag, const QString &name)
{
    const QString text = tag + QStringLiteral(" file not found: \"") + name + QLatin1Char('"');
    Log(text);
    if (!actSkipMissingFiles->isChecked()) {
        throw EQivError(text);
    }
}

void TForm_Main::edtCommandKeyPress()
{
    const QString entry = edtCommand->text();
    if (entry.isEmpty()) {
        ClickAdvance();
        return;
    }
    TCmdData cmd;
    ParseCommand(entry, cmd);
    Log(QStringLiteral(">> ") + entry);
    // A typed command never changes the run state by its result.
    FCommands->Execute(cmd);
    edtCommand->clear();
}

void TForm_Main::actLoadExecute()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open script"),
        QString(), QStringLiteral("Qiv Scripts (*.qiv);;All Files (*)"));
    if (path.isEmpty()) {
        return;
    }
    LogFmt(QStringLiteral("Loading %1..."), path);
    try {
        OpenScript(path);
        Log(QStringLiteral("Script loaded."));
    } catch (const EQivError &e) {
        LogFmt(QStringLiteral("Failed, %1: %2."), e.KindName(), e.Message());
    }
}

void TForm_Main::closeEvent(QCloseEvent *event)
{
    // The globals are saved before the window goes; a failure is shown at once, since
    // the main loop ends with this window.
    if (HasProduct()) {
        Guarded([&] { SaveGlobals(); });
        ShowQueuedErrors();
    }
    FWaitMs = 0;
    FClosing = true;
    event->accept();
}

void TForm_Main::keyPressEvent(QKeyEvent *event)
{
    Guarded([&] {
        const auto modifiers = event->modifiers()
            & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const int key = VirtualKey(event);
        if (modifiers == Qt::NoModifier && QGuiApplication::mouseButtons() == Qt::NoButton) {
            KeyPressed(key);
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
        if (ReadBoolOption(QStringLiteral("Fullscreen"), false)) {
            QMetaObject::invokeMethod(
                this, [this] { SetFullscreen(true); }, Qt::QueuedConnection);
        }
    }
    if (FBackBuffer.isNull()) {
        CreateBackBuffer();
    }
}

void TForm_Main::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    FreeBackBuffer();
}

void TForm_Main::pbViewportMouseDown(QPoint pos)
{
    if (FRunState == rsWaitClick || FRunState == rsWaitButton) {
        const QPoint v = ViewportToVirtual(pos);
        // A press inside the visible text window is a plain click, never a button's.
        const bool inTextWindow = FTextBox->Visible() && FTextBox->HitTest(v);
        if (!inTextWindow && FScreenObjects->MouseDown(v)) {
            return;
        }
    }
    ViewportClicked(pos);
}

void TForm_Main::pbViewportMouseMove(QPoint pos)
{
    const QPoint v = ViewportToVirtual(pos);
    if (FRunState == rsWaitMenu) {
        const int index = FMenuBox->HitTest(v);
        if (index >= 0) {
            FMenuBox->SetSelected(index);
        }
    } else if (FRunState == rsWaitClick || FRunState == rsWaitButton) {
        FScreenObjects->MouseMove(v);
    }
}

void TForm_Main::pbViewportMouseUp(QPoint pos)
{
    if (FRunState == rsWaitClick || FRunState == rsWaitButton) {
        FScreenObjects->MouseUp(ViewportToVirtual(pos));
    }
}

// The player's life: creation of the engine objects, the main loop's pass, closing, the
// console log and queued failures, the console entry, loading and the three resets, and
// what the command handlers ask of the interpreter.
#include "StoryPlayer.h"

#include <QCoreApplication>
#include <QMetaMethod>

#include "FilenameUtils.h"
#include "PictureLoader.h"
#include "PlayerCommands.h"
#include "QivErrors.h"

TStoryPlayer::TStoryPlayer(TClock *clock, std::unique_ptr<TAudioOutput> audio, QObject *parent)
    : QObject(parent)
    , FClock(clock)
{
    Q_ASSERT(FClock);
    FErrorBox = [this](const QString &, const QString &message) {
        Log(QStringLiteral("Error: ") + message);
    };
    InstallFontSubstitutions();

    FParser = std::make_unique<TQivParser>();
    FParser->FOnLoaded = [this](TQivParser *doc) {
        FLinesRun.assign(static_cast<size_t>(doc->LineCount()), 0);
        Q_EMIT ScriptLoaded(doc->Lines());
    };
    FParser->FOnStackChanged = [this](TQivParser *) { Q_EMIT StackChanged(); };
    FParser->FOnCursorChanged
        = [this](TQivParser *doc) { Q_EMIT CursorChanged(doc->CurrentLine()); };
    FDebugger = std::make_unique<TStoryDebugger>(*FParser,
        TStoryDebugger::TListener { [this](const QString &line) { Log(line); },
            [this] { Q_EMIT BreakpointsChanged(); },
            [this](int line) { Q_EMIT PauseChanged(line); },
            [this](const QStringList &lines) {
                FLinesRun.assign(static_cast<size_t>(lines.size()), 0);
                Q_EMIT ScriptLoaded(lines);
            } });
    FVars = std::make_unique<TQivVariables>();
    FGlobals = std::make_unique<TGlobalsStore>(*FVars, [this](const QString &line) { Log(line); });
    FCommands = std::make_unique<TCommandManager>();
    RegisterCommands();
    FSoundPlayer = std::make_unique<TSoundPlayer>(FClock, std::move(audio));
    FScene = std::make_unique<TStoryScene>(FClock,
        TStoryScene::TListener { [this](const QString &line) { Log(line); },
            [this] { FComposer->Invalidate(); },
            [this](const QString &title) { Q_EMIT TitleChanged(title); },
            [this](const QString &text) { Q_EMIT ChapterChanged(text); },
            [this](const QString &text) { Q_EMIT SectionChanged(text); },
            [this] { Q_EMIT CharactersChanged(); } });
    FComposer = std::make_unique<TFrameComposer>(
        FClock, *FScene, [this](bool now, const QRect &area) { Q_EMIT FrameChanged(now, area); });
    FWindowWaits
        = std::make_unique<TEventLoopWaits>(*FClock, static_cast<TEventLoopWaits::THost &>(*this));
    FStoryTimeWaits
        = std::make_unique<TStoryTimeWaits>(*FClock, [this] { FComposer->UpdateFrame(); });
    FWaits = FWindowWaits.get();
    FSaves = std::make_unique<TStorySaves>(*this);
    FSaves->Store().FOnLog = [this](const QString &line) { Log(line); };
    FContext = std::make_unique<TCommandContext>(
        TCommandContext { *this, *FParser, *FVars, *FScene, *FSoundPlayer, *FGlobals });
}

TStoryPlayer::~TStoryPlayer() = default;

void TStoryPlayer::Start()
{
    // Typing measures from now: the first page is typed like every other.
    FComposer->StartClock();
    const QString soundError = FSoundPlayer->InitError();
    if (!soundError.isEmpty()) {
        Log(soundError);
        Log(FSoundPlayer->InitDetail());
    }
    ResetAll();
}

void TStoryPlayer::RegisterCommands()
{
    FCommands->SetDefaultHandler(
        [this](const TCmdData &cmd) { return UnrecognizedCommand(*FContext, cmd); });
    // The step calls the handlers the registry resolves, straight from their entries.
    std::vector<const TCommandEntry *> entries;
    for (const TCommandEntry &entry : CommandTable()) {
        const TPlayerHandler handler = entry.Handler;
        FCommands->RegisterHandler(QLatin1String(entry.Name),
            [this, handler](const TCmdData &cmd) { return handler(*FContext, cmd); });
        entries.push_back(&entry);
    }
    FLineTable = std::make_unique<TLineTable>(*FParser, *FCommands, std::move(entries));
}

// Variables change with nearly every command of a busy loop: their notification is only
// wired up while someone listens.
void TStoryPlayer::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&TStoryPlayer::VariablesChanged)) {
        FVars->FOnChange = [this](TQivVariables *) { VariablesTouched(); };
    }
}

void TStoryPlayer::disconnectNotify(const QMetaMethod &signal)
{
    if (FVars && signal == QMetaMethod::fromSignal(&TStoryPlayer::VariablesChanged)
        && !isSignalConnected(signal)) {
        FVars->FOnChange = nullptr;
    }
}

void TStoryPlayer::VariablesTouched()
{
    if (FVarsBatch) {
        FVarsDirty = true;
    } else {
        Q_EMIT VariablesChanged();
    }
}

void TStoryPlayer::FlushVariablesChanged()
{
    FVarsBatch = false;
    if (FVarsDirty) {
        FVarsDirty = false;
        Q_EMIT VariablesChanged();
    }
}

void TStoryPlayer::SetRunState(TRunState state)
{
    if (state == FRunState) {
        return;
    }
    FRunState = state;
    Q_EMIT RunStateChanged(state);
}

int TStoryPlayer::Run()
{
    while (!FClosing) {
        RunPass();
        if (!FClosing) {
            SleepUntilDue();
        }
    }
    return 0;
}

void TStoryPlayer::SleepUntilDue()
{
    const uint32_t due = NextDueMs();
    FClock->WaitForEvents(due);
    // The frame's clock catches up with the time slept, as the passes the sleep stands for
    // would have: a page that the next pass shows starts typing from its first letter.
    if (due > 0 && !FClosing) {
        Guarded([&] { FComposer->UpdateFrame(); });
    }
}

void TStoryPlayer::RunPass()
{
    try {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        ReportMarkupError();
        if (!FClosing) {
            FSoundPlayer->UpdateFades();
            Step();
        }
        if (FPendingState && !FClosing) {
            const TStoryState state = std::move(*FPendingState);
            FPendingState.reset();
            ApplyState(state);
        }
        if (!FClosing) {
            AdvanceByMode();
        }
        if (!FClosing) {
            FComposer->UpdateFrame();
        }
    } catch (const EQivError &e) {
        ReportError(e.Message());
    } catch (const std::exception &e) {
        ReportError(QString::fromLocal8Bit(e.what()));
    }
    ShowQueuedErrors();
}

void TStoryPlayer::Close()
{
    // The globals are saved before the story goes; a failure is shown at once, since the
    // main loop ends with this call.
    if (FGlobals->HasProduct()) {
        Guarded([&] { FGlobals->Save(); });
        ShowQueuedErrors();
    }
    try {
        FSaves->Store().SaveSeen();
    } catch (const EQivError &e) {
        Log(e.Message());
    }
    FWaitMs = 0;
    FClosing = true;
}

void TStoryPlayer::Guarded(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const EQivError &e) {
        ReportError(e.Message());
    } catch (const std::exception &e) {
        ReportError(QString::fromLocal8Bit(e.what()));
    }
}

void TStoryPlayer::ReportError(const QString &message)
{
    FPendingErrors.append(WithFullStop(message));
}

void TStoryPlayer::ReportMarkupError()
{
    const QString error = FScene->TextBox().FScroller.TakeMarkupError();
    if (!error.isEmpty()) {
        ReportError(error);
    }
}

void TStoryPlayer::ShowQueuedErrors()
{
    // A modal box runs its own event loop, which may queue further failures.
    while (!FPendingErrors.isEmpty()) {
        const QString message = FPendingErrors.takeFirst();
        if (message.size() <= MaxErrorChars) {
            FErrorBox(FScene->Title(), message);
            continue;
        }
        const qsizetype cut
            = message.at(MaxErrorChars - 1).isHighSurrogate() ? MaxErrorChars - 1 : MaxErrorChars;
        // A box lays its whole text out again and again: a text a script made huge would
        // keep the window from answering for minutes. The console keeps it whole, once.
        Log(QStringLiteral("Error, in full: ") + message);
        FErrorBox(FScene->Title(), message.left(cut) + QChar(0x2026));
    }
}

void TStoryPlayer::Log(const QString &text)
{
    Q_EMIT LogLine(text);
}

void TStoryPlayer::PictureLoaded(const QString &path, bool damaged)
{
    if (damaged) {
        Log(QStringLiteral("Damaged picture, shown as far as it could be read: \"%1\"").arg(path));
    }
}

void TStoryPlayer::MissingFile(
    const QString &tag, const QString &name, const QString &hint, std::optional<TFileKind> kind)
{
    const QString text = MissingFileText(tag, name);
    Log(text);
    if (!hint.isEmpty()) {
        Log(hint);
    }
    if (FOnMissing) {
        FOnMissing(TMissed { true, kind, text });
    }
    if (!FSkipMissingFiles) {
        throw EQivError(text);
    }
}

void TStoryPlayer::MissingFile(const TResourceFile &file)
{
    MissingFile(QString(file.Tag), file.ReportPath() ? ResourcePathOf(file) : file.Name,
        OtherExtensionsText(file), file.Kind);
}

QString TStoryPlayer::FindFile(const TResourceFile &file)
{
    return FStoryFiles ? FStoryFiles->Find(file) : LocateResource(file);
}

QImage TStoryPlayer::Picture(const QString &path, bool *damaged)
{
    return FStoryFiles ? FStoryFiles->Picture(path, damaged) : LoadPicture(path, damaged);
}

void TStoryPlayer::SetStoryTime(bool on, std::shared_ptr<TStoryTimeFiles> files)
{
    FStoryTime = on;
    FWaits = on ? static_cast<TStoryWaits *>(FStoryTimeWaits.get()) : FWindowWaits.get();
    if (!on) {
        FStoryFiles.reset();
        FSoundPlayer->SetSilent(false);
        return;
    }
    // Story time that goes on keeps what its run found.
    if (files) {
        FStoryFiles = std::move(files);
    } else if (!FStoryFiles) {
        FStoryFiles = std::make_shared<TStoryTimeFiles>();
    }
    FSoundPlayer->SetSilent(true, [files = FStoryFiles](const QString &path, bool sample) {
        files->CheckSound(path, sample);
    });
}

void TStoryPlayer::ExecuteConsoleEntry(const QString &entry)
{
    if (entry.isEmpty()) {
        ClickAdvance();
        return;
    }
    if (entry.startsWith(QLatin1Char('.'))) {
        FDebugger->Word(entry);
        return;
    }
    TCmdData cmd;
    ParseCommand(entry, cmd);
    Log(QStringLiteral(">> ") + entry);
    // A typed command never changes the run state by its result.
    FCommands->Execute(cmd);
}

void TStoryPlayer::OpenScript(const QString &path)
{
    OpenLoaded(TScript::Load(path));
}

void TStoryPlayer::OpenLoaded(TScript::TPtr script)
{
    const QString path = script->Path();
    // The breakpoints belonged to the lines of the script that goes.
    EndWait();
    FDebugger->Forget();
    ResetAll();
    // Loading starts outside any text block and without a collected or open menu.
    FInTextBlock = false;
    FScene->CloseMenu();
    // The pages seen of the story that goes are kept before another one comes.
    try {
        FSaves->Store().SaveSeen();
    } catch (const EQivError &e) {
        Log(e.Message());
    }
    FSaves->Store().Clear();
    FReading.ClearHistory();
    FParser->OpenScript(std::move(script));
    FSaves->StoryOpened();
    LoadScriptFonts();
    FScriptEnded = false;
    Q_EMIT StoryOpened(path);
}

void TStoryPlayer::LoadScriptFonts()
{
    // Stories written on Windows may name the folder "Fonts".
    const QString folder = ResolveCase(FParser->FontsFolder());
    if (!folder.isEmpty()) {
        FScene->LoadFontFolder(folder);
    }
}

void TStoryPlayer::EndWait()
{
    if (FWaitMs != 0) {
        FWaitMs = 0;
        FWaitInterrupted = true;
    }
}

void TStoryPlayer::Restart()
{
    EndWait();
    FDebugger->EndPause();
    FParser->Restart();
    FInTextBlock = false;
    ResetStory();
    FScene->CloseMenu();
    FScriptEnded = false;
    SetRunState(rsRunning);
    // The reset unloaded the story's fonts; the story needs them again from its first line.
    LoadScriptFonts();
}

void TStoryPlayer::JumpTo(const QString &label)
{
    if (label.isEmpty()) {
        return;
    }
    GotoLabel(label);
    EndWait();
    SetRunState(rsRunning);
}

void TStoryPlayer::GoOnFromLabel(const QString &label)
{
    GotoLabel(label);
    EndWait();
}

void TStoryPlayer::JumpToLine(int line)
{
    if (line < 0 || line >= FParser->LineCount()) {
        throw EQivError(QStringLiteral("Line %1 is not a line of the script.").arg(line + 1));
    }
    FParser->SetCursor(line);
    EndWait();
    SetRunState(rsRunning);
}

void TStoryPlayer::ResetScene()
{
    SetRunState(rsRunning);
    TBackgroundCommands::SetBackground(*FContext, QStringLiteral("none"));
    // Music and the background sound belong to the scene; a playing effect and the volumes
    // do not.
    FSoundPlayer->PlayMusic(QString(), false, 0);
    FSoundPlayer->PlayBgSound(QString(), false, 0);
    FScene->Reset();
}

void TStoryPlayer::ResetStory()
{
    FResumeWait = false;
    FPendingState.reset();
    ResetScene();
    // The listeners hear of the layers, the local variables and the characters in this
    // order.
    FScene->ResetStoryLayers();
    FVars->ClearLocals();
    FScene->ResetStoryInfo();
}

void TStoryPlayer::ResetAll()
{
    ResetStory();
    FGlobals->CloseProduct();
    FVars->ClearAll();
}

void TStoryPlayer::PrefetchPictures()
{
    TBackgroundCommands::PrefetchPictures(*FParser, FInTextBlock);
}

void TStoryPlayer::SetDelay(uint32_t ms)
{
    FWaitMs = ms;
}

void TStoryPlayer::SetSoundWait(uint32_t ms, bool cut)
{
    FWaitMs = ms;
    FCutSound = cut;
}

TRunState TStoryPlayer::RunCommand(const TCmdData &cmd)
{
    return FCommands->Execute(cmd);
}

void TStoryPlayer::Invalidate()
{
    FComposer->Invalidate();
}

void TStoryPlayer::RepaintNow()
{
    FComposer->RepaintNow();
}

void TStoryPlayer::SuspendRepaint()
{
    FComposer->SuspendRepaint();
}

void TStoryPlayer::ResumeRepaint()
{
    FComposer->ResumeRepaint();
}

bool TStoryPlayer::RepaintSuspended() const
{
    return FComposer->RepaintSuspended();
}

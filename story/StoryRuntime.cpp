// The runtime's life: creation of the engine objects, loading and the three resets, story
// time, what is reported, and what the command handlers ask of the interpreter.
#include "StoryRuntime.h"

#include "FilenameUtils.h"
#include "PictureLoader.h"
#include "PlayerCommands.h"
#include "QivErrors.h"

// Builds the engine objects, wires their callbacks to the host, and carries the story through
// opening, restarting, jumping and resetting. OpenScript reads a script and hands it to
// OpenLoaded, which ends any wait, resets everything and only then gives the parser the new lines.
// The resets nest: ResetAll calls ResetStory, which calls ResetScene. Jumps and restarts end a
// wait by setting FWaitMs to 0 and set the cursor or run state for the next step. FHost falls back
// to FQuietHost, so it is called without a null check.
TStoryRuntime::TStoryRuntime(TClock *clock, std::unique_ptr<TAudioOutput> audio, THost *host)
    : FClock(clock)
    , FHost(host ? host : &FQuietHost)
{
    // The clock is not owned and must outlive the runtime; this check exists in debug builds only.
    Q_ASSERT(FClock);
    InstallFontSubstitutions();

    FParser = std::make_unique<TQivParser>();
    FParser->FOnLoaded = [this](TQivParser *doc) {
        // The counts are sized before the host hears of the load, so a host that reads them in
        // OnScriptLoaded finds one zero for each line.
        FCounters.LinesRun.assign(static_cast<size_t>(doc->LineCount()), 0);
        FHost->OnScriptLoaded(doc->Lines());
    };
    FParser->FOnStackChanged = [this](TQivParser *) { FHost->OnStackChanged(); };
    FParser->FOnCursorChanged
        = [this](TQivParser *doc) { FHost->OnCursorChanged(doc->CurrentLine()); };
    FVars = std::make_unique<TQivVariables>();
    FGlobals = std::make_unique<TGlobalsStore>(*FVars, [this](const QString &line) { Log(line); });
    FCommands = std::make_unique<TCommandManager>();
    // The handlers use FContext, which is made last: they read it only when a command runs, so no
    // command may run before the constructor ends.
    RegisterCommands();
    FSoundPlayer = std::make_unique<TSoundPlayer>(FClock, std::move(audio));
    FScene = std::make_unique<TStoryScene>(FClock,
        TStoryScene::TListener { [this](const QString &line) { Log(line); },
            [this] { FHost->Invalidate(); },
            [this](const QString &title) { FHost->OnTitleChanged(title); },
            [this](const QString &text) { FHost->OnChapterChanged(text); },
            [this](const QString &text) { FHost->OnSectionChanged(text); },
            [this] { FHost->OnCharactersChanged(); } });
    FStoryTimeWaits = std::make_unique<TStoryTimeWaits>(*FClock, [this] { FHost->CaughtUp(); });
    FWaits = FStoryTimeWaits.get();
    FContext = std::make_unique<TCommandContext>(
        TCommandContext { *this, *FParser, *FVars, *FScene, *FSoundPlayer, *FGlobals });
}

TStoryRuntime::~TStoryRuntime() = default;

void TStoryRuntime::Attach(TStoryPause *pause, TStoryWaits *windowWaits)
{
    FPause = pause;
    FWindowWaits = windowWaits;
    // Story time wins over the window, and its waits also serve when there is no window, so FWaits
    // is not null. SetStoryTime chooses the same way, which lets the two be called in either
    // order.
    FWaits = FStoryTime || !FWindowWaits ? static_cast<TStoryWaits *>(FStoryTimeWaits.get())
                                         : FWindowWaits;
}

void TStoryRuntime::Start()
{
    const QString soundError = FSoundPlayer->InitError();
    if (!soundError.isEmpty()) {
        Log(soundError);
        Log(FSoundPlayer->InitDetail());
    }
    ResetAll();
}

void TStoryRuntime::RegisterCommands()
{
    FCommands->SetDefaultHandler(
        [this](const TCmdData &cmd) { return UnrecognizedCommand(*FContext, cmd); });
    // The step calls the handlers the registry resolves, straight from their entries.
    std::vector<const TCommandEntry *> entries;
    // The registry gets a copy of the handler, but the line table gets the entry's address, so the
    // command table must stay in place as long as the runtime lives.
    for (const TCommandEntry &entry : CommandTable()) {
        const TPlayerHandler handler = entry.Handler;
        FCommands->RegisterHandler(QLatin1String(entry.Name),
            [this, handler](const TCmdData &cmd) { return handler(*FContext, cmd); });
        entries.push_back(&entry);
    }
    FLineTable = std::make_unique<TLineTable>(*FParser, *FCommands, std::move(entries));
}

void TStoryRuntime::SetVariablesListened(bool listened)
{
    if (listened) {
        FVars->FOnChange = [this](TQivVariables *) { VariablesTouched(); };
    } else {
        FVars->FOnChange = nullptr;
    }
}

void TStoryRuntime::VariablesTouched()
{
    // RunLines sets FVarsBatch for a pass: 300 changes in a row mark the flag 300 times and reach
    // the host as one call.
    if (FVarsBatch) {
        FVarsDirty = true;
    } else {
        FHost->OnVariablesChanged();
    }
}

void TStoryRuntime::FlushVariablesChanged()
{
    // Both flags are cleared before the host is called, so a change the host makes in answer is
    // told at once and not lost.
    FVarsBatch = false;
    if (FVarsDirty) {
        FVarsDirty = false;
        FHost->OnVariablesChanged();
    }
}

void TStoryRuntime::SetRunState(TRunState state)
{
    if (state == FRunState) {
        return;
    }
    // Stored before the host is told, so a host that asks for RunState gets the new one.
    FRunState = state;
    FHost->OnRunStateChanged(state);
}

void TStoryRuntime::Close()
{
    // Unlike EndWait, this leaves FWaitInterrupted alone, so a sound wait that cuts its effect
    // still stops it on closing.
    FWaitMs = 0;
    FClosing = true;
}

std::function<void(const TStoryReport &)> TStoryRuntime::SetReportListener(
    std::function<void(const TStoryReport &)> listener)
{
    // After the swap the parameter holds the old listener, which the caller can put back later.
    std::swap(FOnReport, listener);
    return listener;
}

void TStoryRuntime::Report(const TStoryReport &report)
{
    if (FOnReport) {
        FOnReport(report);
    }
}

void TStoryRuntime::Log(const QString &text)
{
    FHost->Log(text);
}

void TStoryRuntime::PictureLoaded(const QString &path, bool damaged)
{
    if (damaged) {
        Log(QStringLiteral("Damaged picture, shown as far as it could be read: \"%1\"").arg(path));
    }
}

void TStoryRuntime::MissingFile(const TResourceFile &file)
{
    const QString text
        = MissingFileText(QString(file.Tag), file.ReportPath() ? ResourcePathOf(file) : file.Name);
    Log(text);
    const QString hint = OtherExtensionsText(file);
    if (!hint.isEmpty()) {
        Log(hint);
    }
    Report(TStoryReport { TFindingKind::MissingFile, file.Kind, FCounters.LastLine, text });
    // When missing files are skipped this returns normally, and the handler goes on without the
    // file.
    if (!FSkipMissingFiles) {
        throw EQivError(text);
    }
}

QString TStoryRuntime::FindFile(const TResourceFile &file)
{
    return FStoryFiles ? FStoryFiles->Find(file) : LocateResource(file);
}

QImage TStoryRuntime::Picture(const QString &path, bool *damaged)
{
    return FStoryFiles ? FStoryFiles->Picture(path, damaged) : LoadPicture(path, damaged);
}

void TStoryRuntime::SetStoryTime(bool on, std::shared_ptr<TStoryTimeFiles> files)
{
    FStoryTime = on;
    FWaits = on || !FWindowWaits ? static_cast<TStoryWaits *>(FStoryTimeWaits.get()) : FWindowWaits;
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
    // The callback holds its own share of the record, so the record stays alive for the sound
    // player whatever happens to FStoryFiles.
    FSoundPlayer->SetSilent(true, [files = FStoryFiles](const QString &path, bool sample) {
        files->CheckSound(path, sample);
    });
}

void TStoryRuntime::OpenScript(const QString &path)
{
    OpenLoaded(TScript::Load(path));
}

void TStoryRuntime::OpenLoaded(TScript::TPtr script)
{
    // Copied now because script is moved into the parser before OnStoryOpened needs the path.
    const QString path = script->Path();
    // The breakpoints belonged to the lines of the script that goes.
    EndWait();
    if (FPause) {
        FPause->Forget();
    }
    ResetAll();
    // Loading starts outside any text block and without a collected or open menu.
    FInTextBlock = false;
    FScene->CloseMenu();
    FHost->StoryClosing();
    FParser->OpenScript(std::move(script));
    FHost->ScriptOpened();
    LoadScriptFonts();
    // While this is set StepCanRun is false, so a script opened after one that ran out would not
    // start.
    FScriptEnded = false;
    FHost->OnStoryOpened(path);
}

void TStoryRuntime::LinesReloaded()
{
    // Old counts belong to other lines, so all start at 0; LinesExecuted and LastLine go on.
    FCounters.LinesRun.assign(static_cast<size_t>(FParser->LineCount()), 0);
}

void TStoryRuntime::LoadScriptFonts()
{
    // Stories written on Windows may name the folder "Fonts".
    const QString folder = ResolveCase(FParser->FontsFolder());
    if (!folder.isEmpty()) {
        FScene->LoadFontFolder(folder);
    }
}

void TStoryRuntime::EndWait()
{
    if (FWaitMs != 0) {
        FWaitMs = 0;
        // WaitForSound reads this after the wait and then lets the effect play on, even with
        // FCutSound set.
        FWaitInterrupted = true;
    }
}

void TStoryRuntime::Restart()
{
    EndWait();
    if (FPause) {
        FPause->EndPause();
    }
    FParser->Restart();
    // ResetStory does not touch this flag; left set, the first lines would be read as narration.
    FInTextBlock = false;
    ResetStory();
    FScene->CloseMenu();
    FScriptEnded = false;
    SetRunState(rsRunning);
    // The reset unloaded the story's fonts; the story needs them again from its first line.
    LoadScriptFonts();
}

void TStoryRuntime::JumpTo(const QString &label)
{
    if (label.isEmpty()) {
        return;
    }
    // Looked up first: a missing label throws while the wait and the run state are still as they
    // were.
    GotoLabel(label);
    EndWait();
    SetRunState(rsRunning);
}

void TStoryRuntime::GoOnFromLabel(const QString &label)
{
    GotoLabel(label);
    EndWait();
}

void TStoryRuntime::JumpToLine(int line)
{
    if (line < 0 || line >= FParser->LineCount()) {
        throw EQivError(QStringLiteral("Line %1 is not a line of the script.").arg(line + 1));
    }
    FParser->SetCursor(line);
    EndWait();
    SetRunState(rsRunning);
}

void TStoryRuntime::GotoLabel(const QString &name)
{
    const int line = FParser->FindLabel(name);
    if (line < 0) {
        throw LabelNotFound(name);
    }
    FParser->SetCursor(line);
}

void TStoryRuntime::ResetScene()
{
    // When a command handler calls this, the state lasts only until the step stores the one the
    // handler returns.
    SetRunState(rsRunning);
    TBackgroundCommands::SetBackground(*FContext, QStringLiteral("none"));
    // Music and the background sound belong to the scene; a playing effect and the volumes
    // do not.
    FSoundPlayer->PlayMusic(QString(), false, 0);
    FSoundPlayer->PlayBgSound(QString(), false, 0);
    FScene->Reset();
}

void TStoryRuntime::ResetStory()
{
    FResumeWait = false;
    // A state still held for the end of the step would otherwise overwrite the story just reset.
    FPendingState.reset();
    ResetScene();
    // The listeners hear of the layers, the local variables and the characters in this
    // order.
    FScene->ResetStoryLayers();
    FVars->ClearLocals();
    FScene->ResetStoryInfo();
}

void TStoryRuntime::ResetAll()
{
    ResetStory();
    FGlobals->CloseProduct();
    FVars->ClearAll();
}

void TStoryRuntime::PrefetchPictures()
{
    // The same line is narration inside a text block and a character line outside it, so the
    // search must know where it starts.
    TBackgroundCommands::PrefetchPictures(*FParser, FInTextBlock);
}

void TStoryRuntime::SetDelay(uint32_t ms)
{
    // Only notes the length; the wait begins when the handler has returned rsWaitDelay to the
    // step.
    FWaitMs = ms;
}

void TStoryRuntime::SetSoundWait(uint32_t ms, bool cut)
{
    // Here ms is a limit: with 500 and an effect of 800 ms the wait ends at 500, and cut then
    // stops the effect.
    FWaitMs = ms;
    FCutSound = cut;
}

TRunState TStoryRuntime::RunCommand(const TCmdData &cmd)
{
    // The resulting state goes back to the caller; FRunState is not set here.
    return FCommands->Execute(cmd);
}

void TStoryRuntime::Invalidate()
{
    FHost->Invalidate();
}

void TStoryRuntime::RepaintNow()
{
    FHost->RepaintNow();
}

void TStoryRuntime::SuspendRepaint()
{
    // The host's default keeps a flag, not a count: one ResumeRepaint undoes two suspensions.
    FHost->SuspendRepaint();
}

void TStoryRuntime::ResumeRepaint()
{
    FHost->ResumeRepaint();
}

bool TStoryRuntime::RepaintSuspended() const
{
    return FHost->RepaintSuspended();
}

// The player's life: the runtime and what shows it, the main loop's pass, closing, the
// console log and queued failures, the console entry, and the runtime's host: its
// notifications become the window's signals.
#include "StoryPlayer.h"

#include <QCoreApplication>
#include <QMetaMethod>

#include "QivErrors.h"

TStoryPlayer::TStoryPlayer(TClock *clock, std::unique_ptr<TAudioOutput> audio, QObject *parent)
    : QObject(parent)
    , FClock(clock)
{
    Q_ASSERT(FClock);
    FErrorBox = [this](const QString &, const QString &message) {
        Log(QStringLiteral("Error: ") + message);
    };
    FRuntime = std::make_unique<TStoryRuntime>(
        FClock, std::move(audio), static_cast<TStoryRuntime::THost *>(this));
    FDebugger = std::make_unique<TStoryDebugger>(FRuntime->Document(),
        TStoryDebugger::TListener { [this](const QString &line) { Log(line); },
            [this] { Q_EMIT BreakpointsChanged(); },
            [this](int line) { Q_EMIT PauseChanged(line); },
            [this](const QStringList &lines) {
                FRuntime->LinesReloaded();
                Q_EMIT ScriptLoaded(lines);
            } });
    FComposer = std::make_unique<TFrameComposer>(FClock, FRuntime->Scene(),
        [this](bool now, const QRect &area) { Q_EMIT FrameChanged(now, area); });
    FWindowWaits
        = std::make_unique<TEventLoopWaits>(*FClock, static_cast<TEventLoopWaits::THost &>(*this));
    FRuntime->Attach(FDebugger.get(), FWindowWaits.get());
    // The failures the automatic reader meets on the way are shown as playing shows them.
    FRuntime->SetReportListener([this](const TStoryReport &report) {
        if (report.Kind == TFindingKind::Error) {
            ReportError(report.Text);
        }
    });
    FSaves = std::make_unique<TStorySaves>(*this);
    FSaves->Store().FOnLog = [this](const QString &line) { Log(line); };
}

TStoryPlayer::~TStoryPlayer() = default;

void TStoryPlayer::Start()
{
    // Typing measures from now: the first page is typed like every other.
    FComposer->StartClock();
    FRuntime->Start();
}

// Variables change with nearly every command of a busy loop: their notification is only
// wired up while someone listens.
void TStoryPlayer::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&TStoryPlayer::VariablesChanged)) {
        FRuntime->SetVariablesListened(true);
    }
}

void TStoryPlayer::disconnectNotify(const QMetaMethod &signal)
{
    if (FRuntime && signal == QMetaMethod::fromSignal(&TStoryPlayer::VariablesChanged)
        && !isSignalConnected(signal)) {
        FRuntime->SetVariablesListened(false);
    }
}

int TStoryPlayer::Run()
{
    while (!Closing()) {
        RunPass();
        if (!Closing()) {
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
    if (due > 0 && !Closing()) {
        Guarded([&] { FComposer->UpdateFrame(); });
    }
}

void TStoryPlayer::RunPass()
{
    try {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        ReportMarkupError();
        if (!Closing()) {
            FRuntime->Sound().UpdateFades();
            FRuntime->Step();
        }
        if (!Closing()) {
            AdvanceByMode();
        }
        if (!Closing()) {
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
    TGlobalsStore &globals = FRuntime->Globals();
    if (globals.HasProduct()) {
        Guarded([&] { globals.Save(); });
        ShowQueuedErrors();
    }
    try {
        FSaves->Store().SaveSeen();
    } catch (const EQivError &e) {
        Log(e.Message());
    }
    FRuntime->Close();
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
    const QString error = FRuntime->Scene().TextBox().FScroller.TakeMarkupError();
    if (!error.isEmpty()) {
        ReportError(error);
    }
}

void TStoryPlayer::ShowQueuedErrors()
{
    // A modal box runs its own event loop, which may queue further failures.
    while (!FPendingErrors.isEmpty()) {
        const QString message = FPendingErrors.takeFirst();
        const QString title = FRuntime->Scene().Title();
        if (message.size() <= MaxErrorChars) {
            FErrorBox(title, message);
            continue;
        }
        const qsizetype cut
            = message.at(MaxErrorChars - 1).isHighSurrogate() ? MaxErrorChars - 1 : MaxErrorChars;
        // A box lays its whole text out again and again: a text a script made huge would
        // keep the window from answering for minutes. The console keeps it whole, once.
        Log(QStringLiteral("Error, in full: ") + message);
        FErrorBox(title, message.left(cut) + QChar(0x2026));
    }
}

void TStoryPlayer::Log(const QString &text)
{
    Q_EMIT LogLine(text);
}

void TStoryPlayer::ExecuteConsoleEntry(const QString &entry)
{
    if (entry.isEmpty()) {
        FRuntime->ClickAdvance();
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
    FRuntime->Commands().Execute(cmd);
}

void TStoryPlayer::StoryClosing()
{
    // The pages seen of the story that goes are kept before another one comes.
    try {
        FSaves->Store().SaveSeen();
    } catch (const EQivError &e) {
        Log(e.Message());
    }
    FSaves->Store().Clear();
    FReading.ClearHistory();
}

void TStoryPlayer::ScriptOpened()
{
    FSaves->StoryOpened();
}

void TStoryPlayer::PageShown(const QString &name, const QString &page)
{
    TSaveStore &store = FSaves->Store();
    const uint64_t key = TSaveStore::PageKey(page);
    const bool seen = store.Seen(key);
    store.MarkSeen(key);
    FReading.PageShown(name, page, seen, FClock->Ticks());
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

void TStoryPlayer::CaughtUp()
{
    FComposer->UpdateFrame();
}

TFramePacing TStoryPlayer::Pacing() const
{
    return FComposer->Pacing();
}

void TStoryPlayer::SetPacing(const TFramePacing &pacing)
{
    FComposer->SetPacing(pacing);
}

void TStoryPlayer::OnStoryOpened(const QString &path)
{
    Q_EMIT StoryOpened(path);
}

void TStoryPlayer::OnScriptLoaded(const QStringList &lines)
{
    Q_EMIT ScriptLoaded(lines);
}

void TStoryPlayer::OnStackChanged()
{
    Q_EMIT StackChanged();
}

void TStoryPlayer::OnCursorChanged(int line)
{
    Q_EMIT CursorChanged(line);
}

void TStoryPlayer::OnVariablesChanged()
{
    Q_EMIT VariablesChanged();
}

void TStoryPlayer::OnCharactersChanged()
{
    Q_EMIT CharactersChanged();
}

void TStoryPlayer::OnTitleChanged(const QString &title)
{
    Q_EMIT TitleChanged(title);
}

void TStoryPlayer::OnChapterChanged(const QString &text)
{
    Q_EMIT ChapterChanged(text);
}

void TStoryPlayer::OnSectionChanged(const QString &text)
{
    Q_EMIT SectionChanged(text);
}

void TStoryPlayer::OnRunStateChanged(TRunState state)
{
    Q_EMIT RunStateChanged(state);
}

void TStoryPlayer::OnCloseRequested()
{
    if (!FFollowingPath) {
        Q_EMIT CloseRequested();
    }
}

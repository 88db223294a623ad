// The interpreter: the step that executes script lines, character lines and their poses,
// the waits, jumps, and the clicks and choices that end a wait.
#include <QFileInfo>

#include "FilenameUtils.h"
#include "PlayerCommands.h"
#include "QivErrors.h"
#include "StoryLines.h"
#include "StoryRuntime.h"

void TStoryRuntime::Step()
{
    RunLines();
    if (FPendingState && !FClosing) {
        const TStoryState state = std::move(*FPendingState);
        FPendingState.reset();
        ApplyState(state);
    }
}

void TStoryRuntime::RunLines()
{
    if (!StepCanRun()) {
        return;
    }
    if (FResumeWait) {
        ResumeWait();
        if (!StepCanRun() || FPendingState) {
            return;
        }
    }
    TQivParser &doc = *FParser;
    doc.BeginUpdate();
    FVarsBatch = true;

    // The batches close however the pass ends, a failure included: the debugger hears of
    // the cursor and of the variables once per pass.
    struct UpdateGuard
    {
        TStoryRuntime &Runtime;

        ~UpdateGuard()
        {
            Runtime.FParser->EndUpdate();
            Runtime.FlushVariablesChanged();
        }
    } guard { *this };

    int executed = 0;
    const uint32_t passStart = FClock->Ticks();
    // Set when the story waits for a click, a menu or a button.
    bool waits = false;
    while (!waits && doc.CurrentLine() < doc.LineCount()) {
        if (executed++ >= MaxLinesPerPass) {
            return;
        }
        // The clock is read now and then only: most lines take well under a microsecond.
        if ((executed & 255) == 0
            && (FClock->Ticks() - passStart >= MaxPassMs || (FPassInterrupt && FPassInterrupt()))) {
            return;
        }
        // Without breakpoints or a step under way, a line costs no lookup. Both may come
        // while a wait in this pass lets the window work.
        if (FPause && FPause->Watching() && FPause->PauseBefore(doc.CurrentLine(), FInTextBlock)) {
            return;
        }
        const int current = doc.CurrentLine();
        FCounters.LastLine = current;
        ++FCounters.LinesExecuted;
        // Sized with every load and reload; a script set without either is not counted.
        if (static_cast<size_t>(current) < FCounters.LinesRun.size()) {
            ++FCounters.LinesRun[static_cast<size_t>(current)];
        }
        switch (FLineTable->Kind(current, FInTextBlock)) {
        case TLineKind::Skip:
            doc.NextLine();
            break;
        case TLineKind::Command: {
            // Safe to hold while it runs, though the command may reload the script: the
            // table changes only when asked for a line.
            const TPreparedCommand &command = FLineTable->Command(current);
            doc.NextLine();
            SetRunState(command.Run(*FContext));
            if (FRunState == rsRunning) {
                break;
            }
            if (FRunState == rsWaitDelay || FRunState == rsWaitSound) {
                const int waitState = FRunState;
                if (waitState == rsWaitDelay) {
                    WaitDelay();
                } else {
                    WaitForSound();
                }
                if (FClosing || FPendingState) {
                    return;
                }
                if (FRunState == waitState) {
                    SetRunState(rsRunning);
                }
                break;
            }
            if (FRunState == rsQuit) {
                FHost->OnCloseRequested();
                return;
            }
            waits = true;
            break;
        }
        case TLineKind::BlockOpen:
            FInTextBlock = true;
            FScene->TextBox().ClearName();
            FScene->TextBox().FScroller.SetFont(FScene->TextFont());
            doc.NextLine();
            break;
        case TLineKind::BlockClose:
            // The cursor leaves a faulty line before the failure is reported, so the
            // report is not repeated on every pass.
            doc.NextLine();
            if (!FInTextBlock) {
                throw EQivError(QStringLiteral("Invalid text block close!"));
            }
            FInTextBlock = false;
            break;
        case TLineKind::Narration: {
            // Text lines are copies: what they show is told to listeners, which may load
            // another script while the line is in use.
            const QString line = doc.Lines().at(current);
            FScene->TextBox().SetText(line);
            PageShown(line);
            doc.NextLine();
            SetRunState(rsWaitClick);
            waits = true;
            break;
        }
        case TLineKind::Character: {
            const QString line = doc.Lines().at(current);
            waits = !CharacterLine(line);
            break;
        }
        }
    }
    if (doc.CurrentLine() > doc.LineCount()) {
        FScriptEnded = true;
    }
    // A click kept while the story was paused ends the first wait for a click; any other
    // wait lets it go.
    if (FRunState != rsRunning && FPause && FPause->TakeKeptClick()) {
        if (FRunState == rsWaitClick) {
            ClickAdvance();
        }
    }
}

// «Name(pose, ignored): text», «Name.», «Name:-»; see the step.
bool TStoryRuntime::CharacterLine(const QString &line)
{
    TQivParser &doc = *FParser;
    TTextBox &textBox = FScene->TextBox();
    textBox.FScroller.SetFont(FScene->CharFont());
    TCharacterLine parts;
    try {
        parts = SplitCharacterLine(line);
    } catch (const EQivError &) {
        doc.NextLine();
        throw;
    }
    if (parts.Form == TCharacterLine::NoSpeaker) {
        doc.NextLine();
        return true;
    }

    textBox.SetName(parts.Name);
    const TCharRef character = FScene->Characters().Find(parts.Name);
    const TCharPose *found = character ? TCharManager::FindPose(*character, parts.Pose) : nullptr;
    if (!character) {
        FScene->HideCharacter();
    } else if (!found) {
        FScene->HideCharacter();
        const QString text = QStringLiteral("Character pose not found - ") + parts.Name
            + QLatin1Char(':') + parts.Pose + QLatin1Char('.');
        Log(text);
        Report(TStoryReport { TFindingKind::MissingPose, std::nullopt, FCounters.LastLine, text });
    } else {
        try {
            ShowPose(character, *found);
        } catch (const EQivError &) {
            doc.NextLine();
            throw;
        }
    }

    switch (parts.Form) {
    case TCharacterLine::Block:
        FInTextBlock = true;
        [[fallthrough]];
    case TCharacterLine::NoSpeaker:
    case TCharacterLine::Show:
        doc.NextLine();
        return true;
    case TCharacterLine::Speech:
        break;
    }
    textBox.SetText(line.mid(parts.TextStart));
    PageShown(line.mid(parts.TextStart));
    doc.NextLine();
    SetRunState(rsWaitClick);
    return false;
}

void TStoryRuntime::ShowPose(const TCharRef &character, const TCharPose &pose)
{
    if (LeavesFolder(FParser->ScriptFolder(), FParser->ImagesFolder(), pose.FileName)) {
        throw EQivError(OutsideFolderText(pose.FileName));
    }
    const QString path = ResourcePath(FParser->ImagesFolder(), pose.FileName);
    // Decoded into a temporary: a picture that fails leaves the shown one in place.
    bool damaged = false;
    QImage picture = Picture(path, &damaged);
    PictureLoaded(path, damaged);
    const bool bitmap
        = QFileInfo(path).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0;
    FScene->ShowPose(character, std::move(picture), bitmap ? pose.TransparentColor : clNone, path);
}

void TStoryRuntime::WaitDelay()
{
    WaitWhile(nullptr, UINT32_MAX);
}

// Ends with the effect or with the limit, whichever comes first.
void TStoryRuntime::WaitForSound()
{
    // The effect's end is looked for every 10 ms.
    WaitWhile([this] { return FSoundPlayer->IsEffectPlaying(); }, 10);
    if (FCutSound && !FWaitInterrupted) {
        FSoundPlayer->StopEffect();
    }
}

// The wait is handed to whoever keeps the story's time: the window, or story time.
// Closing and the debugger's jumps set FWaitMs to 0 and so end it.
void TStoryRuntime::WaitWhile(const std::function<bool()> &goOn, uint32_t pollMs)
{
    // What changed before the wait is shown while it lasts, and what a typed command
    // changes during it is shown at once; the pass batches again after it.
    const bool batch = FVarsBatch;
    FlushVariablesChanged();

    struct BatchAgain
    {
        bool &Flag;
        bool Value;

        ~BatchAgain() { Flag = Value; }
    } again { FVarsBatch, batch };

    FWaitInterrupted = false;
    ++FCounters.WaitsBegun;
    ++FWaitDepth;

    struct Depth
    {
        int &Count;

        ~Depth() { --Count; }
    } depth { FWaitDepth };

    FWaits->Wait(TStoryWait { FWaitMs, goOn, pollMs });
}

void TStoryRuntime::ClickAdvance()
{
    TTextBox &textBox = FScene->TextBox();
    if (textBox.IsTyping()) {
        textBox.FinishTyping();
    } else if (!KeepClick()) {
        SetRunState(rsRunning);
    }
}

void TStoryRuntime::ConfirmMenuSelection()
{
    const int index = FScene->MenuBox().FSelected;
    const QList<TItemPair> &items = FScene->MenuItems();
    if (index < 0 || index >= items.size()) {
        return;
    }
    const QString target = items.at(index).Target;
    // The label is looked up first: when it is missing, the menu stays open for another
    // choice instead of leaving the story stuck without one.
    if (FParser->FindLabel(target) < 0) {
        throw LabelNotFound(target);
    }
    CloseMenu();
    GotoLabel(target);
    SetRunState(rsRunning);
}

QList<TScreenButton *> TStoryRuntime::ChoiceButtons() const
{
    QList<TScreenButton *> buttons;
    const TScreenObjectMgr &objects = FScene->ScreenObjects();
    for (int i = 0; i < objects.Count(); ++i) {
        auto *button = dynamic_cast<TScreenButton *>(objects.Item(i));
        if (button && button->Visible() && !button->FTargetLabel.isEmpty()) {
            buttons.append(button);
        }
    }
    return buttons;
}

int TStoryRuntime::ChoiceCount() const
{
    if (FRunState == rsWaitMenu) {
        return static_cast<int>(FScene->MenuItems().size());
    }
    if (FRunState == rsWaitButton) {
        return static_cast<int>(ChoiceButtons().size());
    }
    return 0;
}

void TStoryRuntime::Choose(int index)
{
    if (FRunState == rsWaitMenu) {
        FScene->MenuBox().SetSelected(index);
        ConfirmMenuSelection();
    } else if (FRunState == rsWaitButton) {
        const QList<TScreenButton *> buttons = ChoiceButtons();
        if (index >= 0 && index < buttons.size()) {
            ButtonClicked(buttons.at(index));
        }
    }
}

void TStoryRuntime::ButtonClicked(TScreenButton *button)
{
    if ((FRunState != rsWaitClick && FRunState != rsWaitButton) || button->FTargetLabel.isEmpty()) {
        return;
    }
    SetRunState(rsRunning);
    GotoLabel(button->FTargetLabel);
}

void TStoryRuntime::CloseMenu()
{
    FScene->CloseMenu();
    RepaintNow();
}

void TStoryRuntime::PageShown(const QString &text)
{
    const TTextBox &box = FScene->TextBox();
    FHost->PageShown(box.NameShown() ? box.Name() : QString(), text.trimmed());
}

// The interpreter: the step that executes script lines, character lines and their poses,
// the waits, jumps, and the clicks, keys and pointer events that end a wait.
#include <QCoreApplication>
#include <QFileInfo>

#include "FilenameUtils.h"
#include "PlayerCommands.h"
#include "QivErrors.h"
#include "StoryPlayer.h"

void TStoryPlayer::Step()
{
    if (FScriptEnded || FRunState != rsRunning) {
        return;
    }
    TQivParser &doc = *FParser;
    doc.BeginUpdate();
    FVarsBatch = true;

    // The batches close however the pass ends, a failure included: the debugger hears of
    // the cursor and of the variables once per pass.
    struct UpdateGuard
    {
        TStoryPlayer &Player;

        ~UpdateGuard()
        {
            Player.FParser->EndUpdate();
            Player.FlushVariablesChanged();
        }
    } guard { *this };

    int executed = 0;
    while (doc.CurrentLine() < doc.LineCount()) {
        if (executed++ >= MaxLinesPerPass) {
            return;
        }
        // A copy: a command may load another script while this line is in use.
        const QString line = doc.Lines().at(doc.CurrentLine());
        if (line.isEmpty() || line.startsWith(QLatin1String("//"))
            || line.front() == QLatin1Char('#')) {
            doc.NextLine();
        } else if (line.front() == QLatin1Char('@')) {
            // A copy, as the handler may load another script.
            const TCmdData cmd = doc.Command(doc.CurrentLine());
            doc.NextLine();
            SetRunState(FCommands->Execute(cmd));
            if (FRunState == rsRunning) {
                continue;
            }
            if (FRunState == rsWaitDelay || FRunState == rsWaitSound) {
                const int waitState = FRunState;
                if (waitState == rsWaitDelay) {
                    WaitDelay();
                } else {
                    WaitForSound();
                }
                if (FClosing) {
                    return;
                }
                if (FRunState == waitState) {
                    SetRunState(rsRunning);
                }
                continue;
            }
            if (FRunState == rsQuit) {
                Q_EMIT CloseRequested();
                return;
            }
            break;
        } else if (line == QLatin1String(":-")) {
            FInTextBlock = true;
            FTextBox->ClearName();
            FTextBox->FScroller.SetFont(FTextFont);
            doc.NextLine();
        } else if (line == QLatin1String("-:")) {
            // The cursor leaves a faulty line before the failure is reported, so the
            // report is not repeated on every pass.
            doc.NextLine();
            if (!FInTextBlock) {
                throw EQivError(QStringLiteral("Invalid text block close!"));
            }
            FInTextBlock = false;
        } else if (FInTextBlock) {
            FTextBox->SetText(line);
            doc.NextLine();
            SetRunState(rsWaitClick);
            break;
        } else if (!CharacterLine(line)) {
            break;
        }
    }
    if (doc.CurrentLine() > doc.LineCount()) {
        FScriptEnded = true;
    }
}

// «Name(pose, ignored): text», «Name.», «Name:-»; see the step.
bool TStoryPlayer::CharacterLine(const QString &line)
{
    TQivParser &doc = *FParser;
    FTextBox->FScroller.SetFont(FCharFont);
    auto fail = [&doc](const char *message) {
        doc.NextLine();
        throw EQivError(QLatin1String(message));
    };
    const qsizetype end = line.size();
    qsizetype p = ScanTo(line, 0, u"(:.");
    if (p == end) {
        doc.NextLine();
        return true;
    }
    qsizetype nameEnd = p;
    while (nameEnd > 0 && line.at(nameEnd - 1) == QLatin1Char(' ')) {
        --nameEnd;
    }
    const QString name = CopyRange(line, 0, nameEnd);

    QString pose;
    if (line.at(p) == QLatin1Char('(')) {
        const qsizetype q = ScanTo(line, p + 1, u",)");
        if (q == end) {
            fail("Invalid unclosed character state.");
        }
        qsizetype poseEnd = q;
        while (poseEnd > p + 1 && line.at(poseEnd - 1) == QLatin1Char(' ')) {
            --poseEnd;
        }
        pose = CopyRange(line, p + 1, poseEnd);
        const qsizetype r = ScanTo(line, q, u")");
        if (r == end) {
            fail("Invalid unclosed character state.");
        }
        p = ScanTo(line, r + 1, u":.");
        if (p == end) {
            fail("Invalid character line - no line data.");
        }
    }

    FTextBox->SetName(name);
    const TCharRef character = FCharManager->Find(name);
    const TCharPose *found = character ? TCharManager::FindPose(*character, pose) : nullptr;
    if (!character) {
        HideCharacter();
    } else if (!found) {
        HideCharacter();
        Log(QStringLiteral("Character pose not found - ") + name + QLatin1Char(':') + pose
            + QLatin1Char('.'));
    } else {
        try {
            ShowPose(character, *found);
        } catch (const EQivError &) {
            doc.NextLine();
            throw;
        }
    }

    if (line.at(p) == QLatin1Char('.')) {
        doc.NextLine();
        return true;
    }
    if (p + 1 < end && line.at(p + 1) == QLatin1Char('-')) {
        FInTextBlock = true;
        doc.NextLine();
        return true;
    }
    FTextBox->SetText(line.mid(p + 1));
    doc.NextLine();
    SetRunState(rsWaitClick);
    return false;
}

void TStoryPlayer::ShowPose(const TCharRef &character, const TCharPose &pose)
{
    const QString path = ResourcePath(FParser->ImagesFolder(), pose.FileName);
    // Decoded into a temporary: a picture that fails leaves the shown one in place.
    bool damaged = false;
    QImage picture = LoadPicture(path, &damaged);
    PictureLoaded(path, damaged);
    FCurrentChar = character;
    const bool bitmap
        = QFileInfo(path).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0;
    FPoseTransparentColor = bitmap ? pose.TransparentColor : clNone;
    // A bitmap's key colour is made transparent once here, not on every frame.
    FPosePicture = FPoseTransparentColor == clNone ? std::move(picture)
                                                   : KeyedCopy(picture, FPoseTransparentColor);
    Invalidate();
}

void TStoryPlayer::HideCharacter()
{
    if (!FCurrentChar && FPosePicture.isNull()) {
        return;
    }
    FCurrentChar.reset();
    FPosePicture = QImage();
    FPoseTransparentColor = clNone;
    Invalidate();
}

void TStoryPlayer::WaitDelay()
{
    WaitWhile([] { return true; });
}

// Ends with the effect or with the limit, whichever comes first.
void TStoryPlayer::WaitForSound()
{
    WaitWhile([this] { return FSoundPlayer->IsEffectPlaying(); });
    if (FCutSound) {
        FSoundPlayer->StopEffect();
    }
}

// Counts FWaitMs down while the frame keeps animating, the music fades go on and the
// window stays responsive; closing sets FWaitMs to 0 and so ends the wait.
void TStoryPlayer::WaitWhile(const std::function<bool()> &goOn)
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

    uint32_t start = FClock->Ticks();
    while (FWaitMs != 0 && goOn()) {
        // A cross-fade begun just before the wait would otherwise hold the new music at
        // volume 1 until the wait ends.
        FSoundPlayer->UpdateFades();
        UpdateFrame();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        ReportMarkupError();
        FClock->Sleep(10);
        const uint32_t now = FClock->Ticks();
        const uint32_t elapsed = now - start;
        if (elapsed < FWaitMs) {
            FWaitMs -= elapsed;
            start = now;
        } else {
            FWaitMs = 0;
        }
    }
}

void TStoryPlayer::GotoLabel(const QString &name)
{
    const int line = FParser->FindLabel(name);
    if (line < 0) {
        throw LabelNotFound(name);
    }
    FParser->SetCursor(line);
}

void TStoryPlayer::ClickAdvance()
{
    if (FTextBox->IsTyping()) {
        FTextBox->FinishTyping();
    } else {
        SetRunState(rsRunning);
    }
}

void TStoryPlayer::KeyPressed(int key)
{
    if (key == 13 || key == 32) {
        if (FRunState == rsWaitClick) {
            ClickAdvance();
        } else if (FRunState == rsWaitMenu) {
            ConfirmMenuSelection();
        }
    } else if (key == 38 && FRunState == rsWaitMenu) {
        FMenuBox->SelectPrevious();
    } else if (key == 40 && FRunState == rsWaitMenu) {
        FMenuBox->SelectNext();
    }
}

void TStoryPlayer::ConfirmMenuSelection()
{
    const int index = FMenuBox->FSelected;
    if (index < 0 || index >= FMenuItems.size()) {
        return;
    }
    const QString target = FMenuItems.at(index).Target;
    // The label is looked up first: when it is missing, the menu stays open for another
    // choice instead of leaving the story stuck without one.
    if (FParser->FindLabel(target) < 0) {
        throw LabelNotFound(target);
    }
    CloseMenu();
    GotoLabel(target);
    SetRunState(rsRunning);
}

void TStoryPlayer::MouseDown(QPoint point)
{
    if (FRunState == rsWaitClick || FRunState == rsWaitButton) {
        // A press inside the visible text window is a plain click, never a button's.
        const bool inTextWindow = FTextBox->Visible() && FTextBox->HitTest(point);
        if (!inTextWindow && FScreenObjects->MouseDown(point)) {
            return;
        }
    }
    ViewportClicked(point);
}

void TStoryPlayer::MouseMove(QPoint point)
{
    if (FRunState == rsWaitMenu) {
        const int index = FMenuBox->HitTest(point);
        if (index >= 0) {
            FMenuBox->SetSelected(index);
        }
    } else if (FRunState == rsWaitClick || FRunState == rsWaitButton) {
        FScreenObjects->MouseMove(point);
    }
}

void TStoryPlayer::MouseUp(QPoint point)
{
    if (FRunState == rsWaitClick || FRunState == rsWaitButton) {
        FScreenObjects->MouseUp(point);
    }
}

void TStoryPlayer::ViewportClicked(QPoint point)
{
    if (FRunState == rsWaitClick) {
        ClickAdvance();
    } else if (FRunState == rsWaitMenu) {
        const int index = FMenuBox->HitTest(point);
        if (index >= 0 && index == FMenuBox->FSelected) {
            ConfirmMenuSelection();
        }
    }
}

void TStoryPlayer::ButtonClick(TScreenButton *button)
{
    if ((FRunState != rsWaitClick && FRunState != rsWaitButton) || button->FTargetLabel.isEmpty()) {
        return;
    }
    SetRunState(rsRunning);
    GotoLabel(button->FTargetLabel);
}

void TStoryPlayer::OpenMenu()
{
    FMenuBox->Clear();
    for (const TItemPair &item : FMenuItems) {
        FMenuBox->AddItem(item.Caption);
    }
    FMenuBox->SetVisible(true);
}

void TStoryPlayer::CloseMenu()
{
    FMenuBox->SetVisible(false);
    FMenuItems.clear();
    RepaintNow();
}

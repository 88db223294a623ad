// The interpreter: the command table, the step that executes script lines, the waits,
// jumps, clicks and keys that end a wait, and the story resets.
#include <QCoreApplication>
#include <QFileInfo>

#include "FilenameUtils.h"
#include "QivErrors.h"
#include "QivParser_Form_Main.h"
#include "TypeUtils.h"

// Script lines are run in passes: Step reads lines at the parser's cursor and hands those starting
// with "@" to the handlers registered here. Each handler returns the next run state, and FRunState
// decides whether the pass goes on, waits inside it, or ends until a click, key, menu choice or
// button sets rsRunning again. The cursor moves past a command before its handler runs, so a jump
// simply overwrites it. Failures are thrown as EQivError with the cursor already past the faulty
// line.
void TForm_Main::RegisterCommands()
{
    using Handler = int (TForm_Main::*)(const TCmdData &);

    struct Entry
    {
        const char *Name;
        Handler Method;
    };

    // The order is the command table's; a name shared by two spellings is registered twice.
    static const Entry table[] = {
        { "reset", &TForm_Main::CmdReset },
        { "exit", &TForm_Main::CmdExit },
        { "wait", &TForm_Main::CmdWait },
        { "waitclk", &TForm_Main::CmdWaitClk },
        { "repaint", &TForm_Main::CmdRepaint },
        { "bg", &TForm_Main::CmdBg },
        { "bgpic", &TForm_Main::CmdBgPic },
        { "bgcolor", &TForm_Main::CmdBgColor },
        { "bgfit", &TForm_Main::CmdBgFit },
        { "bgfree", &TForm_Main::CmdBgFree },
        { "bgpos", &TForm_Main::CmdBgPos },
        { "bgzoom", &TForm_Main::CmdBgZoom },
        { "bgtint", &TForm_Main::CmdBgTint },
        { "showtw", &TForm_Main::CmdShowTw },
        { "hidetw", &TForm_Main::CmdHideTw },
        { "twcolor", &TForm_Main::CmdTwColor },
        { "settwcolor", &TForm_Main::CmdTwColor },
        { "twalpha", &TForm_Main::CmdTwAlpha },
        { "settwalpha", &TForm_Main::CmdTwAlpha },
        { "twpos", &TForm_Main::CmdTwPos },
        { "settwpos", &TForm_Main::CmdTwPos },
        { "twmargin", &TForm_Main::CmdTwMargin },
        { "twpic", &TForm_Main::CmdTwPic },
        { "cursor", &TForm_Main::CmdCursor },
        { "setcursor", &TForm_Main::CmdCursor },
        { "resetchars", &TForm_Main::CmdResetChars },
        { "char", &TForm_Main::CmdChar },
        { "pose", &TForm_Main::CmdPose },
        { "hidechars", &TForm_Main::CmdHideChars },
        { "set", &TForm_Main::CmdSet },
        { "clear", &TForm_Main::CmdClear },
        { "inc", &TForm_Main::CmdInc },
        { "dec", &TForm_Main::CmdDec },
        { "define", &TForm_Main::CmdDefine },
        { "undef", &TForm_Main::CmdUndef },
        { "ifdef", &TForm_Main::CmdIfdef },
        { "ifndef", &TForm_Main::CmdIfndef },
        { "if", &TForm_Main::CmdIf },
        { "goto", &TForm_Main::CmdGoto },
        { "gotoif", &TForm_Main::CmdGotoIf },
        { "call", &TForm_Main::CmdCall },
        { "return", &TForm_Main::CmdReturn },
        { "item", &TForm_Main::CmdItem },
        { "menu", &TForm_Main::CmdMenu },
        { "drop", &TForm_Main::CmdDrop },
        { "img", &TForm_Main::CmdImg },
        { "button", &TForm_Main::CmdButton },
        { "choose", &TForm_Main::CmdChoose },
        { "product", &TForm_Main::CmdProduct },
        { "clearglobals", &TForm_Main::CmdClearGlobals },
        { "clearlocals", &TForm_Main::CmdClearLocals },
        { "saveglobals", &TForm_Main::CmdSaveGlobals },
        { "loadglobals", &TForm_Main::CmdLoadGlobals },
    };
    // Names missing from the table end up in UnknownCommand.
    FCommands->SetDefaultHandler([this](const TCmdData &cmd) { return UnknownCommand(cmd); });
    for (const Entry &entry : table) {
        // Copied out of the entry so that each lambda holds its own method pointer.
        const Handler method = entry.Method;
        FCommands->RegisterHandler(QLatin1String(entry.Name),
            [this, method](const TCmdData &cmd) { return (this->*method)(cmd); });
    }
}

// An unknown command is logged with its parameters and the story goes on; it is not a failure.
int TForm_Main::UnknownCommand(const TCmdData &cmd)
{
    Log(QStringLiteral("Unrecognized command: ") + cmd.Name + QLatin1Char(' ')
        + cmd.Params.join(QStringLiteral(", ")));
    return rsRunning;
}

// Runs lines until one has to wait, the script runs out or the pass reaches its limit. Does
// nothing while a click, menu or button is awaited, so it can be called again and again.
void TForm_Main::Step()
{
    if (FScriptEnded || FRunState != rsRunning) {
        return;
    }
    TQivParser &doc = *FParser;
    doc.BeginUpdate();

    // The batch closes however the pass ends, a failure included.
    struct UpdateGuard
    {
        TQivParser &Doc;

        ~UpdateGuard() { Doc.EndUpdate(); }
    } guard { doc };

    int executed = 0;
    while (doc.FCurrentLine < doc.LineCount()) {
        // Keeps a script that loops without waiting from holding the window for good. The state
        // stays rsRunning, so the next call goes on at the same cursor.
        if (executed++ >= MaxLinesPerPass) {
            return;
        }
        // A copy: a command may load another script while this line is in use.
        const QString line = doc.Lines().at(doc.FCurrentLine);
        // Tested before the text block, so blank lines and those starting with "//" or "#" are not
        // shown as text inside a block either. Commands likewise run inside a block.
        if (line.isEmpty() || line.startsWith(QLatin1String("//"))
            || line.front() == QLatin1Char('#')) {
            doc.NextLine();
        } else if (line.front() == QLatin1Char('@')) {
            // A copy, as the handler may load another script.
            const TCmdData cmd = doc.Command(doc.FCurrentLine);
            // Must come before Execute: a handler that jumps sets the cursor itself, and moving it
            // afterwards would skip a line of the target. It also keeps a command that throws from
            // running again on the next pass.
            doc.NextLine();
            FRunState = FCommands->Execute(cmd);
            if (FRunState == rsRunning) {
                continue;
            }
            // These two waits are served inside the pass, unlike a click or menu wait, which
            // leaves the loop and is ended by an event.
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
                // Events handled during the wait may have changed the state; it is set back to
                // running only if it is still the one waited in.
                if (FRunState == waitState) {
                    FRunState = rsRunning;
                }
                continue;
            }
            if (FRunState == rsQuit) {
                close();
                return;
            }
            // The remaining states wait for the user, so the pass ends with the cursor on the line
            // to run afterwards.
            break;
        } else if (line == QLatin1String(":-")) {
            // Opens a block without a speaker. The flag outlives the pass, because every text line
            // in the block ends one.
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
            // Each line of a block replaces the text before it and waits for its own click.
            FTextBox->SetText(line);
            doc.NextLine();
            FRunState = rsWaitClick;
            break;
        } else if (!CharacterLine(line)) {
            break;
        }
    }
    if (doc.FCurrentLine > doc.LineCount()) {
        FScriptEnded = true;
    }
}

// «Name(pose, ignored): text», «Name.», «Name:-»; see the step.
bool TForm_Main::CharacterLine(const QString &line)
{
    // Everything is parsed before the name or picture changes, so a malformed line leaves both as
    // they were. For "Ann (sad, x): Hi" the name is "Ann", the pose is "sad", "x" is ignored and
    // the text is " Hi", its leading space kept. Returns false when text was set and the pass must
    // wait for a click, true when the next line can run at once.
    TQivParser &doc = *FParser;
    FTextBox->FScroller.SetFont(FCharFont);
    // Moves the cursor on before throwing, for the same reason as at a stray "-:".
    auto fail = [&doc](const char *message) {
        doc.NextLine();
        throw EQivError(QLatin1String(message));
    };
    const qsizetype end = line.size();
    qsizetype p = ScanTo(line, 0, u"(:.");
    // A line with none of the three marks is no character line and is passed over silently.
    if (p == end) {
        doc.NextLine();
        return true;
    }
    qsizetype nameEnd = p;
    // Trailing spaces are cut so that "Ann (sad)" and "Ann(sad)" look up the same name.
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
        // The mark that decides between speech and a silent change is looked for after the closing
        // bracket, so a ":" or "." inside the brackets does not count.
        p = ScanTo(line, r + 1, u":.");
        if (p == end) {
            fail("Invalid character line - no line data.");
        }
    }

    FTextBox->SetName(name);
    const TCharRef character = FCharManager->Find(name);
    const TCharPose *found = character ? TCharManager::FindPose(*character, pose) : nullptr;
    // An unregistered name is an ordinary speaker without a picture, so nothing is logged; a
    // registered one without this pose is logged. Both take the previous character off the screen.
    if (!character) {
        HideCharacter();
    } else if (!found) {
        HideCharacter();
        Log(QStringLiteral("Character pose not found - ") + name + QLatin1Char(':') + pose
            + QLatin1Char('.'));
    } else {
        // A picture that cannot be loaded still reaches the caller as a failure, but the cursor
        // moves on first so that it is reported once.
        try {
            ShowPose(character, *found);
        } catch (const EQivError &) {
            doc.NextLine();
            throw;
        }
    }

    // "Ann." changes the name and picture without touching the text or waiting.
    if (line.at(p) == QLatin1Char('.')) {
        doc.NextLine();
        return true;
    }
    // The "-" must follow the colon directly: "Ann:-" opens a block under her name, while "Ann: -
    // well" is speech.
    if (p + 1 < end && line.at(p + 1) == QLatin1Char('-')) {
        FInTextBlock = true;
        doc.NextLine();
        return true;
    }
    FTextBox->SetText(line.mid(p + 1));
    doc.NextLine();
    FRunState = rsWaitClick;
    return false;
}

// Shows the pose's picture, throwing and keeping the old one when it cannot be loaded. A
// transparent colour counts for files with the extension "bmp" alone, in either case; for others
// it is dropped.
void TForm_Main::ShowPose(const TCharRef &character, const TCharPose &pose)
{
    QString path = FParser->ImagesFolder() + NormalizeSeparators(pose.FileName);
    const QString resolved = ResolveCase(path);
    // With no match the path stays as the script wrote it and goes to LoadPicture like that.
    if (!resolved.isEmpty()) {
        path = resolved;
    }
    // Decoded into a temporary: a picture that fails leaves the shown one in place.
    QImage picture = LoadPicture(path);
    FCurrentChar = character;
    const bool bitmap
        = QFileInfo(path).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0;
    FPoseTransparentColor = bitmap ? pose.TransparentColor : clNone;
    // A bitmap's key colour is made transparent once here, not on every frame.
    FPosePicture = FPoseTransparentColor == clNone ? std::move(picture)
                                                   : KeyedCopy(picture, FPoseTransparentColor);
    Invalidate();
}

void TForm_Main::HideCharacter()
{
    // Nothing shown means nothing to repaint; callers need not check first.
    if (!FCurrentChar && FPosePicture.isNull()) {
        return;
    }
    FCurrentChar.reset();
    FPosePicture = QImage();
    FPoseTransparentColor = clNone;
    Invalidate();
}

// The condition is always true, so FWaitMs alone ends this wait.
void TForm_Main::WaitDelay()
{
    WaitWhile([] { return true; });
}

// Ends when the effect stops or when FWaitMs has run down, whichever comes first.
void TForm_Main::WaitForSound()
{
    WaitWhile([this] { return FSoundPlayer->IsEffectPlaying(); });
}

// Counts FWaitMs down while the frame keeps animating and the window stays responsive;
// closing the window sets FWaitMs to 0 and so ends the wait.
void TForm_Main::WaitWhile(const std::function<bool()> &goOn)
{
    // Unsigned ticks make the difference below right even when the counter wraps to 0 during the
    // wait.
    uint32_t start = FClock->Ticks();
    while (FWaitMs != 0 && goOn()) {
        UpdateFrame();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        ReportMarkupError();
        // Yields the processor between frames instead of spinning.
        FClock->Sleep(10);
        const uint32_t now = FClock->Ticks();
        const uint32_t elapsed = now - start;
        // The time really passed is taken off, not the 10 ms asked for: with 25 left and 12
        // elapsed, 13 remain. Comparing first keeps the unsigned subtraction from wrapping to a
        // huge wait when a pass took longer than what was left.
        if (elapsed < FWaitMs) {
            FWaitMs -= elapsed;
            start = now;
        } else {
            FWaitMs = 0;
        }
    }
}

// Throws before the cursor is touched, so a missing label leaves it where it was.
void TForm_Main::GotoLabel(const QString &name)
{
    const int line = FParser->FindLabel(name);
    if (line < 0) {
        throw EQivError(QStringLiteral("Label not found: ") + name);
    }
    FParser->FCurrentLine = line;
}

// For the click wait only. While text is still being typed, the first click completes it and the
// state stays rsWaitClick; the next one lets the story go on.
void TForm_Main::ClickAdvance()
{
    if (FTextBox->IsTyping()) {
        FTextBox->FinishTyping();
    } else {
        FRunState = rsRunning;
    }
}

// Keys 13 and 32 do what a click does, but in a menu they take the selected item wherever the
// mouse is. Keys 38 and 40 count only while a menu waits.
void TForm_Main::KeyPressed(int key)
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

void TForm_Main::ConfirmMenuSelection()
{
    // The selection may be no item at all; then nothing happens and the menu stays open.
    const int index = FMenuBox->FSelected;
    if (index < 0 || index >= FMenuItems.size()) {
        return;
    }
    // Copied, because CloseMenu clears the items before the jump uses the name.
    const QString target = FMenuItems.at(index).Target;
    // The label is looked up first: when it is missing, the menu stays open for another
    // choice instead of leaving the story stuck without one.
    if (FParser->FindLabel(target) < 0) {
        throw EQivError(QStringLiteral("Label not found: ") + target);
    }
    CloseMenu();
    GotoLabel(target);
    FRunState = rsRunning;
}

// In a menu, a click counts only on the item that is already selected, so a click beside the items
// or on another one chooses nothing. The position is converted first, as the menu is laid out in
// virtual coordinates, not window ones.
void TForm_Main::ViewportClicked(QPoint pos)
{
    if (FRunState == rsWaitClick) {
        ClickAdvance();
    } else if (FRunState == rsWaitMenu) {
        const int index = FMenuBox->HitTest(ViewportToVirtual(pos));
        if (index >= 0 && index == FMenuBox->FSelected) {
            ConfirmMenuSelection();
        }
    }
}

// Acts in a click or button wait, and only for a button with a label. In a click wait it jumps at
// once, even while text is still being typed, unlike ClickAdvance.
void TForm_Main::ButtonClick(TScreenButton *button)
{
    if ((FRunState != rsWaitClick && FRunState != rsWaitButton) || button->FTargetLabel.isEmpty()) {
        return;
    }
    FRunState = rsRunning;
    GotoLabel(button->FTargetLabel);
}

void TForm_Main::CloseMenu()
{
    FMenuBox->SetVisible(false);
    FMenuItems.clear();
    RepaintNow();
}

void TForm_Main::OpenScript(const QString &path)
{
    // The old story's state goes before the new script is read, so it is gone even when loading
    // throws. ResetScene, reached from here, also ends a click or menu wait of the old story.
    ResetAll();
    // Loading starts outside any text block and without a collected or open menu.
    FInTextBlock = false;
    FMenuItems.clear();
    FMenuBox->SetVisible(false);
    FParser->LoadScript(path);
    // Reached only when loading did not throw; without it Step would go on doing nothing after a
    // story that had ended.
    FScriptEnded = false;
}

// Puts the look of the screen back to its defaults and leaves variables and registered characters
// alone. The three resets nest: ResetStory adds the local variables and characters, ResetAll the
// product and all variables.
void TForm_Main::ResetScene()
{
    FRunState = rsRunning;
    SetBackground(QStringLiteral("none"));
    // The tint is not part of the reset: it stays as it was.
    FBgControl->SetColor(0);
    FBgControl->SetFit(true);
    FBgControl->SetPosition(VirtualWidth / 2, VirtualHeight / 2);
    FBgControl->SetZoom(100);
    FTextFont = DefaultFont();
    FCharFont = DefaultFont();
    FCharFont.Color = 0xFFFF00;
    FTextBox->SetNameFont(DefaultFont());
    FTextBox->SetBoxRect(TRect { 10, 585, 1014, 763 });
    FTextBox->SetMargins(TMargins { 20, 20, 20, 20 });
    FTextBox->FBox.SetColor(0x808080);
    FTextBox->FBox.SetAlpha(200);
    FTextBox->FScroller.SetFont(DefaultFont());
    FTextBox->FScroller.FMsPerChar = 8;
    FTextBox->FCursor.SetInterval(50);
    // Empties the box, so the last line of text does not stay on the reset screen.
    FTextBox->SetText(QString());
    FTextBox->SetVisible(true);
    FMenuBox->SetFont(DefaultFont());
    FMenuBox->FBox.SetColor(0x808080);
    FMenuBox->FBox.SetAlpha(200);
    Invalidate();
}

void TForm_Main::ResetStory()
{
    ResetScene();
    FVars->ClearLocals();
    FCharManager->Clear();
}

void TForm_Main::ResetAll()
{
    ResetStory();
    CloseProduct();
    FVars->ClearAll();
}

// Resets the scene in mid-story: the cursor is not moved, and the next line runs in the same pass.
int TForm_Main::CmdReset(const TCmdData & /*cmd*/)
{
    ResetScene();
    return rsRunning;
}

// Only the state is returned; Step closes the window once the handler is done.
int TForm_Main::CmdExit(const TCmdData & /*cmd*/)
{
    return rsQuit;
}

// Stores the interval and leaves the waiting to Step, which calls WaitDelay on the returned state.
// With "0" the wait ends at once and the pass goes on.
int TForm_Main::CmdWait(const TCmdData &cmd)
{
    if (cmd.Params.isEmpty()) {
        throw EQivError(QStringLiteral("Illegal \"wait\". No interval specified."));
    }
    int32_t ms = 0;
    if (!TryStrToInt(cmd.Params.at(0), ms)) {
        throw EQivError(
            QStringLiteral("Invalid interval in \"wait\": \"%1\".").arg(cmd.Params.at(0)));
    }
    // A negative interval does not wait.
    FWaitMs = ms > 0 ? static_cast<uint32_t>(ms) : 0;
    return rsWaitDelay;
}

// Waits without setting new text; if the last text is still being typed, one click completes it
// and a second goes on.
int TForm_Main::CmdWaitClk(const TCmdData & /*cmd*/)
{
    return rsWaitClick;
}

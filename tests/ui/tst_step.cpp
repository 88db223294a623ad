// The interpreter step, the waits and the routing of keys, clicks and console entries,
// driven through the real host window with a clock the test advances.
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include "FormFixture.h"
#include "QivErrors.h"

// Drives the interpreter through a real host window and checks what a script line, key, click or
// console entry does to the run state, the script cursor, the text window, the log and the
// reported errors. The usual path is that init builds a fresh window, Open loads a small script
// and runs one pass, and the test then releases the wait or feeds input and runs the next pass
// itself. A pass goes on until a line makes it wait, fails or quits, the line cap is reached or
// the lines run out, so the order of RunPass and input calls decides what is seen. Time is read
// from FClock, which moves when a test advances it or the window sleeps.
class TstStep : public QObject, private TFormFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void runsToTheEndInOnePass();
    void textBlocks();
    void characterLines_data();
    void characterLines();
    void posePicture();
    void failingLinesAreLeftBehind_data();
    void failingLinesAreLeftBehind();
    void wait_data();
    void wait();
    void waitClick();
    void clickWhileTyping();
    void exitClosesTheWindow();
    void passCap();
    void scriptEnded();
    void keys_data();
    void keys();
    void menuKeys();
    void viewportClick();
    void unknownCommand();
    void consoleEntry();
    void startLabel();
    void openScriptStartsClean();
    void fullStop_data();
    void fullStop();
    void missingFile();
    void exampleStoryPlaysThrough();
    void idleStoryComposesNothing();

private:
    // Writes the script, opens it and runs one pass.
    void Open(const QString &text);
};

void TstStep::init()
{
    Prepare();
    MakeForm(false);
}

void TstStep::cleanup()
{
    FForm.reset();
}

// Returns with the script halted at its first wait or error, or at its end. Tests that must
// prepare the window after loading, or want exact lines, open an empty script first and then
// replace the lines with SetLines.
void TstStep::Open(const QString &text)
{
    OpenStory(text);
    FForm->RunPass();
}

void TstStep::runsToTheEndInOnePass()
{
    int cursorEvents = 0;
    // Hooked before the script is opened, so the single event expected below covers loading and
    // the whole six-line pass: the cursor is announced once, not per line.
    FForm->FParser->FOnCursorChanged = [&](TQivParser *) { ++cursorEvents; };
    Open("// comment\n#label\n\n@wait 0\n @not a command\n/\n");
    // " @not..." and "/" are character lines without "(", ":" or "." and are ignored.
    QCOMPARE(FForm->FParser->FCurrentLine, 6);
    QCOMPARE(FForm->FRunState, int(rsRunning));
    QVERIFY(!FForm->FScriptEnded);
    QCOMPARE(cursorEvents, 1);
    QVERIFY(FErrors.isEmpty());
    // A cursor of 6 equals the line count, which is at the end but not past it. Another pass then
    // neither moves nor sets FScriptEnded; scriptEnded shows the case beyond the end.
    FForm->RunPass();
    QCOMPARE(FForm->FParser->FCurrentLine, 6);
    QVERIFY(!FForm->FScriptEnded);
}

void TstStep::textBlocks()
{
    Open("Anna: before\n:-\nFirst page\n@waitclk\n#inside\nSecond page\n-:\nafter.\n");
    TTextBox &box = *FForm->FTextBox;
    QCOMPARE(box.FScroller.Text(), " before");
    QVERIFY(box.NameShown());

    // Setting the state directly releases the wait without ClickAdvance, which would spend its
    // first call on finishing the typing.
    FForm->FRunState = rsRunning;
    FForm->RunPass();
    // This pass takes ":-" and the first page. Opening an unspoken block hides the name left by
    // Anna and switches to the narration font, and each text line in the block then waits for a
    // click like speech does.
    QCOMPARE(box.FScroller.Text(), "First page");
    QVERIFY(!box.NameShown());
    QCOMPARE(box.FScroller.Font().Color, 0xFFFFFF);
    QVERIFY(FForm->FInTextBlock);
    QCOMPARE(FForm->FRunState, int(rsWaitClick));

    // The command inside the block runs; the label is skipped, not shown.
    FForm->FRunState = rsRunning;
    FForm->RunPass();
    QCOMPARE(FForm->FRunState, int(rsWaitClick));
    QCOMPARE(box.FScroller.Text(), "First page");
    FForm->FRunState = rsRunning;
    FForm->RunPass();
    QCOMPARE(box.FScroller.Text(), "Second page");

    // The last pass closes the block at "-:" and then reads "after." as a character line again:
    // the dot ends the name and no text follows, so nothing waits and the cursor reaches 8, the
    // line count.
    FForm->FRunState = rsRunning;
    FForm->RunPass();
    QVERIFY(!FForm->FInTextBlock);
    QCOMPARE(box.Name(), "after");
    QCOMPARE(FForm->FParser->FCurrentLine, 8);
    QVERIFY(FErrors.isEmpty());
}

void TstStep::characterLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("inBlock");
    QTest::addColumn<QString>("logged");

    // The state column also tells whether text was set: rows ending in rsWaitClick replace the
    // text, while rows left in rsRunning keep the old one.
    const int click = rsWaitClick, running = rsRunning;
    QTest::addRow("speech keeps the blank")
        << "Anna: Hello"
        << "Anna"
        << " Hello" << click << false << "Character pose not found - Anna:.";
    // Without "(", ":" or "." the line is no character line, so even the name stays empty.
    QTest::addRow("name only is ignored") << "Anna"
                                          << ""
                                          << "" << running << false << "";
    // The first dot wins over the later colon: the name is "Mr" and " Smith: Hi" is dropped.
    // Nothing is logged because no such character is registered.
    QTest::addRow("dot ends the name") << "Mr. Smith: Hi"
                                       << "Mr"
                                       << "" << running << false << "";
    // The pose ends at the comma, and what follows up to the parenthesis is ignored. The logged
    // message joins name, colon and pose, then gets a full stop.
    QTest::addRow("pose and ignored rest")
        << "Anna(happy, left): Hi"
        << "Anna"
        << " Hi" << click << false << "Character pose not found - Anna:happy.";
    // Blanks around the name and after the pose are trimmed, but the one before the pose is kept,
    // hence "Anna: happy" in the log.
    QTest::addRow("pose keeps its leading blank")
        << "Anna ( happy ): Hi"
        << "Anna"
        << " Hi" << click << false << "Character pose not found - Anna: happy.";
    // A colon with nothing behind it still counts as speech: the text becomes empty and the script
    // waits for a click.
    QTest::addRow("empty text") << "Anna:"
                                << "Anna"
                                << "" << click << false << "Character pose not found - Anna:.";
    QTest::addRow("speaker without text")
        << "Anna(sad)."
        << "Anna"
        << "" << running << false << "Character pose not found - Anna:sad.";
    // ":-" after the speaker opens a block under that name. Opening it does not wait, so the run
    // state stays running until a text line comes.
    QTest::addRow("block spoken by the character")
        << "Anna(sad):-"
        << "Anna"
        << "" << running << true << "Character pose not found - Anna:sad.";
    // Only a registered character can miss a pose. Bob is not registered, so his line is spoken as
    // usual and the log stays quiet.
    QTest::addRow("unknown speaker hides silently") << "Bob: Hi"
                                                    << "Bob"
                                                    << " Hi" << click << false << "";
    QTest::addRow("text may hold colons") << "Bob: a: b."
                                          << "Bob"
                                          << " a: b." << click << false << "";
}

void TstStep::characterLines()
{
    QFETCH(QString, line);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(int, state);
    QFETCH(bool, inBlock);
    QFETCH(QString, logged);

    // The empty script comes first because loading resets the registry. SetLines then swaps in the
    // line under test without another load, so the registered character survives.
    Open(QString());
    // Registered in lower case while the lines say "Anna": the rows expecting a missing pose pass
    // only if the name is found regardless of case. It has no poses, so every pose asked for is
    // missing.
    FForm->FCharManager->Register("anna");
    FForm->FParser->SetLines({ line });
    FForm->FTextBox->SetText("old");
    FForm->RunPass();

    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join('\n')));
    QCOMPARE(FForm->FTextBox->Name(), name);
    // "old" marks a text window that the line must not touch when it sets no text.
    QCOMPARE(FForm->FTextBox->FScroller.Text(), state == rsWaitClick ? text : QString("old"));
    QCOMPARE(FForm->FRunState, state);
    QCOMPARE(FForm->FInTextBlock, inBlock);
    QCOMPARE(FForm->FParser->FCurrentLine, 1);
    // Character speech is typed in the character font.
    QCOMPARE(FForm->FTextBox->FScroller.Font().Color, 0xFFFF00);
    if (logged.isEmpty()) {
        QVERIFY(!Log().contains("Character pose not found"));
    } else {
        QVERIFY2(Log().contains(logged), qPrintable(Log()));
    }
}

void TstStep::posePicture()
{
    // The file name, the registered picture name and the pose in the script differ in case on
    // purpose, so the picture is found only when case is ignored for both pose and file.
    QDir().mkpath(FDir->filePath("images"));
    QImage picture(30, 40, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(FDir->filePath("images/Anna_Happy.png")));
    Open("Anna(HAPPY): Hi\nAnna(broken): Hi\nAnna(other): Hi\n");
    // Reopened, so the registry is filled after the reset that loading performs.
    TCharRef anna = FForm->FCharManager->Register("Anna");
    anna->Poses = { { "happy", "anna_happy.png", clNone }, { "broken", "nothing.png", clNone } };
    FForm->FRunState = rsRunning;
    FForm->FParser->FCurrentLine = 0;
    FForm->RunPass();
    QCOMPARE(FForm->FPosePicture.size(), QSize(30, 40));
    QCOMPARE(FForm->FCurrentChar, anna);

    // A picture that fails to load is reported once, the line is left and the shown
    // picture stays.
    FForm->FRunState = rsRunning;
    FForm->RunPass();
    QCOMPARE(FErrors.size(), 1);
    QVERIFY2(FErrors.first().contains("nothing.png"), qPrintable(FErrors.first()));
    QCOMPARE(FForm->FParser->FCurrentLine, 2);
    QCOMPARE(FForm->FPosePicture.size(), QSize(30, 40));

    // The registry is cleared while the character is shown: nothing dangles.
    FForm->FCharManager->Clear();
    // Dropping the test's own reference leaves the window's FCurrentChar as the one that must keep
    // the character alive.
    anna.reset();
    QVERIFY(FForm->FCurrentChar);
    QCOMPARE(FForm->FCurrentChar->Name, "Anna");
    // The third line names Anna, who is no longer registered, so she is treated as an unknown
    // speaker: the current character and the picture are both let go.
    FForm->RunPass();
    QVERIFY(!FForm->FCurrentChar);
    QVERIFY(FForm->FPosePicture.isNull());
}

void TstStep::failingLinesAreLeftBehind_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("message");
    QTest::addRow("unclosed pose") << "Anna(happy: Hi"
                                   << "Invalid unclosed character state.";
    QTest::addRow("no closing parenthesis") << "Anna(happy, left: Hi"
                                            << "Invalid unclosed character state.";
    // After a closed pose, ":" or "." must follow. This differs from a bare name without any of
    // these marks, which is ignored without an error.
    QTest::addRow("no line data") << "Anna(happy) Hi"
                                  << "Invalid character line - no line data.";
    QTest::addRow("block close without block") << "-:"
                                               << "Invalid text block close!";
    QTest::addRow("wait without interval") << "@wait"
                                           << "Illegal \"wait\". No interval specified.";
    QTest::addRow("wait with a word") << "@wait abc"
                                      << "Invalid interval in \"wait\": \"abc\".";
}

void TstStep::failingLinesAreLeftBehind()
{
    QFETCH(QString, line);
    QFETCH(QString, message);
    Open(line + "\nAnna: next\n");
    QCOMPARE(FErrors, QStringList { message });
    QCOMPARE(FForm->FParser->FCurrentLine, 1);
    QCOMPARE(FForm->FRunState, int(rsRunning));
    // The next pass goes on with the following line and reports nothing again.
    FForm->RunPass();
    QCOMPARE(FErrors.size(), 1);
    QCOMPARE(FForm->FTextBox->FScroller.Text(), " next");
}

void TstStep::wait_data()
{
    QTest::addColumn<QString>("interval");
    QTest::addColumn<uint>("minWaited");
    QTest::addColumn<uint>("maxWaited");
    QTest::addRow("zero") << "0" << 0u << 0u;
    QTest::addRow("quarter second") << "250" << 250u << 260u;
    // "$" marks a hexadecimal number: $64 is 6 * 16 + 4 = 100 ms.
    QTest::addRow("hexadecimal") << "$64" << 100u << 110u;
    // A negative interval is accepted as no wait at all; it is not reported like a word is.
    QTest::addRow("negative does not wait") << "-5" << 0u << 0u;
}

void TstStep::wait()
{
    QFETCH(QString, interval);
    QFETCH(uint, minWaited);
    QFETCH(uint, maxWaited);
    Open(QString());
    FForm->FParser->SetLines({ "@wait " + interval, "Anna: after" });
    int frames = 0;
    FForm->FTextBox->SetText("typing goes on during the wait");
    const uint32_t before = FClock->Ticks();
    FForm->FParser->FOnCursorChanged = [&](TQivParser *) { ++frames; };
    FForm->RunPass();
    // The pass sleeps 2 ms after the step.
    const uint32_t waited = FClock->Ticks() - before - 2;
    QVERIFY2(waited >= minWaited && waited <= maxWaited, qPrintable(QString::number(waited)));
    // The same pass goes on after the wait, and the state returns to running first.
    QCOMPARE(FForm->FTextBox->FScroller.Text(), " after");
    QCOMPARE(FForm->FRunState, int(rsWaitClick));
    QVERIFY(FErrors.isEmpty());
}

void TstStep::waitClick()
{
    Open("Anna: shown\n@waitclk\nAnna: next\n");
    // ClickAdvance finishes running typing before it releases a wait. With the typing already
    // done, the one call below releases the wait, and the pass can reach "@waitclk".
    FForm->FTextBox->FinishTyping();
    FForm->ClickAdvance();
    FForm->RunPass();
    QCOMPARE(FForm->FRunState, int(rsWaitClick));
    // The text window is left alone.
    QCOMPARE(FForm->FTextBox->FScroller.Text(), " shown");
    FForm->ClickAdvance();
    FForm->RunPass();
    QCOMPARE(FForm->FTextBox->FScroller.Text(), " next");
}

void TstStep::clickWhileTyping()
{
    Open("Anna: a long line that takes a while to type\nAnna: next\n");
    TTextBox &box = *FForm->FTextBox;
    QVERIFY(box.IsTyping());
    // Codes 32 and 13 are space and Enter. The first press only completes the line and leaves the
    // wait in place; the second one releases it.
    FForm->KeyPressed(32);
    QVERIFY(!box.IsTyping());
    QCOMPARE(FForm->FRunState, int(rsWaitClick));
    FForm->KeyPressed(13);
    QCOMPARE(FForm->FRunState, int(rsRunning));
    FForm->RunPass();
    QCOMPARE(box.FScroller.Text(), " next");

    // Left alone, the typing clock finishes the line: 8 ms a character.
    FClock->Advance(5 * 8 + 1);
    FForm->UpdateFrame();
    QCOMPARE(box.FScroller.Shown(), 5);
    QVERIFY(!box.IsTyping());
}

void TstStep::exitClosesTheWindow()
{
    Open("@exit\nAnna: never\n");
    QVERIFY(FForm->FClosing);
    QCOMPARE(FForm->FRunState, int(rsQuit));
    QCOMPARE(FForm->FParser->FCurrentLine, 1);
    // With the window already closing, Run must return 0 rather than keep looping.
    QCOMPARE(FForm->Run(), 0);
}

void TstStep::passCap()
{
    // Comment lines never wait, so only the cap can stop this pass. The second pass takes the 5
    // fillers left over and then Anna's line.
    QStringList lines(TForm_Main::MaxLinesPerPass + 5, "// filler");
    lines.append("Anna: end");
    Open(QString());
    FForm->FParser->SetLines(lines);
    FForm->RunPass();
    // The cap is no wait: the state stays running, so the next pass resumes at the line where this
    // one stopped, without input.
    QCOMPARE(FForm->FParser->FCurrentLine, TForm_Main::MaxLinesPerPass);
    QCOMPARE(FForm->FRunState, int(rsRunning));
    FForm->RunPass();
    QCOMPARE(FForm->FTextBox->FScroller.Text(), " end");
}

void TstStep::scriptEnded()
{
    Open("Anna: one\n");
    FForm->FRunState = rsRunning;
    // The script has one line, so 2 lies past its end, unlike 1, where the cursor stands after the
    // last line was played.
    FForm->FParser->FCurrentLine = 2;
    FForm->RunPass();
    QVERIFY(FForm->FScriptEnded);
    FForm->FParser->FCurrentLine = 0;
    FForm->RunPass();
    QCOMPARE(FForm->FParser->FCurrentLine, 0);
    FForm->OpenScript(FDir->filePath("story.qiv"));
    QVERIFY(!FForm->FScriptEnded);
}

void TstStep::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("advances");
    QTest::addRow("enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
    QTest::addRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
    QTest::addRow("space") << int(Qt::Key_Space) << int(Qt::NoModifier) << true;
    QTest::addRow("shift space") << int(Qt::Key_Space) << int(Qt::ShiftModifier) << false;
    QTest::addRow("ctrl enter") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false;
    QTest::addRow("other key") << int(Qt::Key_A) << int(Qt::NoModifier) << false;
}

void TstStep::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, advances);
    // The script shows no text, so there is no typing to finish and a single accepted key releases
    // the wait.
    Open("@waitclk\n");
    QCOMPARE(FForm->FRunState, int(rsWaitClick));
    // The keypad modifier comes with the keypad's own Enter and must not block it, whereas Shift
    // or Ctrl turns the key into one that does not advance.
    QTest::keyClick(FForm.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(FForm->FRunState, advances ? int(rsRunning) : int(rsWaitClick));
}

void TstStep::menuKeys()
{
    Open("@waitclk\n#second\nAnna: chosen\n");
    // The menu is built by hand: FMenuItems pairs each caption with its label, and the box gets
    // the captions in the same order, so that the highlighted index finds the right label.
    FForm->FMenuItems = { { "One", "first" }, { "Two", "second" } };
    FForm->FMenuBox->AddItem("One");
    FForm->FMenuBox->AddItem("Two");
    FForm->FMenuBox->SetVisible(true);
    FForm->FRunState = rsWaitMenu;

    // Nothing highlighted: Enter does nothing.
    FForm->KeyPressed(13);
    QCOMPARE(FForm->FRunState, int(rsWaitMenu));
    // Up (38) with nothing highlighted picks the last item, 1. Down (40) wraps from there to 0,
    // and the next Up wraps back to 1, which space then chooses.
    FForm->KeyPressed(38);
    QCOMPARE(FForm->FMenuBox->FSelected, 1);
    FForm->KeyPressed(40);
    QCOMPARE(FForm->FMenuBox->FSelected, 0);
    FForm->KeyPressed(38);
    FForm->KeyPressed(32);
    QCOMPARE(FForm->FRunState, int(rsRunning));
    QVERIFY(!FForm->FMenuBox->Visible());
    QVERIFY(FForm->FMenuItems.isEmpty());
    FForm->RunPass();
    QCOMPARE(FForm->FTextBox->FScroller.Text(), " chosen");
}

void TstStep::viewportClick()
{
    FForm->show();
    // The clicks are sent to the viewport widget, so the window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    Open("@waitclk\nAnna: typed out slowly\n");
    QTest::mouseClick(FForm->pbViewport, Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(FForm->FRunState, int(rsRunning));
    FForm->RunPass();
    QVERIFY(FForm->FTextBox->IsTyping());
    // Inside the text window too: the first click finishes the typing.
    QTest::mouseClick(FForm->pbViewport, Qt::RightButton, {},
        QPoint(FForm->pbViewport->width() / 2, FForm->pbViewport->height() - 20));
    QVERIFY(!FForm->FTextBox->IsTyping());
    QCOMPARE(FForm->FRunState, int(rsWaitClick));
    QCOMPARE(FForm->ViewportToVirtual(QPoint(0, 0)), QPoint(0, 0));
}

void TstStep::unknownCommand()
{
    Open("@foo 1, 2\n@foo\n");
    // An include that reaches the dispatcher (typed in the console) is unknown as well.
    FForm->edtCommand->setText("@include x.qiv, y");
    // The console runs the command outside a pass, so the queued errors are shown by hand before
    // checking that there are none.
    QTest::keyClick(FForm->edtCommand, Qt::Key_Return);
    FForm->ShowQueuedErrors();
    QVERIFY(FErrors.isEmpty());
    // Whole log lines are compared, which matters for the bare "@foo": the message puts a blank
    // between command and arguments even when there are no arguments.
    const QStringList lines = Log().split('\n');
    QVERIFY(lines.contains("Unrecognized command: foo 1, 2"));
    QVERIFY(lines.contains("Unrecognized command: foo "));
    QVERIFY(lines.contains("Unrecognized command: include x.qiv, y"));
    QCOMPARE(FForm->FParser->FCurrentLine, 2);
}

void TstStep::consoleEntry()
{
    Open("Anna: typing\n@waitclk\n");
    QVERIFY(FForm->FTextBox->IsTyping());

    // A typed wait does not wait and a typed command never changes the run state.
    FForm->edtCommand->setText("@wait 5000");
    const uint32_t before = FClock->Ticks();
    // Were the wait carried out, the clock would have moved by 5000 ms. The entry is echoed with
    // ">> " and cleared because the command succeeded.
    QTest::keyClick(FForm->edtCommand, Qt::Key_Return);
    FForm->ShowQueuedErrors();
    QCOMPARE(FClock->Ticks(), before);
    QVERIFY(Log().split('\n').contains(">> @wait 5000"));
    QVERIFY(FForm->edtCommand->text().isEmpty());
    QCOMPARE(FForm->FRunState, int(rsWaitClick));

    FForm->edtCommand->setText("wait 5");
    QTest::keyClick(FForm->edtCommand, Qt::Key_Return);
    FForm->ShowQueuedErrors();
    // An entry without "@" is refused before it is echoed. It stays in the edit field so it can be
    // corrected.
    QCOMPARE(FErrors, QStringList { "\"wait 5\" - not a command, missing \"@\" symbol." });
    QCOMPARE(FForm->edtCommand->text(), "wait 5");
    QVERIFY(!Log().contains(">> wait 5"));

    FForm->edtCommand->setText("@wait");
    QTest::keyClick(FForm->edtCommand, Qt::Key_Return);
    FForm->ShowQueuedErrors();
    // This entry is a command, so it is echoed before it runs and fails. Like the refused one, it
    // stays in the field.
    QVERIFY(Log().split('\n').contains(">> @wait"));
    QCOMPARE(FErrors.last(), "Illegal \"wait\". No interval specified.");
    QCOMPARE(FForm->edtCommand->text(), "@wait");

    // An empty entry is a click: first it finishes the typing, then it releases any wait.
    FForm->edtCommand->clear();
    QTest::keyClick(FForm->edtCommand, Qt::Key_Return);
    QVERIFY(!FForm->FTextBox->IsTyping());
    // Even a menu wait is released by the empty entry, with no item chosen; Enter sent through
    // KeyPressed does nothing there without a highlighted item.
    FForm->FRunState = rsWaitMenu;
    QTest::keyClick(FForm->edtCommand, Qt::Key_Enter);
    QCOMPARE(FForm->FRunState, int(rsRunning));
}

void TstStep::startLabel()
{
    QFile file(FDir->filePath("story.qiv"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Anna: first\n#Later\nAnna: later\n");
    file.close();
    TAppOptions options;
    options.HasScript = true;
    options.Script = file.fileName();
    options.HasLabel = true;
    // The script spells the label "#Later", so the jump depends on labels being matched without
    // regard to case.
    options.Label = "later";
    FForm->Startup(options);
    FForm->RunPass();
    QCOMPARE(FForm->FTextBox->FScroller.Text(), " later");

    // An unknown label is reported, but the script still opens and plays from its first line.
    options.Label = "nowhere";
    FForm->Startup(options);
    FForm->RunPass();
    QCOMPARE(FErrors, QStringList { "Label not found: nowhere." });
    QCOMPARE(FForm->FTextBox->FScroller.Text(), " first");
}

void TstStep::openScriptStartsClean()
{
    Open(":-\nnarration\n");
    QVERIFY(FForm->FInTextBlock);
    FForm->FMenuItems = { { "One", "one" } };
    FForm->FMenuBox->SetVisible(true);
    FForm->FRunState = rsWaitMenu;
    // The leftover menu wait would keep the new script's first line from running, and the leftover
    // block would show that line as narration. Getting "not narration" as a name shows that
    // neither survived.
    Open("not narration: spoken\n");
    QVERIFY(!FForm->FInTextBlock);
    QVERIFY(FForm->FMenuItems.isEmpty());
    QVERIFY(!FForm->FMenuBox->Visible());
    QCOMPARE(FForm->FTextBox->Name(), "not narration");
}

void TstStep::fullStop_data()
{
    // A full stop is added only behind a letter or digit. Punctuation, a quote or a blank at the
    // end leaves the message as it is, and an empty message is still delivered, unchanged.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::addRow("letter") << "Label not found: x"
                            << "Label not found: x.";
    QTest::addRow("full stop") << "Done."
                               << "Done.";
    QTest::addRow("exclamation") << "Invalid text block close!"
                                 << "Invalid text block close!";
    QTest::addRow("quote") << "File \"a\""
                           << "File \"a\"";
    QTest::addRow("digit") << "line 5"
                           << "line 5.";
    QTest::addRow("blank") << "trailing "
                           << "trailing ";
    QTest::addRow("empty") << ""
                           << "";
}

void TstStep::fullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    FForm->ReportError(message);
    FForm->ShowQueuedErrors();
    QCOMPARE(FErrors, QStringList { shown });
}

void TstStep::missingFile()
{
    // With skipping on, as the window starts here, a missing file is only logged and the call
    // returns. Switched off, the same call throws EQivError with the message in the same form.
    FForm->MissingFile("BG", "room");
    QVERIFY(Log().split('\n').contains("BG file not found: \"room\""));
    FForm->actSkipMissingFiles->setChecked(false);
    try {
        FForm->MissingFile("Sound", "bang");
        QFAIL("a missing file passed with skipping off");
    } catch (const EQivError &e) {
        QCOMPARE(e.Message(), "Sound file not found: \"bang\"");
    }
}

void TstStep::exampleStoryPlaysThrough()
{
    // Played twice: the saved global counts the crossings.
    for (int run = 1; run <= 2; ++run) {
        if (run == 2) {
            // A new window in the same test directory starts with no variables in memory, so the
            // count of 2 can come only from what the first run saved.
            MakeForm(false);
        }
        FForm->OpenScript(QStringLiteral(QIV_SOURCE_DIR "/examples/story/story.qiv"));
        int clicks = 0;
        // Each round plays one pass, then clicks twice: once to finish the typing and once to
        // release the wait. The limit of 1000 turns a story that gets stuck into a failed check
        // instead of an endless loop.
        for (; clicks < 1000 && !FForm->FClosing; ++clicks) {
            FForm->RunPass();
            FForm->ClickAdvance();
            FForm->ClickAdvance();
        }
        QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join('\n')));
        QVERIFY(FForm->FClosing);
        // Guards against a story that closes at once and would pass the other checks without
        // having played.
        QVERIFY(clicks > 10);
        QVERIFY2(!Log().contains("Unrecognized"), qPrintable(Log()));
        // Every pose the story names is registered.
        QVERIFY2(!Log().contains("Character pose not found"), qPrintable(Log()));
        QCOMPARE(FForm->FVars->ValueOf(u"gTimesPlayed"), run);
        // This variable is 3 after both runs, so unlike the global it does not add up from one run
        // to the next.
        QCOMPARE(FForm->FVars->ValueOf(u"flashes"), 3);
    }
}

void TstStep::idleStoryComposesNothing()
{
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    Open("Anna: short\n");
    // Typing composes frames until the line is out; then a waiting story draws nothing.
    for (int i = 0; i < 20; ++i) {
        FClock->Advance(16);
        FForm->RunPass();
    }
    QVERIFY(!FForm->FTextBox->IsTyping());
    const int rendered = FForm->FRenderCount;
    // Without this check the comparison at the end would also hold for a window that never drew
    // anything.
    QVERIFY(rendered > 0);
    for (int i = 0; i < 20; ++i) {
        FClock->Advance(16);
        FForm->RunPass();
    }
    QCOMPARE(FForm->FRenderCount, rendered);
}

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included below it.
QTEST_MAIN(TstStep)
#include "tst_step.moc"

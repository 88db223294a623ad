// The interpreter step, the waits and the routing of keys, clicks and console entries,
// driven through the story player with a clock the test advances.
#include <QTest>

#include "PlayerFixture.h"
#include "QivErrors.h"

class TstStep : public QObject, private TPlayerFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void runsToTheEndInOnePass();
    void notifications();
    void variablesShownDuringAWait();
    void textBlocks();
    void characterLines_data();
    void characterLines();
    void posePicture();
    void failingLinesAreLeftBehind_data();
    void failingLinesAreLeftBehind();
    void wait_data();
    void wait();
    void waitKeepsTheFrameAlive();
    void waitClick();
    void clickWhileTyping();
    void exitCloses();
    void passCap();
    void longScriptKeepsFewCommands();
    void passTimeCap();
    void passInterrupt();
    void lineKindsSharedOnlyForTheSameLines();
    void runsAtOnceWhileLinesRemain();
    void keys_data();
    void keys();
    void menuKeys();
    void pointerClicks();
    void unknownCommand();
    void consoleEntry();
    void openScriptStartsClean();
    void fullStop_data();
    void fullStop();
    void missingFile();
    void exampleStoryPlaysThrough();
    void idleStoryComposesNothing();
    void sleepsUntilDue_data();
    void sleepsUntilDue();
    void firstLetterAfterAClick();

private:
    // Writes the script, opens it and runs one pass.
    void Open(const QString &text);
};

void TstStep::init()
{
    Prepare();
    MakePlayer();
}

void TstStep::cleanup()
{
    FPlayer.reset();
}

void TstStep::Open(const QString &text)
{
    OpenStory(text);
    FPlayer->RunPass();
}

void TstStep::runsToTheEndInOnePass()
{
    int cursorEvents = 0;
    QObject::connect(FPlayer.get(), &TStoryPlayer::CursorChanged, [&] { ++cursorEvents; });
    Open("// comment\n#label\n\n@wait 0\n @not a command\n/\n");
    // " @not..." and "/" are character lines without "(", ":" or "." and are ignored.
    QCOMPARE(FPlayer->Runtime().Document().CurrentLine(), 6);
    QCOMPARE(FPlayer->Runtime().RunState(), rsRunning);
    QVERIFY(!FPlayer->Runtime().ScriptEnded());
    QCOMPARE(cursorEvents, 1);
    QVERIFY(FErrors.isEmpty());
    FPlayer->RunPass();
    QCOMPARE(FPlayer->Runtime().Document().CurrentLine(), 6);
    QVERIFY(!FPlayer->Runtime().ScriptEnded());
}

void TstStep::notifications()
{
    QStringList heard;
    TStoryPlayer *p = FPlayer.get();
    QObject::connect(p, &TStoryPlayer::ScriptLoaded,
        [&](const QStringList &lines) { heard.append(QString("loaded %1").arg(lines.size())); });
    QObject::connect(p, &TStoryPlayer::StackChanged,
        [&] { heard.append(QString("stack %1").arg(p->Runtime().Document().StackDepth())); });
    QObject::connect(p, &TStoryPlayer::CursorChanged,
        [&](int line) { heard.append(QString("cursor %1").arg(line)); });
    QObject::connect(p, &TStoryPlayer::RunStateChanged,
        [&](int state) { heard.append(QString("state %1").arg(state)); });
    QObject::connect(p, &TStoryPlayer::CharactersChanged, [&] { heard.append("chars"); });
    QObject::connect(p, &TStoryPlayer::VariablesChanged,
        [&] { heard.append(QString("vars %1").arg(p->Runtime().Variables().Count())); });
    OpenStory("@call sub\n@waitclk\n#sub\n@set x\n@char Anna\n@return\n");
    // The load's reset, then the load itself.
    QCOMPARE(heard, (QStringList { "vars 0", "chars", "vars 0", "loaded 6", "stack 0" }));
    heard.clear();
    FPlayer->RunPass();
    // One cursor and one variables notification for the whole pass, at its end.
    QCOMPARE(
        heard, (QStringList { "stack 1", "chars", "stack 0", "state 1", "cursor 2", "vars 1" }));
    heard.clear();
    // A jump tells where the cursor went.
    FPlayer->Runtime().GotoLabel("sub");
    QCOMPARE(heard, QStringList { "cursor 2" });
}

void TstStep::variablesShownDuringAWait()
{
    QList<uint32_t> told;
    QObject::connect(
        FPlayer.get(), &TStoryPlayer::VariablesChanged, [&] { told.append(FClock->Ticks()); });
    OpenStory("@set x, 5\n@set y, 6\n@wait 1000\n@set z\n@waitclk\n");
    told.clear();
    const uint32_t start = FClock->Ticks();
    FPlayer->RunPass();
    // The two changes before the wait are told once as it begins, the one after it at the
    // end of the pass.
    QCOMPARE(told.size(), 2);
    QCOMPARE(told.first(), start);
    QVERIFY(told.last() >= start + 1000);
}

void TstStep::textBlocks()
{
    Open("Anna: before\n:-\nFirst page\n@waitclk\n#inside\nSecond page\n-:\nafter.\n");
    const TTextBox &box = FPlayer->Runtime().Scene().TextBox();
    QCOMPARE(box.FScroller.Text(), " before");
    QVERIFY(box.NameShown());

    Continue();
    QCOMPARE(box.FScroller.Text(), "First page");
    QVERIFY(!box.NameShown());
    QCOMPARE(box.FScroller.Font().Color, 0xFFFFFF);
    QVERIFY(FPlayer->Runtime().TakeState().InTextBlock);
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitClick);

    // The command inside the block runs; the label is skipped, not shown.
    Continue();
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitClick);
    QCOMPARE(box.FScroller.Text(), "First page");
    Continue();
    QCOMPARE(box.FScroller.Text(), "Second page");

    Continue();
    QVERIFY(!FPlayer->Runtime().TakeState().InTextBlock);
    QCOMPARE(box.Name(), "after");
    QCOMPARE(FPlayer->Runtime().Document().CurrentLine(), 8);
    QVERIFY(FErrors.isEmpty());
}

void TstStep::characterLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<TRunState>("state");
    QTest::addColumn<bool>("inBlock");
    QTest::addColumn<QStringList>("logged");

    // The line before leaves « old» in the text window, which a line without text keeps.
    const TRunState click = rsWaitClick, running = rsRunning;
    QTest::addRow("speech keeps the blank")
        << "Anna: Hello"
        << "Anna"
        << " Hello" << click << false << QStringList { "Character pose not found - Anna:." };
    QTest::addRow("name only is ignored") << "Anna"
                                          << "Old"
                                          << " old" << running << false << QStringList {};
    QTest::addRow("dot ends the name") << "Mr. Smith: Hi"
                                       << "Mr"
                                       << " old" << running << false << QStringList {};
    QTest::addRow("pose and ignored rest")
        << "Anna(happy, left): Hi"
        << "Anna"
        << " Hi" << click << false << QStringList { "Character pose not found - Anna:happy." };
    QTest::addRow("pose keeps its leading blank")
        << "Anna ( happy ): Hi"
        << "Anna"
        << " Hi" << click << false << QStringList { "Character pose not found - Anna: happy." };
    QTest::addRow("empty text") << "Anna:"
                                << "Anna"
                                << "" << click << false
                                << QStringList { "Character pose not found - Anna:." };
    QTest::addRow("speaker without text")
        << "Anna(sad)."
        << "Anna"
        << " old" << running << false << QStringList { "Character pose not found - Anna:sad." };
    QTest::addRow("block spoken by the character")
        << "Anna(sad):-"
        << "Anna"
        << " old" << running << true << QStringList { "Character pose not found - Anna:sad." };
    QTest::addRow("unknown speaker hides silently") << "Bob: Hi"
                                                    << "Bob"
                                                    << " Hi" << click << false << QStringList {};
    QTest::addRow("text may hold colons") << "Bob: a: b."
                                          << "Bob"
                                          << " a: b." << click << false << QStringList {};
}

void TstStep::characterLines()
{
    QFETCH(QString, line);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(TRunState, state);
    QFETCH(bool, inBlock);
    QFETCH(QStringList, logged);

    Open("@char anna\nOld: old\n" + line + "\n");
    Continue();

    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join('\n')));
    const TTextBox &box = FPlayer->Runtime().Scene().TextBox();
    QCOMPARE(box.Name(), name);
    QCOMPARE(box.FScroller.Text(), text);
    QCOMPARE(FPlayer->Runtime().RunState(), state);
    QCOMPARE(FPlayer->Runtime().TakeState().InTextBlock, inBlock);
    QCOMPARE(FPlayer->Runtime().Document().CurrentLine(), 3);
    // Character speech is typed in the character font.
    QCOMPARE(box.FScroller.Font().Color, 0xFFFF00);
    QCOMPARE(FLog.filter("Character pose not found"), logged);
}

void TstStep::posePicture()
{
    QImage picture(30, 40, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(ImagePath("Anna_Happy.png")));
    Open("@char Anna\n@pose Anna, happy, anna_happy.png\n@pose Anna, broken, nothing.png\n"
         "Anna(HAPPY): Hi\nAnna(broken): Hi\nAnna(other): Hi\n");
    QCOMPARE(FPlayer->Runtime().Scene().PosePicture().size(), QSize(30, 40));
    const TCharRef anna = FPlayer->Runtime().Scene().Characters().Find("anna");
    QCOMPARE(FPlayer->Runtime().Scene().CurrentChar(), anna);

    // A picture that fails to load is reported once, the line is left and the shown
    // picture stays.
    Continue();
    QCOMPARE(FErrors.size(), 1);
    QVERIFY2(FErrors.first().contains("nothing.png"), qPrintable(FErrors.first()));
    QCOMPARE(FPlayer->Runtime().Document().CurrentLine(), 5);
    QCOMPARE(FPlayer->Runtime().Scene().PosePicture().size(), QSize(30, 40));

    // The story reset clears the registry while the character is shown: the character goes
    // with it, nothing dangles, and the next line of an unregistered speaker shows nobody.
    FPlayer->Runtime().ResetStory();
    QCOMPARE(FPlayer->Runtime().Scene().Characters().Count(), 0);
    QVERIFY(!FPlayer->Runtime().Scene().CurrentChar());
    QVERIFY(FPlayer->Runtime().Scene().PosePicture().isNull());
    FPlayer->RunPass();
    QVERIFY(!FPlayer->Runtime().Scene().CurrentChar());
    QVERIFY(FPlayer->Runtime().Scene().PosePicture().isNull());
}

void TstStep::failingLinesAreLeftBehind_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("message");
    QTest::addRow("unclosed pose") << "Anna(happy: Hi"
                                   << "Invalid unclosed character state.";
    QTest::addRow("no closing parenthesis") << "Anna(happy, left: Hi"
                                            << "Invalid unclosed character state.";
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
    QCOMPARE(FPlayer->Runtime().Document().CurrentLine(), 1);
    QCOMPARE(FPlayer->Runtime().RunState(), rsRunning);
    // The next pass goes on with the following line and reports nothing again.
    FPlayer->RunPass();
    QCOMPARE(FErrors.size(), 1);
    QCOMPARE(FPlayer->Runtime().Scene().TextBox().FScroller.Text(), " next");
}

void TstStep::wait_data()
{
    QTest::addColumn<QString>("interval");
    QTest::addColumn<uint>("minWaited");
    QTest::addColumn<uint>("maxWaited");
    QTest::addRow("zero") << "0" << 0u << 0u;
    QTest::addRow("quarter second") << "250" << 250u << 260u;
    QTest::addRow("hexadecimal") << "$64" << 100u << 110u;
    QTest::addRow("negative does not wait") << "-5" << 0u << 0u;
}

void TstStep::wait()
{
    QFETCH(QString, interval);
    QFETCH(uint, minWaited);
    QFETCH(uint, maxWaited);
    OpenStory("@wait " + interval + "\nAnna: after\n");
    const uint32_t before = FClock->Ticks();
    FPlayer->RunPass();
    const uint32_t waited = FClock->Ticks() - before;
    QVERIFY2(waited >= minWaited && waited <= maxWaited, qPrintable(QString::number(waited)));
    // The same pass goes on after the wait, and the state returns to running first.
    QCOMPARE(FPlayer->Runtime().Scene().TextBox().FScroller.Text(), " after");
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitClick);
    QVERIFY(FErrors.isEmpty());
}

void TstStep::waitKeepsTheFrameAlive()
{
    // A glide of one second, half of which passes inside the wait.
    OpenStory("@bgpos 0, 384, 1000\n@wait 500\n@waitclk\n");
    FPlayer->RunPass();
    const double x = FPlayer->Runtime().Scene().Background().Position().X;
    QVERIFY2(x > 200 && x < 312, qPrintable(QString::number(x)));
}

void TstStep::waitClick()
{
    Open("Anna: shown\n@waitclk\nAnna: next\n");
    FPlayer->Runtime().ClickAdvance();
    FPlayer->Runtime().ClickAdvance();
    FPlayer->RunPass();
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitClick);
    // The text window is left alone.
    QCOMPARE(FPlayer->Runtime().Scene().TextBox().FScroller.Text(), " shown");
    FPlayer->Runtime().ClickAdvance();
    FPlayer->RunPass();
    QCOMPARE(FPlayer->Runtime().Scene().TextBox().FScroller.Text(), " next");
}

void TstStep::clickWhileTyping()
{
    Open("Anna: a long line that takes a while to type\nAnna: next\n");
    const TTextBox &box = FPlayer->Runtime().Scene().TextBox();
    QVERIFY(box.IsTyping());
    FPlayer->KeyPressed(32);
    QVERIFY(!box.IsTyping());
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitClick);
    FPlayer->KeyPressed(13);
    QCOMPARE(FPlayer->Runtime().RunState(), rsRunning);
    FPlayer->RunPass();
    QCOMPARE(box.FScroller.Text(), " next");

    // Left alone, the typing clock finishes the line: 8 ms a character.
    FClock->Advance(5 * 8 + 1);
    FPlayer->Composer().UpdateFrame();
    QCOMPARE(box.FScroller.Shown(), 5);
    QVERIFY(!box.IsTyping());
}

void TstStep::exitCloses()
{
    Open("@exit\nAnna: never\n");
    QVERIFY(FPlayer->Closing());
    QCOMPARE(FPlayer->Runtime().RunState(), rsQuit);
    QCOMPARE(FPlayer->Runtime().Document().CurrentLine(), 1);
    QCOMPARE(FPlayer->Run(), 0);
}

void TstStep::passCap()
{
    QString script;
    for (int i = 0; i < TStoryRuntime::MaxLinesPerPass + 5; ++i) {
        script += "// filler\n";
    }
    Open(script + "Anna: end\n");
    QCOMPARE(FPlayer->Runtime().Document().CurrentLine(), TStoryRuntime::MaxLinesPerPass);
    QCOMPARE(FPlayer->Runtime().RunState(), rsRunning);
    FPlayer->RunPass();
    QCOMPARE(FPlayer->Runtime().Scene().TextBox().FScroller.Text(), " end");
}

// A long story keeps a bounded number of its commands ready, and each line still runs its
// own command, whichever lines share a place among those kept.
void TstStep::longScriptKeepsFewCommands()
{
    const int count = 3 * TLineTable::MaxKept + 7;
    QString script = "#top\n";
    qint64 sum = 0;
    for (int i = 0; i < count; ++i) {
        script += QString("@inc n, %1\n").arg(i % 1000);
        sum += i % 1000;
    }
    Open(script + "@inc round\n@if round < 2, goto top\n@set end\n");
    for (int pass = 0; pass < 10 && !FPlayer->Runtime().Variables().IsDefined(u"end"); ++pass) {
        FPlayer->RunPass();
    }
    QCOMPARE(qint64(FPlayer->Runtime().Variables().ValueOf(u"n")), 2 * sum);
    QVERIFY(FPlayer->Runtime().LineTable().KeptCommands() <= TLineTable::MaxKept);
    QVERIFY(FErrors.isEmpty());
    // Another script forgets them.
    Open("@set other\n");
    QCOMPARE(FPlayer->Runtime().LineTable().KeptCommands(), 1);
}

namespace {

// A clock on which every look costs a millisecond, as if each line took that long.
class TSlowLinesClock : public TManualClock
{
public:
    uint32_t Ticks() override
    {
        Advance(1);
        return TManualClock::Ticks();
    }
};

} // namespace

// Slow lines end a pass after its time is up, however few lines it ran; the next pass goes
// on from there.
void TstStep::passTimeCap()
{
    FClock = std::make_unique<TSlowLinesClock>();
    MakePlayer();
    Open("#loop\n@inc n\n@goto loop\n");
    const int first = FPlayer->Runtime().Variables().ValueOf(u"n");
    QVERIFY(first > 0);
    QVERIFY2(first < TStoryRuntime::MaxLinesPerPass / 2, qPrintable(QString::number(first)));
    QCOMPARE(FPlayer->NextDueMs(), 0u);
    FPlayer->RunPass();
    QVERIFY(FPlayer->Runtime().Variables().ValueOf(u"n") > first);
}

// A pass asked to end ends within a few hundred lines, as at its time limit; the next one
// goes on from there.
void TstStep::passInterrupt()
{
    bool stop = true;
    FPlayer->Runtime().SetPassInterrupt([&stop] { return stop; });
    Open("#loop\n@inc n\n@goto loop\n");
    const int first = FPlayer->Runtime().Variables().ValueOf(u"n");
    QVERIFY2(first > 0 && first < 256, qPrintable(QString::number(first)));
    stop = false;
    FPlayer->RunPass();
    QVERIFY(FPlayer->Runtime().Variables().ValueOf(u"n") > 1000);
}

// Players of one loaded script read its lines once between them; a player of another script
// keeps reading its own, though the first read the same line numbers.
void TstStep::lineKindsSharedOnlyForTheSameLines()
{
    const TScript::TPtr loaded
        = TScript::Load(WriteFile(QStringLiteral("commands.qiv"), "@set a, 1\n@set b, 2\n"));
    TStoryPlayer first(FClock.get(), std::make_unique<TClockedAudioOutput>(FClock.get()));
    first.Start();
    first.Runtime().OpenLoaded(loaded);
    first.RunPass();
    QCOMPARE(first.Runtime().Variables().ValueOf(u"b"), 2);

    FPlayer->Runtime().OpenLoaded(loaded);
    QCOMPARE(FPlayer->Runtime().Document().Script(), first.Runtime().Document().Script());
    FPlayer->RunPass();
    QCOMPARE(FPlayer->Runtime().Variables().ValueOf(u"b"), 2);

    OpenStory("Anna: Hello.\n@set c, 3\n");
    FPlayer->RunPass();
    QCOMPARE(FPlayer->Runtime().Scene().TextBox().FScroller.Text(), QString(" Hello."));
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join('\n')));
}

void TstStep::runsAtOnceWhileLinesRemain()
{
    QString script;
    for (int i = 0; i < TStoryRuntime::MaxLinesPerPass + 5; ++i) {
        script += "// filler\n";
    }
    Open(script + "Anna: end\n");
    // Lines are left for the next pass: the loop does not sleep.
    QCOMPARE(FPlayer->NextDueMs(), 0u);
}

void TstStep::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("advances");
    QTest::addRow("enter") << 13 << true;
    QTest::addRow("space") << 32 << true;
    QTest::addRow("up") << 38 << false;
    QTest::addRow("other key") << 0 << false;
}

void TstStep::keys()
{
    QFETCH(int, key);
    QFETCH(bool, advances);
    Open("@waitclk\n");
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitClick);
    FPlayer->KeyPressed(key);
    QCOMPARE(FPlayer->Runtime().RunState(), advances ? rsRunning : rsWaitClick);
}

void TstStep::menuKeys()
{
    Open("@item One, first\n@item Two, second\n@menu\n#first\n@set one\n#second\nAnna: chosen\n");
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitMenu);

    // Nothing highlighted: Enter does nothing.
    FPlayer->KeyPressed(13);
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitMenu);
    FPlayer->KeyPressed(38);
    QCOMPARE(FPlayer->Runtime().Scene().MenuBox().FSelected, 1);
    FPlayer->KeyPressed(40);
    QCOMPARE(FPlayer->Runtime().Scene().MenuBox().FSelected, 0);
    FPlayer->KeyPressed(38);
    FPlayer->KeyPressed(32);
    QCOMPARE(FPlayer->Runtime().RunState(), rsRunning);
    QVERIFY(!FPlayer->Runtime().Scene().MenuBox().Visible());
    QVERIFY(FPlayer->Runtime().Scene().MenuItems().isEmpty());
    FPlayer->RunPass();
    QCOMPARE(FPlayer->Runtime().Scene().TextBox().FScroller.Text(), " chosen");
    QCOMPARE(Vars(), "");
}

void TstStep::pointerClicks()
{
    Open("@waitclk\nAnna: typed out slowly\n");
    FPlayer->MouseDown(QPoint(20, 20));
    QCOMPARE(FPlayer->Runtime().RunState(), rsRunning);
    FPlayer->RunPass();
    QVERIFY(FPlayer->Runtime().Scene().TextBox().IsTyping());
    // Inside the text window too: the first click finishes the typing.
    FPlayer->MouseDown(QPoint(512, 700));
    QVERIFY(!FPlayer->Runtime().Scene().TextBox().IsTyping());
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitClick);
}

void TstStep::unknownCommand()
{
    Open("@foo 1, 2\n@foo\n");
    // An include that reaches the dispatcher (typed in the console) is unknown as well.
    Command("@include x.qiv, y");
    QVERIFY(FErrors.isEmpty());
    QVERIFY(Logged("Unrecognized command: foo 1, 2"));
    QVERIFY(Logged("Unrecognized command: foo "));
    QVERIFY(Logged("Unrecognized command: include x.qiv, y"));
    QCOMPARE(FPlayer->Runtime().Document().CurrentLine(), 2);
}

void TstStep::consoleEntry()
{
    Open("Anna: typing\n@waitclk\n");
    QVERIFY(FPlayer->Runtime().Scene().TextBox().IsTyping());

    // A typed wait does not wait and a typed command never changes the run state.
    const uint32_t before = FClock->Ticks();
    Command("@wait 5000");
    QCOMPARE(FClock->Ticks(), before);
    QVERIFY(Logged(">> @wait 5000"));
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitClick);

    Command("wait 5");
    QCOMPARE(FErrors, QStringList { "\"wait 5\" - not a command, missing \"@\" symbol." });
    QVERIFY(!Logged(">> wait 5"));

    // The line is logged before the command fails.
    Command("@wait");
    QVERIFY(Logged(">> @wait"));
    QCOMPARE(FErrors.last(), "Illegal \"wait\". No interval specified.");

    // An empty entry is a click: first it finishes the typing, then it releases any wait.
    Command("");
    QVERIFY(!FPlayer->Runtime().Scene().TextBox().IsTyping());
    Open("@item One, one\n@menu\n@set after\n");
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitMenu);
    Command("");
    QCOMPARE(FPlayer->Runtime().RunState(), rsRunning);
    FPlayer->RunPass();
    QCOMPARE(Vars(), "after=1");
}

void TstStep::openScriptStartsClean()
{
    Open(":-\n@item One, one\n@menu\n");
    QVERIFY(FPlayer->Runtime().TakeState().InTextBlock);
    QVERIFY(FPlayer->Runtime().Scene().MenuBox().Visible());
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitMenu);
    Open("not narration: spoken\n");
    QVERIFY(!FPlayer->Runtime().TakeState().InTextBlock);
    QVERIFY(FPlayer->Runtime().Scene().MenuItems().isEmpty());
    QVERIFY(!FPlayer->Runtime().Scene().MenuBox().Visible());
    QCOMPARE(FPlayer->Runtime().Scene().TextBox().Name(), "not narration");
}

void TstStep::fullStop_data()
{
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
    FPlayer->Guarded([&] { throw EQivError(message); });
    FPlayer->ShowQueuedErrors();
    QCOMPARE(FErrors, QStringList { shown });
}

void TstStep::missingFile()
{
    // Skipped, a missing file is logged and the story goes on.
    Play("@bg room\n@sound bang\n@set x, 1\n");
    QVERIFY(Logged("BG file not found: \"room\""));
    QCOMPARE(Vars(), "x=1");
    FPlayer->Runtime().SetSkipMissingFiles(false);
    Play("@sound bang\n@set y, 1\n");
    QCOMPARE(FErrors, QStringList { "Sound file not found: \"bang\"" });
}

void TstStep::exampleStoryPlaysThrough()
{
    // Played twice: the saved global counts the crossings.
    for (int run = 1; run <= 2; ++run) {
        if (run == 2) {
            MakePlayer();
        }
        FPlayer->Runtime().OpenScript(QStringLiteral(QIV_SOURCE_DIR "/examples/story/story.qiv"));
        int clicks = 0;
        for (; clicks < 1000 && !FPlayer->Closing(); ++clicks) {
            FPlayer->RunPass();
            FPlayer->Runtime().ClickAdvance();
            FPlayer->Runtime().ClickAdvance();
        }
        QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join('\n')));
        QVERIFY(FPlayer->Closing());
        QVERIFY(clicks > 10);
        QVERIFY2(!Log().contains("Unrecognized"), qPrintable(Log()));
        // Every picture and sound the story names is there.
        QVERIFY2(!Log().contains("file not found"), qPrintable(Log()));
        QVERIFY2(Logged("Playing sound \"foghorn\", vol=180."), qPrintable(Log()));
        QVERIFY2(Logged("Playing sound \"clock\", vol=200."), qPrintable(Log()));
        QVERIFY2(Logged("Dropping \"gulls6\"."), qPrintable(Log()));
        // Every pose the story names is registered.
        QVERIFY2(!Log().contains("Character pose not found"), qPrintable(Log()));
        QCOMPARE(FPlayer->Runtime().Variables().ValueOf(u"gTimesPlayed"), run);
        QCOMPARE(FPlayer->Runtime().Variables().ValueOf(u"flashes"), 3);
    }
}

void TstStep::idleStoryComposesNothing()
{
    MakePlayer(true);
    Open("Anna: short\n");
    // Typing composes frames until the line is out; then a waiting story draws nothing.
    for (int i = 0; i < 20; ++i) {
        FClock->Advance(16);
        FPlayer->RunPass();
    }
    QVERIFY(!FPlayer->Runtime().Scene().TextBox().IsTyping());
    const int rendered = FPlayer->Composer().RenderCount();
    QVERIFY(rendered > 0);
    for (int i = 0; i < 20; ++i) {
        FClock->Advance(16);
        FPlayer->RunPass();
    }
    QCOMPARE(FPlayer->Composer().RenderCount(), rendered);
}

void TstStep::sleepsUntilDue_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<uint>("least");
    QTest::addColumn<uint>("most");
    const uint idle = TStoryPlayer::MaxIdleMs, frame = TStoryPlayer::FrameIntervalMs;
    QTest::addRow("a click with nothing moving") << "@waitclk\n" << idle << idle;
    QTest::addRow("the story has ended") << "@set x\n" << idle << idle;
    QTest::addRow("a menu") << "@item A, a\n@menu\n#a\n" << idle << idle;
    QTest::addRow("typing") << ":-\nA page long enough to be typed for a while.\n-:\n"
                            << 1u << frame;
    QTest::addRow("a glide") << "@bgpos 0, 0, 5000\n@waitclk\n" << 1u << frame;
    QTest::addRow("a cursor strip of 80 ms frames") << "@cursor strip.png, 10, 10, 80\n@waitclk\n"
                                                    << frame << 80u;
    QTest::addRow("a hidden text window's cursor")
        << "@cursor strip.png, 10, 10, 80\n@hidetw\n@waitclk\n"
        << idle << idle;
}

void TstStep::sleepsUntilDue()
{
    QFETCH(QString, script);
    QFETCH(uint, least);
    QFETCH(uint, most);
    QImage strip(40, 10, QImage::Format_RGB32);
    strip.fill(Qt::red);
    QVERIFY(strip.save(ImagePath("strip.png")));
    Open(script);
    FClock->Advance(TStoryPlayer::FrameIntervalMs);
    FPlayer->RunPass();
    const uint32_t due = FPlayer->NextDueMs();
    QVERIFY2(due >= least && due <= most, qPrintable(QString::number(due)));
    QVERIFY(FErrors.isEmpty());
}

// The page a click shows is on screen at once, and its first letter as soon as the clock
// types it, not a whole frame interval after the page.
void TstStep::firstLetterAfterAClick()
{
    MakePlayer(true);
    Open(":-\nFirst page.\nSecond page.\n-:\n@waitclk\n");
    for (int i = 0; i < 50 && FPlayer->Runtime().Scene().TextBox().IsTyping(); ++i) {
        FClock->Advance(TStoryPlayer::FrameIntervalMs);
        FPlayer->RunPass();
    }
    // The loop sleeps while the page waits, and the click ends the sleep.
    FPlayer->SleepUntilDue();
    int frames = 0;
    QObject::connect(FPlayer.get(), &TStoryPlayer::FrameChanged, [&] { ++frames; });
    FPlayer->Runtime().ClickAdvance();
    FPlayer->RunPass();
    const TTextScroller &page = FPlayer->Runtime().Scene().TextBox().FScroller;
    QCOMPARE(page.Text(), QStringLiteral("Second page."));
    QCOMPARE(page.Shown(), 0);
    QVERIFY(frames > 0);
    const uint32_t due = FPlayer->NextDueMs();
    QCOMPARE(due, uint32_t(page.MsToNextLetter()));
    QVERIFY2(due < TStoryPlayer::FrameIntervalMs, qPrintable(QString::number(due)));
    frames = 0;
    FClock->Advance(due);
    FPlayer->RunPass();
    QCOMPARE(page.Shown(), 1);
    QCOMPARE(frames, 1);
    // From there on frames keep their pace.
    FClock->Advance(page.MsToNextLetter());
    FPlayer->RunPass();
    QCOMPARE(frames, 1);
    QVERIFY(FErrors.isEmpty());
}

QTEST_MAIN(TstStep)
#include "tst_step.moc"

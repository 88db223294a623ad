// Breakpoints and stepping through the story player: where the story pauses, how it goes
// on, what still works while it is paused, and the console words that do the same.
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "PlayerFixture.h"
#include "Reference.h"

namespace {

// Lines counted from 0.
const char *const CallsScript = "#start\n" // 0
                                "@set a, 1\n" // 1
                                "@call sub\n" // 2
                                "@set b, 1\n" // 3
                                "@waitclk\n" // 4
                                "@set c, 1\n" // 5
                                "@waitclk\n" // 6
                                "#sub\n" // 7
                                "@inc n\n" // 8
                                "@call deeper\n" // 9
                                "@return\n" // 10
                                "#deeper\n" // 11
                                "// a comment\n" // 12
                                "@inc d\n" // 13
                                "@return\n"; // 14

} // namespace

class TstDebugger : public QObject, private TPlayerFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void breakpointPausesBeforeItsLine();
    void steps_data();
    void steps();
    void pausedStoryStaysLive();
    void clickWhilePausedIsKept();
    void consoleWords();
    void breakpointsBelongToTheScript();

private:
    // Runs passes; the line the story is paused at, -1 when it is not paused.
    int Settle();
};

void TstDebugger::init()
{
    Prepare();
    MakePlayer();
    FPlayer->Debugger().SetHelp(ConsoleHelp);
}

void TstDebugger::cleanup()
{
    FPlayer.reset();
}

int TstDebugger::Settle()
{
    for (int i = 0; i < 5; ++i) {
        FPlayer->RunPass();
    }
    return FPlayer->Debugger().Paused() ? FPlayer->Runtime().Document().CurrentLine() : -1;
}

void TstDebugger::breakpointPausesBeforeItsLine()
{
    OpenStory(CallsScript);
    QSignalSpy pauses(FPlayer.get(), &TStoryPlayer::PauseChanged);
    FPlayer->Debugger().SetBreakpoint(8, true);
    QCOMPARE(Settle(), 8);
    QCOMPARE(Vars(), QString("a=1"));
    QCOMPARE(FPlayer->Runtime().RunState(), rsRunning);
    QCOMPARE(FPlayer->Runtime().Document().StackDepth(), 1);
    QCOMPARE(pauses.size(), 1);
    QCOMPARE(pauses.at(0).at(0).toInt(), 8);
    QVERIFY(Logged("Paused before line 9 (" + FDir->filePath("story.qiv") + ":9)."));
    // Paused, the main loop sleeps as it does while the story waits.
    QVERIFY(FPlayer->NextDueMs() > 0);

    // Going on runs the paused line itself and stops at the next hit only.
    FPlayer->Debugger().SetBreakpoint(5, true);
    FPlayer->Debugger().Continue();
    QCOMPARE(pauses.size(), 2);
    QCOMPARE(pauses.at(1).at(0).toInt(), -1);
    QCOMPARE(Settle(), -1);
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitClick);
    QCOMPARE(Vars(), QString("a=1 n=1 d=1 b=1"));
    FPlayer->Runtime().ClickAdvance();
    QCOMPARE(Settle(), 5);
    FPlayer->Debugger().ToggleBreakpoint(5);
    FPlayer->Debugger().Continue();
    QCOMPARE(Settle(), -1);
    QCOMPARE(Vars(), QString("a=1 n=1 d=1 b=1 c=1"));
    QCOMPARE(FPlayer->Debugger().Breakpoints(), QList<int> { 8 });
}

void TstDebugger::steps_data()
{
    QTest::addColumn<int>("breakpoint");
    // Actions one after another: over, into, out, continue, click.
    QTest::addColumn<QStringList>("actions");
    // The line the story is paused at after each action, -1 when it is not paused.
    QTest::addColumn<QList<int>>("paused");
    QTest::addRow("over a call") << 2 << QStringList { "over" } << QList<int> { 3 };
    QTest::addRow("into a call") << 2 << QStringList { "into" } << QList<int> { 8 };
    QTest::addRow("into skips labels and comments")
        << 9 << QStringList { "into" } << QList<int> { 13 };
    QTest::addRow("out of a call") << 8 << QStringList { "out" } << QList<int> { 3 };
    QTest::addRow("out of a nested call") << 13 << QStringList { "out" } << QList<int> { 10 };
    QTest::addRow("over a return") << 10 << QStringList { "over" } << QList<int> { 3 };
    QTest::addRow("over and over")
        << 1 << QStringList { "over", "over", "over" } << QList<int> { 2, 3, 4 };
    QTest::addRow("out at the top runs on") << 1 << QStringList { "out" } << QList<int> { -1 };
    QTest::addRow("continue") << 2 << QStringList { "continue" } << QList<int> { -1 };
    // A step over a wait for a click waits; the click ends the wait as always.
    QTest::addRow("over a wait") << 4 << QStringList { "over", "click" } << QList<int> { -1, 5 };
}

void TstDebugger::steps()
{
    QFETCH(int, breakpoint);
    QFETCH(QStringList, actions);
    QFETCH(QList<int>, paused);
    OpenStory(CallsScript);
    FPlayer->Debugger().SetBreakpoint(breakpoint, true);
    QCOMPARE(Settle(), breakpoint);
    FPlayer->Debugger().SetBreakpoint(breakpoint, false);
    QList<int> seen;
    for (const QString &action : actions) {
        if (action == "over") {
            FPlayer->Debugger().StepOver();
        } else if (action == "into") {
            FPlayer->Debugger().StepInto();
        } else if (action == "out") {
            FPlayer->Debugger().StepOut();
        } else if (action == "continue") {
            FPlayer->Debugger().Continue();
        } else {
            FPlayer->Runtime().ClickAdvance();
        }
        seen.append(Settle());
    }
    QCOMPARE(seen, paused);
}

void TstDebugger::pausedStoryStaysLive()
{
    OpenStory("@bgpos 0, 0, 1000\n@set a, 1\n#there\n@set b, 1\n@waitclk\n");
    FPlayer->Debugger().SetBreakpoint(1, true);
    QCOMPARE(Settle(), 1);
    // The background glides on while the story waits at the breakpoint.
    const double start = FPlayer->Runtime().Scene().Background().Position().X;
    FClock->Advance(500);
    FPlayer->RunPass();
    QVERIFY(FPlayer->Runtime().Scene().Background().Position().X != start);
    // Typed commands run; a jump moves the pause, and the story goes on from there.
    Command("@set typed, 7");
    QCOMPARE(Vars(), QString("typed=7"));
    FPlayer->Runtime().JumpTo("there");
    QCOMPARE(Settle(), 2);
    FPlayer->Debugger().Continue();
    QCOMPARE(Settle(), -1);
    QCOMPARE(Vars(), QString("typed=7 b=1"));
}

void TstDebugger::clickWhilePausedIsKept()
{
    OpenStory("@set a, 1\nAnna: Hello there\n@set b, 1\n@waitclk\n");
    FPlayer->Debugger().SetBreakpoint(1, true);
    QCOMPARE(Settle(), 1);
    FPlayer->ViewportClicked(QPoint(10, 10));
    QCOMPARE(Settle(), 1);
    QCOMPARE(FPlayer->Runtime().RunState(), rsRunning);
    // The kept click meets the text as soon as it is shown: it finishes the typing, and
    // the next click goes on.
    FPlayer->Debugger().Continue();
    QCOMPARE(Settle(), -1);
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitClick);
    QVERIFY(!FPlayer->Runtime().Scene().TextBox().IsTyping());
    QCOMPARE(Vars(), QString("a=1"));
    FPlayer->KeyPressed(13);
    Settle();
    QCOMPARE(Vars(), QString("a=1 b=1"));
}

void TstDebugger::consoleWords()
{
    OpenStory(CallsScript);
    const QString story = FDir->filePath("story.qiv");
    Command(".break 3");
    Command(".break story.qiv:10");
    QCOMPARE(FPlayer->Debugger().Breakpoints(), (QList<int> { 2, 9 }));
    Command(".breaks");
    QVERIFY(Logged(">> .breaks"));
    QVERIFY(Logged("Breakpoint at line 3 (" + story + ":3): @call sub"));
    QVERIFY(Logged("Breakpoint at line 10 (" + story + ":10): @call deeper"));
    QCOMPARE(Settle(), 2);
    Command(".stepin");
    QCOMPARE(Settle(), 8);
    Command(".step");
    QCOMPARE(Settle(), 9);
    Command(".stepout");
    QCOMPARE(Settle(), 3);
    Command(".break " + story + ":10");
    Command(".continue");
    QCOMPARE(Settle(), -1);
    QCOMPARE(FPlayer->Debugger().Breakpoints(), QList<int> { 2 });
    QVERIFY(FErrors.isEmpty());

    // Anything else is a command or fails as before; the entry stays for mending.
    Command("@set typed, 1");
    QVERIFY(Vars().contains("typed=1"));
    Command(".bogus");
    Command(".continue now");
    Command(".break 99");
    Command(".break nosuch.qiv:5");
    Command(".break " + story + ":99");
    Command(".break");
    Command("break 3");
    QCOMPARE(FErrors,
        (QStringList {
            "Unknown debugger word \".bogus\". Words: .break, .breaks, .continue, .step, .stepin, "
            ".stepout, .help.",
            ".continue takes nothing after it.", "No such line in the script: 99.",
            "No such file in the script: \"nosuch.qiv\".",
            "No such line in the script: " + story + ":99.",
            ".break needs a line: .break LINE or .break FILE:LINE.",
            "\"break 3\" - not a command, missing \"@\" symbol." }));
    // .help: the words and the commands; .help NAME: the command's entry, under either
    // spelling, with or without its "@".
    FErrors.clear();
    Command(".help");
    QVERIFY(FLog.filter(QRegularExpression("^Console words: .*\\.help NAME")).size() == 1);
    QVERIFY(
        FLog.filter(QRegularExpression("^Commands: reset, exit, wait, .*fontsz/fontsize, ")).size()
        == 1);
    Command(".help BGMUSIC");
    QVERIFY(Logged("@bgmusic"));
    QVERIFY(Logged("    @bgmusic NAME [, fade [, VOLUME]]"));
    Command(".help @fontsize");
    QVERIFY(Logged("@fontsz, @fontsize"));
    // .help TOPIC: the part of the reference that a word names, in plain text.
    for (const auto &[topic, heading, line] : {
             std::tuple { "markup", "Markup", "| ** | bold on or off |" },
             std::tuple { "colors", "Colours", "" },
             std::tuple { "SIZES", "Sizes", "" },
             std::tuple { "conditions", "Conditions", "" },
             std::tuple { "fonts", "Fonts", "Commands: @font" },
         }) {
        FLog.clear();
        Command(QString(".help ") + topic);
        // After the entry as typed, the heading.
        QVERIFY2(FLog.size() > 1 && FLog.at(1) == heading, qPrintable(FLog.join('\n')));
        QVERIFY(FLog.size() > 3);
        if (*line) {
            QVERIFY2(FLog.filter(line).size() >= 1, qPrintable(FLog.join('\n')));
        }
    }
    QVERIFY(FErrors.isEmpty());
    Command(".help frobnicate");
    QCOMPARE(FErrors,
        QStringList { "No command or topic \"frobnicate\" in the reference; .help lists them." });
    // An empty entry is a click.
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitClick);
    Command("");
    QCOMPARE(FPlayer->Runtime().RunState(), rsRunning);
}

void TstDebugger::breakpointsBelongToTheScript()
{
    OpenStory(CallsScript);
    FPlayer->Debugger().SetBreakpoint(2, true);
    QCOMPARE(Settle(), 2);
    QSignalSpy changed(FPlayer.get(), &TStoryPlayer::BreakpointsChanged);
    // Restart goes on from the first line without the pause, keeping the breakpoints.
    FPlayer->Runtime().Restart();
    QVERIFY(!FPlayer->Debugger().Paused());
    QCOMPARE(Settle(), 2);
    // Another script has none.
    OpenStory("@set x, 1\n@waitclk\n");
    QVERIFY(FPlayer->Debugger().Breakpoints().isEmpty());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(Settle(), -1);
    QVERIFY_THROWS_EXCEPTION(EQivError, FPlayer->Debugger().SetBreakpoint(2, true));
}

QTEST_MAIN(TstDebugger)
#include "tst_debugger.moc"

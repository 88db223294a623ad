// Reading the script again while the story plays: the story goes on at the same place of
// the edited script, and the returns of open calls and the breakpoints move with it.
#include <QTest>

#include "PlayerFixture.h"

namespace {

// The story stands after the second wait, at line 9 (from 0): #harbour + 3.
const char *const Original = "#start\n"
                             "@product Tests\n"
                             "@char Anna\n"
                             "@bg red\n"
                             "@set a, 1\n"
                             "@waitclk\n"
                             "#harbour\n"
                             "@set b, 1\n"
                             "@waitclk\n"
                             "@set c, 1\n"
                             "@waitclk\n";

} // namespace

class TstReload : public QObject, private TPlayerFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void goesOnAtTheSamePlace_data();
    void goesOnAtTheSamePlace();
    void returnsAndBreakpointsMove();
    void jumpsFollowTheEditedLabels_data();
    void jumpsFollowTheEditedLabels();
    void heldScriptStaysWhole();
    void unreadableScriptChangesNothing();

private:
    void Reload(const QString &script);
};

void TstReload::init()
{
    Prepare();
    MakePlayer();
}

void TstReload::cleanup()
{
    FPlayer.reset();
}

void TstReload::Reload(const QString &script)
{
    WriteFile(QStringLiteral("story.qiv"), script.toUtf8());
    FPlayer->Guarded([&] { FPlayer->Debugger().ReloadScript(); });
    FPlayer->ShowQueuedErrors();
}

void TstReload::goesOnAtTheSamePlace_data()
{
    QTest::addColumn<QString>("edited");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("logged");
    // What the story sets after the click that follows the reload.
    QTest::addColumn<QString>("vars");
    QTest::addRow("lines inserted above")
        << QString(Original).replace("#harbour\n", "@set x, 1\n@set y, 1\n\n#harbour\n") << 12
        << "Reloaded: line 10 is now line 13."
        << "a=1 b=1 c=1";
    QTest::addRow("lines inserted below") << QString(Original) + "@set d, 1\n@set e, 1\n"
                                          << 9 << "Reloaded: line 10 is now line 10."
                                          << "a=1 b=1 c=1";
    // Lines between the label and the place do not move the story off its line.
    QTest::addRow("line inserted after the label")
        << QString(Original).replace("#harbour\n", "#harbour\n@set h, 1\n") << 10
        << "Reloaded: line 10 is now line 11."
        << "a=1 b=1 c=1";
    QTest::addRow("label deleted")
        << QString(Original).replace("#harbour\n", "") << 8 << "Reloaded: line 10 is now line 9."
        << "a=1 b=1 c=1";
    // A line edited in place is still the story's line.
    QTest::addRow("line edited") << QString(Original).replace("@set c, 1\n", "@set d, 1\n") << 9
                                 << "Reloaded: line 10 is now line 10."
                                 << "a=1 b=1 d=1";
    QTest::addRow("line deleted") << QString(Original).replace("@set c, 1\n",
        "") << 6 << "Reloaded: line 10 is gone; the story goes on from #harbour (line 7)."
                                  << "a=1 b=1";
    QTest::addRow("line and label deleted")
        << QString(Original).replace("@set c, 1\n", "").replace("#harbour\n", "") << 0
        << "Reloaded: line 10 is gone; the story goes on from #start (line 1)."
        << "a=1 b=1";
}

void TstReload::goesOnAtTheSamePlace()
{
    QFETCH(QString, edited);
    QFETCH(int, line);
    QFETCH(QString, logged);
    QFETCH(QString, vars);
    Play(Original);
    Continue();
    QCOMPARE(FPlayer->Runtime().Document().CurrentLine(), 9);
    Reload(edited);
    QCOMPARE(FErrors, QStringList());
    QVERIFY2(Logged(logged), qPrintable(Log()));
    QCOMPARE(FPlayer->Runtime().Document().CurrentLine(), line);
    // Nothing else of the story changed: it still waits, with its variables, product,
    // characters and screen.
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitClick);
    QCOMPARE(Vars(), QString("a=1 b=1"));
    QCOMPARE(FPlayer->Runtime().Globals().ProductName(), QString("Tests"));
    QCOMPARE(FPlayer->Runtime().Scene().Characters().Count(), 1);
    QCOMPARE(FPlayer->Runtime().Scene().Background().Color(), 0x0000FF);
    Continue();
    QCOMPARE(Vars(), vars);
}

void TstReload::returnsAndBreakpointsMove()
{
    const QString script = "#start\n" // 0
                           "@call sub\n" // 1
                           "@set back, 1\n" // 2
                           "@waitclk\n" // 3
                           "#sub\n" // 4
                           "@waitclk\n" // 5
                           "@set late, 1\n" // 6
                           "@return\n"; // 7
    OpenStory(script);
    FPlayer->Debugger().SetBreakpoint(6, true);
    FPlayer->RunPass();
    QCOMPARE(FPlayer->Runtime().Document().StackFrames(), QList<int> { 2 });
    // Lines above the caller and inside the called section.
    Reload(QString(script)
               .replace("#start\n", "// the beginning\n#start\n")
               .replace("#sub\n", "@set early, 1\n#sub\n"));
    QVERIFY(Logged("Reloaded: line 7 is now line 9."));
    QCOMPARE(FPlayer->Runtime().Document().CurrentLine(), 8);
    QCOMPARE(FPlayer->Runtime().Document().StackFrames(), QList<int> { 3 });
    QCOMPARE(FPlayer->Debugger().Breakpoints(), QList<int> { 8 });
    FPlayer->Runtime().ClickAdvance();
    FPlayer->RunPass();
    QVERIFY(FPlayer->Debugger().Paused());
    QCOMPARE(FPlayer->Runtime().Document().CurrentLine(), 8);
    FPlayer->Debugger().Continue();
    FPlayer->RunPass();
    QCOMPARE(Vars(), QString("late=1 back=1"));

    // A breakpoint whose line is gone goes with it.
    Reload(QString(script).replace("@set late, 1\n", ""));
    QVERIFY(FPlayer->Debugger().Breakpoints().isEmpty());
    QVERIFY2(
        Logged("Reloaded: the breakpoint at line 9 is gone with its line."), qPrintable(Log()));
}

void TstReload::jumpsFollowTheEditedLabels_data()
{
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("vars");
    QTest::addColumn<QStringList>("errors");
    // The story waits at line 3, «@goto top», which it ran before; before it ran, the label
    // was at line 0.
    QTest::addRow("label moved") << "#start\n@set moved, 1\n@waitclk\n@goto top\n#top\n@set there\n"
                                 << "n=1 there=1" << QStringList {};
    QTest::addRow("label gone") << "#again\n@inc n\n@waitclk\n@goto top\n@set missed\n"
                                << "n=1" << QStringList { "Label not found: top." };
    QTest::addRow("jump to another label")
        << "#top\n@set wrong\n@waitclk\n@goto Again\n#AGAIN\n@set there\n"
        << "n=1 there=1" << QStringList {};
}

// The jumps of the reloaded script go where its own labels are, even a jump whose line the
// story already ran.
void TstReload::jumpsFollowTheEditedLabels()
{
    QFETCH(QString, edited);
    QFETCH(QString, vars);
    QFETCH(QStringList, errors);
    Play("#top\n@inc n\n@waitclk\n@goto top\n");
    Continue();
    QCOMPARE(Vars(), QString("n=2"));
    FPlayer->Runtime().Variables().SetVar("n", 1);
    Reload(edited);
    // A label gone is no failure of the reload: the jump fails when it runs.
    QCOMPARE(FErrors, QStringList());
    QCOMPARE(FPlayer->Runtime().Document().CurrentLine(), 3);
    Continue();
    QCOMPARE(Vars(), vars);
    QCOMPARE(FErrors, errors);
}

// A reload makes another script; a player still playing the old one (as a job of the
// explorer would) plays it as it was read.
void TstReload::heldScriptStaysWhole()
{
    Play(Original);
    const TScript::TPtr old = FPlayer->Runtime().Document().Script();
    const QStringList lines = old->Lines();
    TStoryPlayer other(FClock.get(), std::make_unique<TClockedAudioOutput>(FClock.get()));
    other.Start();
    other.Runtime().OpenLoaded(old);

    Reload(QString(Original).replace("#harbour\n@set b, 1\n", "@set z, 1\n#harbour\n"));
    QCOMPARE(FErrors, QStringList());
    QVERIFY(FPlayer->Runtime().Document().Script() != old);
    QCOMPARE(FPlayer->Runtime().Document().FindLabel("harbour"), 7);

    QCOMPARE(other.Runtime().Document().Script(), old);
    QCOMPARE(old->Lines(), lines);
    QCOMPARE(old->FindLabel("harbour"), 6);
    other.Runtime().GotoLabel("harbour");
    other.RunPass();
    QCOMPARE(other.Runtime().Variables().ValueOf(u"b"), 1);
    QCOMPARE(other.Runtime().Variables().ValueOf(u"z"), 0);
}

void TstReload::unreadableScriptChangesNothing()
{
    Play(Original);
    const QStringList lines = FPlayer->Runtime().Document().Lines();
    const TScript::TPtr script = FPlayer->Runtime().Document().Script();
    Reload(QString(Original) + "@include gone.qiv\n");
    QVERIFY(QFile::remove(FDir->filePath("story.qiv")));
    FPlayer->Guarded([&] { FPlayer->Debugger().ReloadScript(); });
    FPlayer->ShowQueuedErrors();
    QCOMPARE(FErrors,
        (QStringList {
            "Cannot open file \"" + FDir->filePath("gone.qiv") + "\". No such file or directory.",
            "Cannot open file \"" + FDir->filePath("story.qiv")
                + "\". No such file or directory." }));
    QCOMPARE(FPlayer->Runtime().Document().Lines(), lines);
    QCOMPARE(FPlayer->Runtime().Document().Script(), script);
    QCOMPARE(FPlayer->Runtime().Document().CurrentLine(), 6);
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitClick);
}

QTEST_MAIN(TstReload)
#include "tst_reload.moc"

// The three resets, Restart and Jump To, and the commands that say where the story is:
// title, chapter, section and scene.
#include <QTest>
#include <QTimer>

#include "PlayerFixture.h"
#include "audio/AudioFixtures.h"

// Plays short scripts on a player with a test clock, then reads the scene, the variables, the run
// state and the errors to see what each way of starting over keeps and what it clears. A test
// writes its script, lets it run to its first wait, moves on with a click or a direct call to the
// runtime, and compares. The player, the clock and the collected errors belong to the fixture, so
// a test has to open its story before it reads them. Signals are connected before the pass that
// should emit them.
class TstResets : public QObject, private TPlayerFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void resetScene();
    void restart_data();
    void restart();
    void loadStartsClean();
    void debuggerEndsWaits_data();
    void debuggerEndsWaits();
    void jumpTo();
    void chapter_data();
    void chapter();
    void section();
    void title();
};

// Qt Test calls this before every data row as well as every test, so no row sees the variables or
// the scene of the row before. The picture's 100 by 40 is the size resetScene() expects of the
// pose.
void TstResets::init()
{
    Prepare();
    QImage picture(100, 40, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(ImagePath("pic.png")));
    MakePlayer();
}

void TstResets::cleanup()
{
    FPlayer.reset();
}

void TstResets::resetScene()
{
    // The script moves each setting off its default before @reset, so a default found afterwards
    // is the reset's work. #scene is the line right after its own @call and nothing returns from
    // it, which leaves one open return on the stack for the depth check.
    Play("@call scene\n#scene\n@set kept, 1\n@char Anna\n@pose Anna, , pic.png\n@img logo, "
         "pic.png, 5, 5\n"
         "@item One, one\n@bg pic\n@bgfree\n@bgpos 1, 2\n@bgzoom 300\n@bgtint red, 50\n"
         "@font Serif, 30, red\n@charfont Mono\n@namefontsize 40\n@twpos 0, 0, 100, 100\n"
         "@twmargin 1\n@twcolor red\n@twalpha 9\n@hidetw\n@cursor pic.png, 10, 10, 99\n"
         "@title Kept\nAnna.\n@reset\n@waitclk\n");
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join('\n')));
    const TStoryPlayer &p = *FPlayer;
    const TBgControl &bg = p.Runtime().Scene().Background();
    const TTextBox &box = p.Runtime().Scene().TextBox();
    // Put back: the background (but its tint), the fonts, the text window and the menu box.
    QVERIFY(bg.Picture().isNull());
    QCOMPARE(bg.Color(), 0);
    QVERIFY(bg.Fit());
    QCOMPARE(bg.Position().X, 512.0);
    QCOMPARE(bg.Position().Y, 384.0);
    QCOMPARE(bg.Zoom(), 100.0);
    QCOMPARE(bg.TintAlpha(), 50.0);
    QCOMPARE(box.BoxRect(), (TRect { 10, 585, 1014, 763 }));
    QCOMPARE(box.Margins().Left, 20);
    QCOMPARE(box.FBox.Color(), 0x808080);
    QCOMPARE(box.FBox.Alpha(), 200);
    QVERIFY(box.Visible());
    QCOMPARE(box.FScroller.Font(), DefaultFont());
    QCOMPARE(box.FScroller.FMsPerChar, 8);
    // The typed text goes, while the name of its speaker stays, as checked below.
    QCOMPARE(box.FScroller.Text(), QString());
    QCOMPARE(box.NameFont(), DefaultFont());
    QCOMPARE(p.Runtime().Scene().MenuBox().Font(), DefaultFont());
    // Left alone: variables, characters, the shown pose, images, menu items, the call
    // stack, the speaker's name and the title.
    QCOMPARE(Vars(), "kept=1");
    QCOMPARE(p.Runtime().Scene().Characters().Count(), 1);
    QVERIFY(p.Runtime().Scene().CurrentChar());
    QCOMPARE(p.Runtime().Scene().PosePicture().size(), QSize(100, 40));
    QCOMPARE(p.Runtime().Scene().ScreenObjects().Count(), 0); // bg dropped it
    QCOMPARE(p.Runtime().Scene().MenuItems().size(), 1);
    QCOMPARE(p.Runtime().Document().StackDepth(), 1);
    QCOMPARE(box.Name(), "Anna");
    QCOMPARE(p.Runtime().Scene().Title(), "Kept");
    // The @waitclk after @reset was reached: a reset does not end the pass or move the story.
    QCOMPARE(p.Runtime().RunState(), rsWaitClick);
}

void TstResets::restart_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<TRunState>("state");
    // A story that has run past its last line still reports rsRunning, so this row differs from a
    // restarted one by its line, not by its state.
    QTest::addRow("ended") << "@set x\n" << rsRunning;
    QTest::addRow("waiting for a click") << "Anna: hello\n" << rsWaitClick;
    QTest::addRow("in a menu") << ":-\n@item One, end\n@menu\n#end\n" << rsWaitMenu;
    QTest::addRow("waiting for a button") << "@button b, pic.png, 5, 5, end\n@choose\n#end\n"
                                          << rsWaitButton;
}

void TstResets::restart()
{
    QFETCH(QString, script);
    QFETCH(TRunState, state);
    Play("@product Tale\n@set gRuns\n@set local\n@section Start\n@inc count\n@chapter 1\n"
         "@bgtint red, 50\n@img logo, pic.png, 5, 5\n@char Anna\n@pose Anna, , pic.png\nAnna.\n"
         "@call sub\n#sub\n"
        + script);
    // Play() stops at @chapter 1, which waits for a click; this click takes the story through the
    // pose and the call to the wait that the row adds.
    Continue();
    QCOMPARE(FPlayer->Runtime().RunState(), state);
    // These values are checked before the restart so that the empty ones after it show a change.
    QCOMPARE(FPlayer->Runtime().Scene().Background().TintAlpha(), 50.0);
    QCOMPARE(FPlayer->Runtime().Scene().ChapterText(), "1.");
    QCOMPARE(FPlayer->Runtime().Document().StackDepth(), 1);

    FPlayer->Runtime().Restart();
    QCOMPARE(FPlayer->Runtime().RunState(), rsRunning);
    // Restart() only moves the story to its first line; nothing runs until the next pass.
    QCOMPARE(FPlayer->Runtime().Document().CurrentLine(), 0);
    QCOMPARE(FPlayer->Runtime().Document().StackDepth(), 0);
    QVERIFY(!FPlayer->Runtime().TakeState().InTextBlock);
    QVERIFY(!FPlayer->Runtime().Scene().MenuBox().Visible());
    QVERIFY(FPlayer->Runtime().Scene().MenuItems().isEmpty());
    QCOMPARE(FPlayer->Runtime().Scene().ChapterText(), QString());
    QCOMPARE(FPlayer->Runtime().Scene().SectionText(), QString());
    // The story looks as at its first start: no tint, no screen images, nobody shown.
    QCOMPARE(FPlayer->Runtime().Scene().Background().TintAlpha(), 0.0);
    QCOMPARE(FPlayer->Runtime().Scene().Background().TintColor(), 0);
    QCOMPARE(FPlayer->Runtime().Scene().ScreenObjects().Count(), 0);
    QVERIFY(!FPlayer->Runtime().Scene().CurrentChar());
    QVERIFY(FPlayer->Runtime().Scene().PosePicture().isNull());
    // Globals and the product stay; locals go.
    QCOMPARE(Vars(), "gRuns=1");
    QVERIFY(FPlayer->Runtime().Globals().HasProduct());
    // The story runs from its first line: the count starts again.
    FPlayer->RunPass();
    // The pass stops again at the click wait of @chapter 1, after @section and @inc. A count that
    // had outlived the restart would be 2 here.
    QCOMPARE(FPlayer->Runtime().Scene().ChapterText(), "1.");
    QCOMPARE(FPlayer->Runtime().Scene().SectionText(), "Start");
    QCOMPARE(FPlayer->Runtime().Variables().ValueOf(u"count"), 1);
    QVERIFY(FErrors.isEmpty());
}

void TstResets::loadStartsClean()
{
    Play("@bgtint red, 50\n@img logo, pic.png, 5, 5\n@waitclk\n");
    QCOMPARE(FPlayer->Runtime().Scene().ScreenObjects().Count(), 1);
    // The new script says nothing about tint or images, so opening it has to clear them without
    // any help from its commands.
    OpenStory("@waitclk\n");
    QCOMPARE(FPlayer->Runtime().Scene().Background().TintAlpha(), 0.0);
    QCOMPARE(FPlayer->Runtime().Scene().ScreenObjects().Count(), 0);
}

void TstResets::debuggerEndsWaits_data()
{
    QTest::addColumn<QString>("wait");
    QTest::addColumn<QString>("action");
    // Two waits by three actions give six rows, named like "@wait 20000, restart".
    for (const char *wait : { "@wait 20000", "@sound long, , , waitend" }) {
        for (const char *action : { "restart", "jump to", "label" }) {
            QTest::addRow("%s, %s", wait, action) << QString(wait) << QString(action);
        }
    }
}

// Restart, Jump To and the Labels page go on at once, however long the wait was to last;
// a sound waited for keeps playing.
void TstResets::debuggerEndsWaits()
{
    QFETCH(QString, wait);
    QFETCH(QString, action);
    QVERIFY(QDir().mkpath(FDir->filePath("sound")));
    WriteTone(FDir->filePath("sound/long.wav"), { 440, 20.0, 8000, 1, 0.5 });
    // The first run counts gRuns to 1 and enters the wait. A restart keeps this global, counts it
    // to 2 and skips to #done; otherwise the story would enter the wait again and the handler
    // below would restart it without end.
    OpenStory("@product Waits\n@inc gRuns\n@if gRuns > 1, goto done\n" + wait
        + "\n@set waited\n#done\n@waitclk\n");
    // Once the wait has begun, the action comes as the window's events come.
    QObject::connect(FPlayer.get(), &TStoryPlayer::RunStateChanged, FPlayer.get(), [&](int state) {
        // The signal also comes for the click wait at #done, which must not set off the action
        // again.
        if (state != rsWaitDelay && state != rsWaitSound) {
            return;
        }
        // The zero timer fires when the wait handles events, inside RunPass(). Called directly,
        // the action would run within the state signal, before the wait itself.
        QTimer::singleShot(0, FPlayer.get(), [&] {
            if (action == "restart") {
                FPlayer->Runtime().Restart();
            } else if (action == "jump to") {
                FPlayer->Runtime().JumpTo("done");
            } else {
                FPlayer->Runtime().GoOnFromLabel("done");
            }
        });
    });
    const uint32_t start = FClock->Ticks();
    FPlayer->RunPass();
    // The wait asks for 20000 ticks, so fewer than 1000 shows it was cut short. The unsigned
    // difference stays right even if the counter wraps.
    QVERIFY2(FClock->Ticks() - start < 1000, qPrintable(QString::number(FClock->Ticks() - start)));
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitClick);
    QCOMPARE(FPlayer->Runtime().Variables().ValueOf(u"gRuns"), action == "restart" ? 2 : 1);
    // An index of -1 means the variable was never created: the line after the wait did not run,
    // whichever action ended it.
    QCOMPARE(FPlayer->Runtime().Variables().IndexOf(u"waited"), -1);
    // Only the @sound rows started an effect, so the @wait rows expect silence.
    QCOMPARE(FPlayer->Runtime().Sound().IsEffectPlaying(), wait.startsWith("@sound"));
    QVERIFY(FErrors.isEmpty());
}

void TstResets::jumpTo()
{
    Play("@item One, one\n@item Two, two\n@menu\n#one\n@set one\n@waitclk\n#two\n@set two\n");
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitMenu);
    const int cursor = FPlayer->Runtime().Document().CurrentLine();
    // An empty answer (or Cancel) does nothing.
    FPlayer->Runtime().JumpTo(QString());
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitMenu);
    QCOMPARE(FPlayer->Runtime().Document().CurrentLine(), cursor);
    // A missing label fails and changes nothing.
    FPlayer->Guarded([&] { FPlayer->Runtime().JumpTo("nowhere"); });
    // The failure inside Guarded() reaches FErrors only once the queued errors are shown.
    FPlayer->ShowQueuedErrors();
    QCOMPARE(FErrors, QStringList { "Label not found: nowhere." });
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitMenu);
    QCOMPARE(FPlayer->Runtime().Document().CurrentLine(), cursor);
    // A label ends the wait; the open menu stays with its items.
    FPlayer->Runtime().JumpTo("TWO");
    QCOMPARE(FPlayer->Runtime().RunState(), rsRunning);
    QVERIFY(FPlayer->Runtime().Scene().MenuBox().Visible());
    QCOMPARE(FPlayer->Runtime().Scene().MenuItems().size(), 2);
    FPlayer->RunPass();
    // No "one" among the variables: the jump passed over that section instead of running down
    // through it.
    QCOMPARE(Vars(), "two=1");
}

void TstResets::chapter_data()
{
    // The number gets a full stop, and a subtitle follows after a space. With an empty subtitle,
    // quoted or not, the space goes too, so "2, " gives "2." and not "2. ".
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("text");
    QTest::addRow("name and subtitle") << "@chapter 2, The Storm"
                                       << "2. The Storm";
    QTest::addRow("name only") << "@chapter 2"
                               << "2.";
    QTest::addRow("empty subtitle") << "@chapter 2, "
                                    << "2.";
    QTest::addRow("quoted empty subtitle") << "@chapter 2, \"\""
                                           << "2.";
}

void TstResets::chapter()
{
    QFETCH(QString, line);
    QFETCH(QString, text);
    QString chapters;
    QObject::connect(FPlayer.get(), &TStoryPlayer::ChapterChanged,
        [&](const QString &shown) { chapters = shown; });
    // The line before the chapter puts a name in the window, so the hidden name checked below is
    // the chapter's doing.
    Play("Anna: before\n" + line + "\nAnna: after\n");
    Continue();
    const TTextBox &box = FPlayer->Runtime().Scene().TextBox();
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitClick);
    QCOMPARE(box.FScroller.Text(), text);
    QVERIFY(!box.NameShown());
    // Red is the lowest byte of a colour, so 0x00FFFF is yellow, and the 0xFFFF00 of the speech
    // below is cyan.
    QCOMPARE(box.FScroller.Font().Color, 0x00FFFF);
    QCOMPARE(FPlayer->Runtime().Scene().ChapterText(), text);
    QCOMPARE(chapters, text);
    // The next line of speech types in the character font again.
    Continue();
    QCOMPARE(box.FScroller.Font().Color, 0xFFFF00);
    QVERIFY(FErrors.isEmpty());
}

void TstResets::section()
{
    Play("@section The harbour\n@scene\n@section\n@chapter\n@title\n@scene Lamp room\n");
    // Errors come in script order. The first is from the bare @scene, which reports itself as
    // "section" because both set the same text. None of them stops the story, so the last line
    // still runs.
    QCOMPARE(FErrors,
        (QStringList { "Illegal \"section\". No name specified.",
            "Illegal \"section\". No name specified.", "Illegal \"chapter\". No name specified.",
            "Illegal \"title\". No text specified." }));
    QCOMPARE(FPlayer->Runtime().Scene().SectionText(), "Lamp room");
}

void TstResets::title()
{
    QString caption;
    QObject::connect(
        FPlayer.get(), &TStoryPlayer::TitleChanged, [&](const QString &title) { caption = title; });
    Play("@goto nowhere\n@title My Story\n@goto elsewhere\n");
    QCOMPARE(caption, "My Story");
    // Each error is shown under the title of its moment: the first jump fails before @title has
    // run and gets the default caption, the second gets the story's own.
    QCOMPARE(FCaptions, (QStringList { "QivParser", "My Story" }));
    QCOMPARE(FErrors, (QStringList { "Label not found: nowhere.", "Label not found: elsewhere." }));
}

QTEST_MAIN(TstResets)
#include "tst_resets.moc"

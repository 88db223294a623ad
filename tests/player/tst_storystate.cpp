// The story's state as one value. At every wait of the example story a save is made; loaded
// into a fresh player, it shows the same frame and goes on with the same frames and log
// for the next steps. Saves made before an edit find their line; bad saves change nothing;
// skip, auto-advance and the history move through the pages as a reader expects.
#include <QTemporaryDir>
#include <QTest>

#include "PlayerFixture.h"
#include "QivErrors.h"
#include "SaveFile.h"

namespace {

const QString ExampleStory = QStringLiteral(QIV_SOURCE_DIR "/examples/story/story.qiv");
// Small frames compose quickly and still show every layer.
const QSize Screen(256, 192);
constexpr int StepsAfter = 50;

// A player on its own clock, stepped the way a reader who clicks twice a frame would.
struct TRun
{
    TManualClock Clock;
    std::unique_ptr<TStoryPlayer> Player;
    QStringList Log;

    // The sound output starts at start, as the first player's did, so that it renders in
    // the same blocks: when an effect ends depends on them. The player's time is now.
    TRun(uint32_t start, uint32_t now)
    {
        Clock.Set(start);
        Player
            = std::make_unique<TStoryPlayer>(&Clock, std::make_unique<TClockedAudioOutput>(&Clock));
        Clock.Set(now);
        QObject::connect(Player.get(), &TStoryPlayer::LogLine,
            [this](const QString &line) { Log.append(line); });
        QObject::connect(
            Player.get(), &TStoryPlayer::CloseRequested, Player.get(), [this] { Player->Close(); });
        Player->SetErrorBox(
            [this](const QString &, const QString &message) { Log.append("ERROR " + message); });
        Player->Start();
        Player->Composer().SetScreenSize(Screen);
        Player->Composer().UpdateFrame();
    }

    size_t FrameHash()
    {
        Player->Composer().UpdateFrame();
        const QImage &frame = Player->Composer().Frame();
        return qHashBits(frame.constBits(), size_t(frame.sizeInBytes()));
    }

    void Clicks()
    {
        Player->Runtime().ClickAdvance();
        Player->Runtime().ClickAdvance();
    }

    // One frame of time, a pass, and what it showed and logged.
    QPair<size_t, QStringList> Step()
    {
        Log.clear();
        Clock.Advance(16);
        Player->RunPass();
        return { FrameHash(), Log };
    }
};

struct TSavePoint
{
    int Step = 0;
    uint32_t Tick = 0;
    QByteArray Save;
    QList<TQivVariable> Globals;
};

} // namespace

class TstStoryState : public QObject, private TPlayerFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void roundTripAtEveryWait();
    void savesFindTheirLineAfterEdits_data();
    void savesFindTheirLineAfterEdits();
    void badSavesChangeNothing();
    void skipStopsAtUnseenPagesAndMenus();
    void autoAdvanceReachesTheMenu();
    void historyKeepsThePagesInOrder();
    void thumbnailWithoutCounter();
    void firstVersionSavesLoad_data();
    void firstVersionSavesLoad();
};

void TstStoryState::init()
{
    Prepare();
    MakePlayer(true);
}

void TstStoryState::cleanup()
{
    FPlayer.reset();
}

void TstStoryState::roundTripAtEveryWait()
{
    QTemporaryDir saves;
    QList<QPair<size_t, QStringList>> steps;
    // A save takes a glide at its end: while the story glides, its frames differ.
    QList<bool> gliding;
    QList<TSavePoint> points;
    {
        TRun a(1000, 1000);
        a.Player->Runtime().OpenScript(ExampleStory);
        int lastLine = -1;
        TRunState lastState = rsRunning;
        for (int i = 0; i < 3000 && !a.Player->Closing(); ++i) {
            steps.append(a.Step());
            gliding.append(a.Player->Runtime().Scene().Background().Animating());
            const TRunState state = a.Player->Runtime().RunState();
            const int line = a.Player->Runtime().Document().CurrentLine();
            if (state != rsRunning && state != rsQuit && (state != lastState || line != lastLine)) {
                TSavePoint point;
                point.Step = i;
                point.Tick = a.Clock.Ticks();
                a.Player->Saves().SaveTo(saves.filePath(QString::number(i)));
                for (const TQivVariable &var : a.Player->Runtime().Variables().Items()) {
                    if (IsGlobalName(var.Name)) {
                        point.Globals.append(var);
                    }
                }
                points.append(point);
            }
            lastState = state;
            lastLine = line;
            a.Clicks();
        }
        QVERIFY(a.Player->Closing());
    }
    // Every kind of wait the story has is among them.
    QVERIFY2(points.size() >= 30, qPrintable(QString::number(points.size())));

    for (const TSavePoint &point : std::as_const(points)) {
        TRun b(1000, point.Tick);
        b.Player->Runtime().OpenScript(ExampleStory);
        b.Player->Saves().LoadFrom(saves.filePath(QString::number(point.Step)));
        // Globals live in their file, as the story left it; here, as they stood at the save.
        for (const TQivVariable &var : point.Globals) {
            b.Player->Runtime().Variables().SetVar(var.Name, var.Value);
        }
        const QString where = QStringLiteral("save at step %1").arg(point.Step);
        QVERIFY2(gliding.at(point.Step) || b.FrameHash() == steps.at(point.Step).first,
            qPrintable(where));
        for (int i = point.Step + 1; i < std::min<int>(steps.size(), point.Step + StepsAfter);
             ++i) {
            b.Clicks();
            const auto step = b.Step();
            QVERIFY2(step.second == steps.at(i).second,
                qPrintable(where
                    + QStringLiteral(", step %1: %2 / %3")
                          .arg(i)
                          .arg(step.second.join(" | "), steps.at(i).second.join(" | "))));
            QVERIFY2(gliding.at(i) || step.first == steps.at(i).first,
                qPrintable(where + QStringLiteral(", frame of step %1").arg(i)));
        }
    }
}

void TstStoryState::savesFindTheirLineAfterEdits_data()
{
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("vars");
    QTest::addColumn<QString>("logged");
    const QString story = "#start\n@set a, 1\nAnna: First page.\n#harbour\n@set b, 1\n"
                          "Anna: Second page.\n@set c, 1\nAnna: Third page.\n";
    QTest::addRow("lines inserted above")
        << QString(story).replace("#start\n", "@set x, 1\n@set y, 1\n#start\n") << "a=1 b=1 c=1"
        << "The saved line 7 is now line 9.";
    QTest::addRow("lines inserted between the label and the place")
        << QString(story).replace("#harbour\n", "#harbour\n@set h, 1\n") << "a=1 b=1 c=1"
        << "The saved line 7 is now line 8.";
    // The saved line (the next to run) is deleted: from the label above it.
    QTest::addRow("saved line deleted")
        << QString(story).replace("@set c, 1\n", "") << "a=1 b=1"
        << "The saved line 7 is gone from the script; the story goes on from #harbour (line 4).";
}

void TstStoryState::savesFindTheirLineAfterEdits()
{
    QFETCH(QString, edited);
    QFETCH(QString, vars);
    QFETCH(QString, logged);
    const QString story = "#start\n@set a, 1\nAnna: First page.\n#harbour\n@set b, 1\n"
                          "Anna: Second page.\n@set c, 1\nAnna: Third page.\n";
    Play(story);
    Continue();
    QCOMPARE(FPlayer->Runtime().Document().CurrentLine(), 6);
    const QString path = FDir->filePath("place.qsave");
    FPlayer->Saves().SaveTo(path);

    OpenStory(edited);
    FPlayer->Saves().LoadFrom(path);
    QVERIFY2(Logged(logged), qPrintable(Log()));
    Continue();
    Continue();
    QCOMPARE(Vars(), vars);
}

void TstStoryState::badSavesChangeNothing()
{
    Play("#start\n@set a, 1\n@bg red\nAnna: First page.\n@set b, 1\nAnna: Second page.\n");
    const QString good = FDir->filePath("good.qsave");
    FPlayer->Saves().SaveTo(good);
    Continue();
    const TStoryState before = FPlayer->Runtime().TakeState();

    auto refused = [&](const QString &path, const QString &reason) {
        try {
            FPlayer->Saves().LoadFrom(path);
        } catch (const EQivError &e) {
            QCOMPARE(e.Message(), QString("Cannot load the save \"%1\": %2").arg(path, reason));
            QCOMPARE(FPlayer->Runtime().TakeState().Place, before.Place);
            QCOMPARE(FPlayer->Runtime().TakeState().TextBox.Text, before.TextBox.Text);
            QCOMPARE(Vars(), QString("a=1 b=1"));
            return;
        }
        QFAIL(qPrintable("loaded: " + path));
    };
    QFile file(good);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    refused(WriteFile("cut.qsave", bytes.left(bytes.size() - 40)), "it is cut short.");
    QByteArray altered = bytes;
    altered[100] = char(altered[100] ^ 0x20);
    refused(WriteFile("altered.qsave", altered), "it was changed after it was written.");

    // Made by another story: the same bytes, read by a player of another script.
    WriteFile("other.qiv", "#start\nAnother story.\n");
    FPlayer->Runtime().OpenScript(FDir->filePath("other.qiv"));
    Play("#start\n@set a, 1\n@bg red\nAnna: First page.\n@set b, 1\nAnna: Second page.\n");
    // A picture the save names is gone.
    WriteFile("images/gone.png", QByteArray());
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(ImagePath("gone.png")));
    Play("#start\n@set a, 1\n@bg gone\nAnna: First page.\n@set b, 1\nAnna: Second page.\n");
    const QString withPicture = FDir->filePath("picture.qsave");
    FPlayer->Saves().SaveTo(withPicture);
    Continue();
    QVERIFY(QFile::remove(ImagePath("gone.png")));
    try {
        FPlayer->Saves().LoadFrom(withPicture);
        QFAIL("loaded a save whose picture is gone");
    } catch (const EQivError &e) {
        QCOMPARE(e.Message(),
            QString("Cannot load the save \"%1\": it names files that are no longer there or "
                    "cannot be read: images/gone.png.")
                .arg(withPicture));
    }
    QCOMPARE(FPlayer->Runtime().Scene().TextBox().State().Text.trimmed(), QString("Second page."));

    // A save that names a file by an absolute path is refused, though the file is there.
    QVERIFY(picture.save(FDir->filePath("elsewhere.png")));
    TSaveData named = TSaveFile::Load(good);
    named.State.Background.File = FDir->filePath("elsewhere.png");
    const QString absolute = FDir->filePath("absolute.qsave");
    TSaveFile::Write(absolute, named);
    try {
        FPlayer->Saves().LoadFrom(absolute);
        QFAIL("loaded a save that names a file outside the story");
    } catch (const EQivError &e) {
        QCOMPARE(e.Message(),
            QString("Cannot load the save \"%1\": it names files outside the story's folder: %2.")
                .arg(absolute, FDir->filePath("elsewhere.png")));
    }

    TSaveStore other;
    other.SetStory({ "#start" }, FDir->filePath("other.qiv"));
    QCOMPARE(other.StoryKey() == FPlayer->Saves().Store().StoryKey(), false);
    FPlayer->Runtime().OpenScript(FDir->filePath("other.qiv"));
    try {
        FPlayer->Saves().LoadFrom(good);
        QFAIL("loaded another story's save");
    } catch (const EQivError &e) {
        QCOMPARE(e.Message(),
            QString("Cannot load the save \"%1\": it was made by another story (%2).")
                .arg(good, FDir->filePath("story.qiv")));
    }
}

void TstStoryState::skipStopsAtUnseenPagesAndMenus()
{
    const QString story = "#start\nAnna: One.\nAnna: Two.\nAnna: Three.\n@item Stay, stay\n@menu\n"
                          "#stay\nAnna: Four.\n";
    Play(story);
    // Read the first two pages, then start again: they are seen now, the third is not.
    Continue();
    FPlayer->Runtime().Restart();
    FPlayer->Reading().SetSkipOn(true);
    for (int i = 0; i < 20; ++i) {
        FClock->Advance(16);
        FPlayer->RunPass();
    }
    QCOMPARE(FPlayer->Runtime().Scene().TextBox().State().Text.trimmed(), QString("Three."));
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitClick);
    QVERIFY(!FPlayer->Reading().SkipOn());

    // With unread text skipped too, it runs on to the menu and stops there.
    FPlayer->Reading().SetSkipUnread(true);
    FPlayer->Reading().SetSkipOn(true);
    for (int i = 0; i < 20; ++i) {
        FClock->Advance(16);
        FPlayer->RunPass();
    }
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitMenu);
    // The pages seen are kept for the next run of the story.
    FPlayer->Close();
    TSaveStore store;
    store.SetStory(
        FPlayer->Runtime().Document().Lines(), FPlayer->Runtime().Document().ScriptPath());
    QVERIFY(store.Seen(TSaveStore::PageKey("Three.")));
    QVERIFY(!store.Seen(TSaveStore::PageKey("Four.")));
}

void TstStoryState::autoAdvanceReachesTheMenu()
{
    Play("#start\n@wait 200\nAnna: One.\nAnna: Two.\n@item Stay, stay\n@menu\n#stay\n");
    FPlayer->Reading().SetAutoAdvance(true);
    // Each page types, then waits a little longer than its base pause.
    for (int i = 0; i < 400 && FPlayer->Runtime().RunState() != rsWaitMenu; ++i) {
        FClock->Advance(16);
        FPlayer->RunPass();
    }
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitMenu);
    // Nothing moves on from the menu by itself.
    for (int i = 0; i < 400; ++i) {
        FClock->Advance(16);
        FPlayer->RunPass();
    }
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitMenu);
}

void TstStoryState::historyKeepsThePagesInOrder()
{
    Play("@char Mira\n#start\n:-\nThe gulls came.\n-:\nMira: They always do.\n@goto start\n");
    for (int i = 0; i < 250; ++i) {
        Continue();
    }
    const QList<THistoryPage> &pages = FPlayer->Reading().History();
    QCOMPARE(pages.size(), TReadingModes::HistoryPages);
    // The oldest pages went; the rest alternate as the story showed them.
    for (qsizetype i = 1; i < pages.size(); ++i) {
        const bool speech = pages.at(i).Name == "Mira";
        QCOMPARE(
            pages.at(i).Text, speech ? QString("They always do.") : QString("The gulls came."));
        QCOMPARE(pages.at(i - 1).Name, speech ? QString() : QString("Mira"));
    }
}

// The debug counter is the author's: a save's picture of the screen never shows it.
void TstStoryState::thumbnailWithoutCounter()
{
    Play("@bg red\nAnna: A page.\n");
    const QImage plain = FPlayer->Saves().Make().Info.Thumbnail;
    FPlayer->Composer().SetDebug(true);
    FPlayer->Composer().Invalidate();
    const QImage frame = FPlayer->Composer().Frame();
    // The counter is drawn in white at the top left of the red frame.
    bool drawn = false;
    for (int x = 0; x < 60 && !drawn; ++x) {
        for (int y = 0; y < 14 && !drawn; ++y) {
            drawn = frame.pixelColor(x, y) != QColor(Qt::red);
        }
    }
    QVERIFY(drawn);
    QCOMPARE(FPlayer->Saves().Make().Info.Thumbnail, plain);
}

void TstStoryState::firstVersionSavesLoad_data()
{
    QTest::addColumn<QString>("save");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::addRow("a slot at a page")
        << "slot-01" << int(rsWaitClick) << " The first page, saved in slot one.";
    QTest::addRow("the quick slot at a menu")
        << "quick" << int(rsWaitMenu) << " The first page, saved in slot one.";
    QTest::addRow("the place kept on closing, in a text block")
        << "continue" << int(rsWaitClick) << "A page after the menu.";
}

// Saves written by the first version of the file load into this one, and show the screen
// they were saved at: the thumbnail each holds is that screen.
void TstStoryState::firstVersionSavesLoad()
{
    QFETCH(QString, save);
    QFETCH(int, state);
    QFETCH(QString, text);
    const QString folder = QStringLiteral(QIV_SOURCE_DIR "/tests/fixtures/saves-v1/");
    FPlayer->Runtime().OpenScript(folder + "story/story.qiv");
    FPlayer->Saves().LoadFrom(folder + save + ".qsave");
    QVERIFY(FErrors.isEmpty());
    QCOMPARE(int(FPlayer->Runtime().RunState()), state);
    QCOMPARE(FPlayer->Runtime().Scene().TextBox().FScroller.Text(), text);
    QCOMPARE(FPlayer->Runtime().Variables().ValueOf(u"count"), 3);
    QCOMPARE(FPlayer->Runtime().Scene().MenuBox().Visible(), state == rsWaitMenu);

    const QImage kept = TSaveFile::ReadInfo(folder + save + ".qsave").Thumbnail;
    QCOMPARE(kept.size(), QSize(TSaveFile::ThumbnailWidth, TSaveFile::ThumbnailHeight));
    FPlayer->Composer().Invalidate();
    const QImage shown = FPlayer->Composer()
                             .Frame()
                             .scaled(kept.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(kept.format());
    int worst = 0;
    for (int y = 0; y < kept.height(); ++y) {
        for (int x = 0; x < kept.width(); ++x) {
            const QColor a = kept.pixelColor(x, y);
            const QColor b = shown.pixelColor(x, y);
            worst = std::max({ worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                std::abs(a.blue() - b.blue()) });
        }
    }
    QVERIFY2(worst <= 8, qPrintable(QString::number(worst)));
}

QTEST_MAIN(TstStoryState)
#include "tst_storystate.moc"

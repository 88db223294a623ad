// The audio commands through the story player: their messages and log lines, the sound wait
// on a clock the test moves, and the mix that reaches the output, fades included.
#include <QTest>

#include "PlayerFixture.h"
#include "audio/AudioFixtures.h"

namespace {

// The tones of the story folder, one frequency each, so that the mix can be taken apart.
constexpr double ThemeHz = 440; // music/theme.ogg
constexpr double NightHz = 660; // music/night.mp3
constexpr double SurfHz = 220; // sound/surf.wav, a seamless loop
constexpr double EffectHz = 880; // sound/door.wav (300 ms) and sound/long.wav (3 s)
constexpr double Amplitude = 0.5;

} // namespace

class TstAudio : public QObject, private TPlayerFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void messages_data();
    void messages();
    void soundWait_data();
    void soundWait();
    void closingEndsSoundWait();
    void mixHeard_data();
    void mixHeard();
    void crossFadeOverASecond();
    void fadesGoOnDuringWaits_data();
    void fadesGoOnDuringWaits();
    void withoutDeviceInRealTime();

private:
    // A player whose output the test pulls.
    void MakeOfflinePlayer();
    // Passes of the main loop for ms milliseconds, the output pulled along with the clock.
    void Advance(int ms);
    // What is heard now of theme, night, surf and the effects, each as a volume 0..255.
    QList<int> Heard();
    static bool Near(const QList<int> &heard, const QList<int> &expected, int tolerance);

    QTemporaryDir FSounds;
    TOfflineAudioOutput *FOutput = nullptr;
};

void TstAudio::initTestCase()
{
    WriteTone(FSounds.filePath("theme.ogg"), { ThemeHz, 2.0, 44100, 2, Amplitude });
    WriteTone(FSounds.filePath("night.mp3"), { NightHz, 2.0, 44100, 2, Amplitude });
    WriteTone(FSounds.filePath("surf.wav"), { SurfHz, 0.5, 44100, 1, Amplitude });
    WriteTone(FSounds.filePath("door.wav"), { EffectHz, 0.3, 44100, 1, Amplitude });
    WriteTone(FSounds.filePath("long.wav"), { EffectHz, 3.0, 22050, 2, Amplitude });
}

void TstAudio::init()
{
    Prepare();
    for (const char *path : { "music/theme.ogg", "music/night.mp3", "sound/surf.wav",
             "sound/door.wav", "sound/long.wav" }) {
        const QFileInfo target(FDir->filePath(path));
        QDir().mkpath(target.absolutePath());
        QVERIFY(QFile::copy(FSounds.filePath(target.fileName()), target.filePath()));
    }
    MakePlayer();
}

void TstAudio::cleanup()
{
    FPlayer.reset();
    FOutput = nullptr;
}

void TstAudio::MakeOfflinePlayer()
{
    auto output = std::make_unique<TOfflineAudioOutput>();
    FOutput = output.get();
    MakePlayer(false, std::move(output));
    // Commands find their files in the story folder of an opened script.
    OpenStory("@waitclk\n");
    FPlayer->RunPass();
}

void TstAudio::Advance(int ms)
{
    for (int done = 0; done < ms; done += 10) {
        FClock->Advance(10);
        FPlayer->RunPass();
        FOutput->Pull(441);
    }
}

QList<int> TstAudio::Heard()
{
    // Past the few milliseconds over which a volume change is ramped.
    FOutput->Pull(441);
    // 100 ms: a whole number of periods of every tone.
    const std::vector<float> left = Channel(FOutput->Pull(4410), 0);
    QList<int> volumes;
    for (const double freq : { ThemeHz, NightHz, SurfHz, EffectHz }) {
        volumes.append(int(std::lround(ToneAmplitude(left, freq, 44100) * 255 / Amplitude)));
    }
    return volumes;
}

bool TstAudio::Near(const QList<int> &heard, const QList<int> &expected, int tolerance)
{
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // Music is Ogg Vorbis or MP3: a few percent either way.
        if (std::abs(heard.at(i) - expected.at(i)) > tolerance + expected.at(i) * 3 / 100) {
            return false;
        }
    }
    return true;
}

namespace {

QString Text(const QList<int> &volumes)
{
    QStringList items;
    for (const int v : volumes) {
        items.append(QString::number(v));
    }
    return items.join(' ');
}

} // namespace

void TstAudio::messages_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("skipMissing");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("log");
    const auto row = [](const char *line, const char *error, const QStringList &log = {},
                         bool skipMissing = true) {
        QTest::addRow("%s%s", line, skipMissing ? "" : " (missing files fail)")
            << QString(line) << skipMissing << QString(error) << log;
    };
    // Each row also shows which check comes first: the first failing one decides.
    row("@bgmusic", R"(Illegal "bgmusic". No file specified.)");
    row("@bgmusic theme, Fade", R"(Unrecognized effect in bgmusic: "Fade".)");
    row("@bgmusic silence, xyz", R"(Unrecognized effect in bgmusic: "xyz".)");
    row("@bgmusic nothing, fade, 300", "Illegal volume in bgmusic: 300.");
    row("@bgmusic silence, fade, 300", "");
    row("@bgmusic theme, , loud", "");
    row("@bgmusic nothing", R"(BgMusic file not found: "nothing")",
        { R"(BgMusic file not found: "nothing")" }, false);
    row("@bgmusic nothing", "", { R"(BgMusic file not found: "nothing")" });
    // The extensions are appended to a name that has one.
    row("@bgmusic theme.ogg", "", { R"(BgMusic file not found: "theme.ogg")" });
    row("@bgmusicvol", R"(Illegal "bgmusicvol". No volume specified.)");
    row("@bgmusicvol 256, xyz", "Illegal volume in bgmusicvol: 256.");
    row("@bgmusicvol max, FADE", R"(Unrecognized effect in bgmusicvol: "FADE".)");
    row("@bgsound", R"(Illegal "bgsound". No file specified.)");
    row("@bgsound SILENCE, xyz, 999", "");
    row("@bgsound nothing, loop, 999", R"(Unrecognized effect in bgsound: "loop".)");
    row("@bgsound nothing, once, 256", R"(Illegal "bgsound": incorrect volume "256".)");
    row("@bgsound surf, ONCE, max", "", { R"(Playing bgsound "surf", vol=255.)" });
    row("@bgsound nothing, , 7", R"(BgSound file not found: "nothing")",
        { R"(Playing bgsound "nothing", vol=255.)", R"(BgSound file not found: "nothing")" },
        false);
    row("@bgsoundvol", R"(Illegal "bgsoundvol". No volume specified.)");
    row("@bgsoundvol -1", "Illegal volume in bgsoundvol: -1.");
    row("@sound", R"(Illegal "sound". No file specified.)");
    row("@sound nothing, stop, 300, abc", R"(Unrecognized effect in sound: "stop".)");
    row("@sound nothing, cut, , waitend", R"(Illegal "sound": incorrect volume "".)");
    row("@sound nothing, cut, 300, abc", R"(Illegal "sound": incorrect volume "300".)");
    row("@sound nothing, , 300, abc", R"(Illegal wait parameter in sound: "abc".)");
    row("@sound door, CUT, min, NoWait", "", { R"(Playing sound "door", vol=1.)" });
    row("@sound nothing", R"(Sound file not found: "nothing")",
        { R"(Playing sound "nothing", vol=200.)", R"(Sound file not found: "nothing")" }, false);
    // The name is logged as the script wrote it.
    row(R"(@sound sub\nothing, cut, off, waitend)", "",
        { R"(Playing sound "sub\nothing", vol=0.)", R"(Sound file not found: "sub\nothing")" });
}

void TstAudio::messages()
{
    QFETCH(QString, line);
    QFETCH(bool, skipMissing);
    QFETCH(QString, error);
    QFETCH(QStringList, log);
    MakeOfflinePlayer();
    FPlayer->Runtime().SetSkipMissingFiles(skipMissing);
    Command("@bgmusic theme");
    Command("@bgsound surf");
    const QList<int> before = Heard();
    FLog.clear();
    Command(line);
    QCOMPARE(FErrors, error.isEmpty() ? QStringList() : QStringList { error });
    QCOMPARE(FLog, QStringList { ">> " + line } + log);
    if (!error.isEmpty()) {
        // A failing command leaves the music and the background sound as they were.
        const QList<int> after = Heard();
        QVERIFY2(Near(after, before, 2), qPrintable(Text(before) + " / " + Text(after)));
    }
}

void TstAudio::soundWait_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("waitedMs");
    QTest::addColumn<bool>("playingAfter");
    // door lasts 300 ms, long 3 s.
    QTest::addRow("500 ms by default; the sound goes on") << "@sound long" << 500 << true;
    QTest::addRow("a sound shorter than the limit ends the wait") << "@sound door" << 300 << false;
    QTest::addRow("limit in ms") << "@sound long, , 200, 1000" << 1000 << true;
    QTest::addRow("limit in hexadecimal") << "@sound long, , , $64" << 100 << true;
    QTest::addRow("waitend") << "@sound long, , , WaitEnd" << 3000 << false;
    QTest::addRow("a negative limit waits for the end") << "@sound long, , , -1" << 3000 << false;
    QTest::addRow("nowait") << "@sound long, , , nowait" << 0 << true;
    QTest::addRow("limit 0") << "@sound long, , , 0" << 0 << true;
    QTest::addRow("cut at the limit") << "@sound long, cut, 200, 1000" << 1000 << false;
    QTest::addRow("cut at once") << "@sound long, cut, 200, nowait" << 0 << false;
    QTest::addRow("cut after its end") << "@sound door, cut, 200, waitend" << 300 << false;
    QTest::addRow("a missing file does not wait") << "@sound nothing, cut" << 0 << false;
}

void TstAudio::soundWait()
{
    QFETCH(QString, line);
    QFETCH(int, waitedMs);
    QFETCH(bool, playingAfter);
    OpenStory(line + "\n@set after, 1\n@waitclk\n");
    const uint32_t start = FClock->Ticks();
    FPlayer->RunPass();
    // The wait and the lines after it run in one pass.
    const int waited = int(FClock->Ticks() - start);
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join('\n')));
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitClick);
    QCOMPARE(FPlayer->Runtime().Variables().ValueOf(u"after"), 1);
    // The wait loop looks every 10 ms.
    QVERIFY2(waited >= waitedMs && waited < waitedMs + 10, qPrintable(QString::number(waited)));
    QCOMPARE(FPlayer->Runtime().Sound().IsEffectPlaying(), playingAfter);
}

void TstAudio::closingEndsSoundWait()
{
    OpenStory("@sound long, , , waitend\n@set after, 1\n@waitclk\n");
    // The window is closed while the pass waits.
    QObject::connect(FPlayer.get(), &TStoryPlayer::RunStateChanged, FPlayer.get(), [this](int s) {
        if (s == rsWaitSound) {
            QMetaObject::invokeMethod(
                FPlayer.get(), [this] { FPlayer->Close(); }, Qt::QueuedConnection);
        }
    });
    const uint32_t start = FClock->Ticks();
    FPlayer->RunPass();
    QVERIFY(FPlayer->Closing());
    // The wait ends as soon as the close is handled, without sleeping again.
    QCOMPARE(FClock->Ticks() - start, 0u);
    QCOMPARE(FPlayer->Runtime().Variables().ValueOf(u"after"), 0);
}

void TstAudio::mixHeard_data()
{
    // Console lines, and "+N" for N ms of passes; then theme, night, surf and effect heard.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("heard");
    const auto row = [](const char *name, const QStringList &steps, const QList<int> &heard) {
        QTest::addRow("%s", name) << steps << heard;
    };
    row("bgmusic at 100", { "@bgmusic theme" }, { 100, 0, 0, 0 });
    row("bgmusicvol 200 doubles it", { "@bgmusic theme", "@bgmusicvol 200" }, { 200, 0, 0, 0 });
    row("a volume without an effect word is not read", { "@bgmusic theme, , 50" },
        { 100, 0, 0, 0 });
    row("bgmusic fades in to its volume", { "@bgmusic theme, fade, 50", "+500" }, { 50, 0, 0, 0 });
    row("bgmusicvol fades up", { "@bgmusic theme", "@bgmusicvol max, fade", "+700" },
        { 255, 0, 0, 0 });
    row("bgmusicvol does not fade down", { "@bgmusic theme", "@bgmusicvol 50, fade", "+500" },
        { 100, 0, 0, 0 });
    row("new music replaces the old", { "@bgmusic theme", "@bgmusic night" }, { 0, 100, 0, 0 });
    row("bgmusic silence", { "@bgmusic theme", "@bgmusic Silence" }, { 0, 0, 0, 0 });
    row("bgmusic silence fades out", { "@bgmusic theme", "@bgmusic silence, fade", "+500" },
        { 0, 0, 0, 0 });
    row("bgsound loops at 255", { "@bgsound surf", "+1200" }, { 0, 0, 255, 0 });
    row("bgsound once ends", { "@bgsound surf, once", "+600" }, { 0, 0, 0, 0 });
    row("bgsound once at a volume", { "@bgsound surf, once, 64" }, { 0, 0, 64, 0 });
    row("bgsoundvol", { "@bgsound surf", "@bgsoundvol 64" }, { 0, 0, 64, 0 });
    row("bgsound silence", { "@bgsound surf", "@bgsound silence, xyz" }, { 0, 0, 0, 0 });
    row("sound at 200", { "@sound long" }, { 0, 0, 0, 200 });
    row("sound at a volume", { "@sound long, cut, max" }, { 0, 0, 0, 255 });
    row("a new sound replaces the old", { "@sound long", "@sound door, cut, 30" }, { 0, 0, 0, 30 });
    row("all at once",
        { "@bgmusic theme, fade, 150", "@bgsound surf", "@bgsoundvol 64", "@sound long", "+700" },
        { 150, 0, 64, 200 });
    row("reset stops the music and the background sound, not the effect",
        { "@bgmusic theme", "@bgsound surf", "@sound long", "@reset" }, { 0, 0, 0, 200 });
}

void TstAudio::mixHeard()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, heard);
    MakeOfflinePlayer();
    for (const QString &step : steps) {
        if (step.startsWith('+')) {
            Advance(step.mid(1).toInt());
        } else {
            Command(step);
        }
    }
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join('\n')));
    const QList<int> now = Heard();
    QVERIFY2(Near(now, heard, 2), qPrintable(Text(now)));
}

void TstAudio::crossFadeOverASecond()
{
    MakeOfflinePlayer();
    Command("@bgmusic theme, fade, max");
    Advance(1100);
    Command("@bgmusic night, fade, max");
    // 2 volume steps every 8 ms: the old music falls while the new one rises from 1.
    const QList<QPair<int, QList<int>>> checkpoints { { 0, { 255, 1, 0, 0 } },
        { 200, { 207, 49, 0, 0 } }, { 500, { 131, 125, 0, 0 } }, { 900, { 31, 225, 0, 0 } },
        { 1100, { 0, 255, 0, 0 } } };
    int at = 0;
    for (const auto &[ms, expected] : checkpoints) {
        Advance(ms - at);
        at = ms;
        const QList<int> now = Heard();
        QVERIFY2(Near(now, expected, 5), qPrintable(QString("%1 ms: %2").arg(ms).arg(Text(now))));
    }
    QVERIFY(FErrors.isEmpty());
}

void TstAudio::fadesGoOnDuringWaits_data()
{
    QTest::addColumn<QString>("wait");
    QTest::addRow("timed wait") << "@wait 1200";
    // Nothing pulls the output during the wait, so the effect lasts and the limit ends it.
    QTest::addRow("sound wait") << "@sound long, , , 1200";
}

void TstAudio::fadesGoOnDuringWaits()
{
    QFETCH(QString, wait);
    MakeOfflinePlayer();
    OpenStory("@bgmusic theme\n@bgmusic night, fade, max\n" + wait + "\n@waitclk\n");
    FPlayer->RunPass();
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitClick);
    // The cross-fade ran its course during the wait.
    const QList<int> now = Heard().mid(0, 2);
    QVERIFY2(Near(now, { 0, 255 }, 5), qPrintable(Text(now)));
}

void TstAudio::withoutDeviceInRealTime()
{
    // No driver but SDL's dummy one starts.
    const QByteArray driver = qgetenv("SDL_AUDIODRIVER");
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    TSystemClock clock;
    QStringList log;
    qint64 waited = 0;
    int after = 0;
    {
        TStoryPlayer player(&clock);
        QObject::connect(&player, &TStoryPlayer::LogLine, [&](const QString &l) { log.append(l); });
        player.Start();
        player.Runtime().OpenScript(
            WriteFile("story.qiv", "@sound door, , , 5000\n@set after, 1\n@waitclk\n"));
        QElapsedTimer timer;
        timer.start();
        player.RunPass();
        waited = timer.elapsed();
        after = player.Runtime().Variables().ValueOf(u"after");
    }
    if (driver.isNull()) {
        qunsetenv("SDL_AUDIODRIVER");
    } else {
        qputenv("SDL_AUDIODRIVER", driver);
    }
    QCOMPARE(log.value(0),
        QStringLiteral(
            "Cannot initialize sound! Sound error 3. Error initializing output device."));
    QCOMPARE(after, 1);
    // The 300 ms effect is played at the pace of a device: it takes its time, and it ends.
    QVERIFY2(waited >= 250 && waited < 5000, qPrintable(QString::number(waited)));
}

QTEST_MAIN(TstAudio)
#include "tst_audio.moc"

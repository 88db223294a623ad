// Opening the sound device: SDL's driver, the dummy driver when that fails, and silence kept
// at the pace of the clock when no driver starts, so that effects still end on time.
#include <atomic>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "AudioFixtures.h"

class TestAudioOutput : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir FDir;
    QString FEffect;

private Q_SLOTS:
    void initTestCase();
    void deviceOrFallback_data();
    void deviceOrFallback();
    void silentOutputKeepsTime();
    void deviceRestsWhileIdle();
};

namespace {

// Counts the frames a device asks for.
class TCountingRenderer : public TAudioRenderer
{
public:
    void Render(float *out, int frames) override
    {
        std::fill(out, out + 2 * ptrdiff_t(frames), 0.0f);
        Frames += frames;
    }

    bool Ready(int /*frames*/) const override { return true; }

    std::atomic<int64_t> Frames { 0 };
};

qsizetype ThreadCount()
{
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}

} // namespace

void TestAudioOutput::initTestCase()
{
    FEffect = FDir.filePath(QStringLiteral("effect.wav"));
    WriteTone(FEffect, { 440, 0.3, 44100, 1, 0.5 });
}

void TestAudioOutput::deviceOrFallback_data()
{
    QTest::addColumn<QByteArray>("driver");
    QTest::addColumn<QString>("initError");
    QTest::addRow("dummy driver asked for") << QByteArray("dummy") << QString();
    QTest::addRow("driver that does not exist")
        << QByteArray("no-such-driver")
        << QStringLiteral(
               "Cannot initialize sound! Sound error 3. Error initializing output device.");
}

void TestAudioOutput::deviceOrFallback()
{
    QFETCH(QByteArray, driver);
    QFETCH(QString, initError);
    const QByteArray before = qgetenv("SDL_AUDIODRIVER");
    qputenv("SDL_AUDIODRIVER", driver);
    TSystemClock clock;
    {
        TSoundPlayer player(&clock);
        QCOMPARE(player.InitError(), initError);
        // Either way a device plays: the effect runs out in real time.
        player.PlayEffect(FEffect, 255);
        QVERIFY(player.IsEffectPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(!player.IsEffectPlaying(), 10000);
    }
    qputenv("SDL_AUDIODRIVER", before);
}

void TestAudioOutput::silentOutputKeepsTime()
{
    TManualClock clock;
    bool fellBack = false;
    auto output = OpenAudioOutput(&clock, &fellBack, { QByteArrayLiteral("no-such-driver") });
    QVERIFY(fellBack);
    TSoundPlayer player(&clock, std::move(output));
    // Time that passed before the effect does not count against it.
    clock.Advance(5000);
    player.PlayEffect(FEffect, 255);
    clock.Advance(290);
    QVERIFY(player.IsEffectPlaying());
    clock.Advance(20);
    QVERIFY(!player.IsEffectPlaying());
}

void TestAudioOutput::deviceRestsWhileIdle()
{
    SetDeviceRestMs(100);
    TManualClock clock;
    bool fellBack = false;
    auto output = OpenAudioOutput(&clock, &fellBack, { QByteArrayLiteral("dummy") });
    QVERIFY(!fellBack);
    TCountingRenderer renderer;
    output->Start(&renderer);
    QTRY_VERIFY(renderer.Frames > 0);
    const qsizetype playing = ThreadCount();

    // Idle for longer than the rest time: the device is closed and its thread is gone.
    output->SetIdle(true);
    QTest::qWait(150);
    output->SetIdle(true);
    QVERIFY(ThreadCount() < playing);

    // The next sound opens it again and it plays on.
    const int64_t rested = renderer.Frames;
    output->SetIdle(false);
    QTRY_VERIFY(renderer.Frames > rested + 4096);
    QCOMPARE(ThreadCount(), playing);
    output->Stop();
    SetDeviceRestMs(5000);
}

QTEST_GUILESS_MAIN(TestAudioOutput)
#include "tst_audiooutput.moc"

// Opening the sound device: SDL's driver, the dummy driver when that fails, and silence kept
// at the pace of the clock when no driver starts, so that effects still end on time.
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
};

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

QTEST_GUILESS_MAIN(TestAudioOutput)
#include "tst_audiooutput.moc"

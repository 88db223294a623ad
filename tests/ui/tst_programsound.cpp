// The real program's sound: what a story plays reaches the device (SDL's disk driver writes
// it to a file), and without a device the program still starts and plays silently.
#include <cstring>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "TestHelpers.h"
#include "audio/AudioFixtures.h"

namespace {

// Whole periods of both tones fit into a block of 200 frames at 44.1 kHz.
constexpr int Rate = 44100;
constexpr int BlockFrames = 200;
constexpr double HumHz = 220.5;
constexpr double ToneHz = 882;

struct TRun
{
    bool Finished = false;
    int ExitCode = -1;
    QString Log;
};

TRun RunPlayer(const QString &script, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable("QIV_BINARY"), { "--log", "--no-error-box", script });
    TRun run;
    run.Finished = process.waitForFinished(60000);
    if (!run.Finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.ExitCode = process.exitCode();
    run.Log = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

class TstProgramSound : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void deviceGetsTheMix();
    void withoutDevice_data();
    void withoutDevice();
    void endsWhenTerminated();

private:
    QTemporaryDir FDir;
    QString FScript;
};

void TstProgramSound::initTestCase()
{
    QVERIFY2(QFile::exists(qEnvironmentVariable("QIV_BINARY")), "QIV_BINARY is not set");
    QVERIFY(UseUserFolders(FDir.path()));
    QDir().mkpath(FDir.filePath("sound"));
    // A hum that loops without a seam (441 whole periods) under an effect of 0.6 s.
    WriteTone(FDir.filePath("sound/hum.wav"), { HumHz, 2.0, Rate, 1, 0.5 });
    WriteTone(FDir.filePath("sound/tone.wav"), { ToneHz, 0.6, Rate, 1, 0.5 });
    QFile file(FDir.filePath("story.qiv"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("@bgsound hum\n@bgsoundvol 64\n@sound tone, cut, 128, waitend\n@exit\n");
    FScript = file.fileName();
}

void TstProgramSound::deviceGetsTheMix()
{
    const QString raw = FDir.filePath("device.raw");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SDL_AUDIODRIVER", "disk");
    env.insert("SDL_DISKAUDIOFILE", raw);
    const TRun run = RunPlayer(FScript, env);
    QVERIFY2(run.Finished, qPrintable(run.Log));
    if (run.Log.contains("Cannot initialize sound!")) {
        QSKIP("SDL's disk driver is not available");
    }
    QCOMPARE(run.ExitCode, 0);
    QVERIFY2(!run.Log.contains("Error:"), qPrintable(run.Log));

    // The device plays float stereo at 44.1 kHz.
    QFile file(raw);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    std::vector<float> stereo(size_t(bytes.size()) / sizeof(float));
    std::memcpy(stereo.data(), bytes.constData(), stereo.size() * sizeof(float));
    const std::vector<float> left = Channel(stereo, 0);
    QVERIFY(Channel(stereo, 1) == left);

    // The blocks in which the effect sounds.
    const double toneLevel = 0.5 * 128 / 255;
    const double humLevel = 0.5 * 64 / 255;
    const auto block = [&](size_t i) {
        return std::vector<float>(left.begin() + ptrdiff_t(i * BlockFrames),
            left.begin() + ptrdiff_t((i + 1) * BlockFrames));
    };
    std::vector<size_t> sounding;
    for (size_t i = 0; (i + 1) * BlockFrames <= left.size(); ++i) {
        if (ToneAmplitude(block(i), ToneHz, Rate) > toneLevel / 2) {
            sounding.push_back(i);
        }
    }
    QVERIFY2(sounding.size() >= 0.55 * Rate / BlockFrames,
        qPrintable(
            QString("%1 blocks of effect in %2 frames").arg(sounding.size()).arg(left.size())));
    // The middle of the effect, with both sounds at the volumes the script gave.
    const size_t first = sounding.front() + 10;
    const size_t last = sounding.back() - 10;
    const std::vector<float> middle(left.begin() + ptrdiff_t(first * BlockFrames),
        left.begin() + ptrdiff_t(last * BlockFrames));
    const double tone = ToneAmplitude(middle, ToneHz, Rate);
    const double hum = ToneAmplitude(middle, HumHz, Rate);
    QVERIFY2(std::abs(tone - toneLevel) < 0.003, qPrintable(QString::number(tone)));
    QVERIFY2(std::abs(hum - humLevel) < 0.003, qPrintable(QString::number(hum)));
}

void TstProgramSound::withoutDevice_data()
{
    QTest::addColumn<QByteArray>("driver");
    QTest::addColumn<QString>("reason");
    QTest::addRow("no such driver") << QByteArray("no-such-driver") << "no-such-driver";
    // On a machine without a sound card; with one, the device just opens.
    QTest::addRow("ALSA without a card") << QByteArray("alsa") << "ALSA";
}

void TstProgramSound::withoutDevice()
{
    QFETCH(QByteArray, driver);
    QFETCH(QString, reason);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SDL_AUDIODRIVER", driver);
    const TRun run = RunPlayer(FScript, env);
    // The sound system's own complaints never reach the terminal: the console line says it.
    QVERIFY2(!run.Log.contains("ALSA lib"), qPrintable(run.Log));
    QVERIFY2(run.Finished, qPrintable(run.Log));
    QCOMPARE(run.ExitCode, 0);
    const QStringList lines = run.Log.split('\n');
    const qsizetype said = lines.indexOf(
        "Cannot initialize sound! Sound error 3. Error initializing output device.");
    if (said < 0 && driver == "alsa") {
        QSKIP("this machine has a sound card");
    }
    // The program starts, says so and why, plays the story through silently and ends with it.
    // Before anything of the story.
    QVERIFY2(said >= 0 && said < lines.indexOf("Setting bg: none"), qPrintable(run.Log));
    QVERIFY2(lines.at(said + 1).startsWith("No sound device: ")
            && lines.at(said + 1).contains(reason, Qt::CaseInsensitive)
            && lines.at(said + 1).endsWith(". The story plays without sound."),
        qPrintable(run.Log));
    QVERIFY2(run.Log.contains("Playing sound \"tone\", vol=128."), qPrintable(run.Log));
    QVERIFY2(!run.Log.contains("Error:"), qPrintable(run.Log));
}

void TstProgramSound::endsWhenTerminated()
{
    QFile file(FDir.filePath("waiting.qiv"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("@bgsound hum\nAnna: Waiting for a click.\n");
    file.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SDL_AUDIODRIVER", "dummy");
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable("QIV_BINARY"), { "--log", file.fileName() });
    QVERIFY(process.waitForStarted(10000));
    QByteArray log;
    QElapsedTimer timer;
    timer.start();
    while (!log.contains("Playing bgsound") && timer.elapsed() < 30000) {
        process.waitForReadyRead(100);
        log += process.readAllStandardError();
    }
    QVERIFY2(log.contains("Playing bgsound"), log.constData());
    // While sound plays, a request to end (as at logout, or from kill) still ends it.
    process.terminate();
    const bool ended = process.waitForFinished(10000);
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    QVERIFY(ended);
}

QTEST_GUILESS_MAIN(TstProgramSound)
#include "tst_programsound.moc"

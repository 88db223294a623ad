// The mixer as heard through the player, rendered offline: volumes, sounds that end or
// are replaced, loops that wrap cleanly, pitch across sample rates and channel counts, and
// surround sounds mixed down by the places of their channels.
#include <QTemporaryDir>
#include <QTest>

#include "AudioFixtures.h"

class TestAudioMixer : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir FDir;

    // The name alone decides whether a file is reused, so one name must stand for one tone in the
    // whole class. "short.wav", for example, is requested by two tests with identical settings;
    // other settings under that name would silently get the first file.
    QString Tone(const QString &name, const TToneFile &tone)
    {
        const QString path = FDir.filePath(name);
        if (!QFileInfo::exists(path)) {
            WriteTone(path, tone);
        }
        return path;
    }

private Q_SLOTS:
    void volumeScalesAmplitude_data();
    void volumeScalesAmplitude();
    void playOnceEffectEnds();
    void stopEffect();
    void backgroundSoundOnceOrLooping_data();
    void backgroundSoundOnceOrLooping();
    void newSoundReplacesOld_data();
    void newSoundReplacesOld();
    void loopWrapsCleanly_data();
    void loopWrapsCleanly();
    void pitchAcrossRates_data();
    void pitchAcrossRates();
    void surroundMixedDownByPlace_data();
    void surroundMixedDownByPlace();
};

void TestAudioMixer::volumeScalesAmplitude_data()
{
    QTest::addColumn<int>("playVolume");
    QTest::addColumn<int>("setVolume"); // -1: left as played
    QTest::addColumn<int>("heard");
    QTest::addRow("full") << 255 << -1 << 255;
    QTest::addRow("quarter") << 64 << -1 << 64;
    QTest::addRow("min") << 1 << -1 << 1;
    QTest::addRow("off") << 0 << -1 << 0;
    QTest::addRow("lowered while playing") << 255 << 64 << 64;
    QTest::addRow("raised while playing") << 0 << 200 << 200;
}

void TestAudioMixer::volumeScalesAmplitude()
{
    QFETCH(int, playVolume);
    QFETCH(int, setVolume);
    QFETCH(int, heard);
    const QString file = Tone(QStringLiteral("a440.wav"), { 440, 1.0, 44100, 1, 0.8 });
    TOfflinePlayer player;
    // The second argument is the once flag, so false makes the sound loop.
    player->PlayBgSound(file, false, uint8_t(playVolume));
    if (setVolume >= 0) {
        // The sound must already be running when its volume changes, or the change would be no
        // different from a starting volume. The 221 frames that follow are 5 ms at 44100 Hz,
        // rounded up.
        player.Pull(1000);
        player->SetBgSoundVolume(uint8_t(setVolume));
        // A volume change may be ramped, but over no more than 5 ms.
        player.Pull(221);
    }
    // 100 ms hold 44 whole periods of 440 Hz.
    const double amplitude = ToneAmplitude(player.PullLeft(4410), 440, 44100);
    // The tolerance is far below one volume step: volume 1 must sound at 0.8 / 255 = 0.0031, which
    // 1e-4 still tells apart from silence and from volume 2.
    QVERIFY2(
        std::abs(amplitude - 0.8 * heard / 255) < 1e-4, qPrintable(QString::number(amplitude)));
}

void TestAudioMixer::playOnceEffectEnds()
{
    const QString file = Tone(QStringLiteral("short.wav"), { 440, 0.1, 44100, 1, 0.5 });
    TOfflinePlayer player;
    QVERIFY(!player->IsEffectPlaying());
    player->PlayEffect(file, 255);
    // The effect counts as playing from the call itself, before a single frame is rendered.
    QVERIFY(player->IsEffectPlaying());
    // The effect is 0.1 s, or 4410 frames, so this pull takes exactly its first half. The limit of
    // 0.45 sits just below the tone's peak of 0.5.
    QVERIFY(PeakOf(player.PullLeft(2205)) > 0.45f);
    QVERIFY(player->IsEffectPlaying());
    // The last 2205 frames of the effect, then nothing.
    const std::vector<float> rest = player.PullLeft(4410);
    QVERIFY(!player->IsEffectPlaying());
    QVERIFY(PeakOf(rest, 0, 2205) > 0.45f);
    // Compared with exact zero: no tail may follow the last frame of the effect.
    QCOMPARE(PeakOf(rest, 2205), 0.0f);
}

void TestAudioMixer::stopEffect()
{
    const QString file = Tone(QStringLiteral("long.wav"), { 440, 1.0, 44100, 1, 0.5 });
    TOfflinePlayer player;
    player->PlayEffect(file, 255);
    player.Pull(1000);
    player->StopEffect();
    // The state must change with the call, without waiting for the next pull. Only 1000 of 44100
    // frames were played, so the effect cannot have ended by itself.
    QVERIFY(!player->IsEffectPlaying());
    QCOMPARE(PeakOf(player.PullLeft(1000)), 0.0f);
}

void TestAudioMixer::backgroundSoundOnceOrLooping_data()
{
    QTest::addColumn<bool>("once");
    QTest::addRow("once") << true;
    QTest::addRow("looping") << false;
}

void TestAudioMixer::backgroundSoundOnceOrLooping()
{
    QFETCH(bool, once);
    const QString file = Tone(QStringLiteral("short.wav"), { 440, 0.1, 44100, 1, 0.5 });
    TOfflinePlayer player;
    player->PlayBgSound(file, once, 255);
    // Skips three full lengths of the 4410-frame sound. The next window is silent if it was played
    // once and holds the fourth pass if it loops.
    player.Pull(3 * 4410);
    const float peak = PeakOf(player.PullLeft(4410));
    if (once) {
        QCOMPARE(peak, 0.0f);
    } else {
        QVERIFY(peak > 0.45f);
    }
    // Background sounds never count as effects, not even the looping one that is still being heard
    // here.
    QVERIFY(!player->IsEffectPlaying());
}

void TestAudioMixer::newSoundReplacesOld_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addRow("background sound") << QStringLiteral("bgsound");
    QTest::addRow("effect") << QStringLiteral("effect");
    QTest::addRow("music") << QStringLiteral("music");
}

void TestAudioMixer::newSoundReplacesOld()
{
    QFETCH(QString, kind);
    const QString a = Tone(QStringLiteral("a440.wav"), { 440, 1.0, 44100, 1, 0.8 });
    const QString b = Tone(QStringLiteral("b660.wav"), { 660, 1.0, 44100, 1, 0.8 });
    TOfflinePlayer player;
    // The flag false means different things here: a looping background sound, but music that
    // starts without a fade. With a fade the old music would rightly still be heard.
    const auto play = [&](const QString &file) {
        if (kind == QLatin1String("bgsound")) {
            player->PlayBgSound(file, false, 255);
        } else if (kind == QLatin1String("effect")) {
            player->PlayEffect(file, 255);
        } else {
            player->PlayMusic(file, false, 255);
        }
    };
    play(a);
    player.Pull(2000);
    play(b);
    const std::vector<float> heard = player.PullLeft(4410);
    // The window holds 44 periods of 440 Hz and 66 of 660 Hz, so neither tone leaks into the
    // measurement of the other. It begins with the first frame after the change, so even a short
    // remainder of the old sound would show.
    QVERIFY(ToneAmplitude(heard, 440, 44100) < 1e-4);
    QVERIFY(std::abs(ToneAmplitude(heard, 660, 44100) - 0.8) < 1e-4);
}

void TestAudioMixer::loopWrapsCleanly_data()
{
    // The tolerance grows with what is done to the samples: float WAV at the output rate is nearly
    // exact, resampling adds interpolation error and Vorbis is lossy. Files of different rates
    // need different names, because Tone looks only at the name.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("tolerance");
    // 440 Hz for 0.5 s is a whole number of periods, so the ideal loop is one long sine.
    QTest::addRow("music, same rate")
        << QStringLiteral("music") << QStringLiteral("loop.wav") << 44100 << 1e-4;
    QTest::addRow("music, resampled")
        << QStringLiteral("music") << QStringLiteral("loop22.wav") << 22050 << 2e-3;
    QTest::addRow("music, Ogg Vorbis")
        << QStringLiteral("music") << QStringLiteral("loop.ogg") << 44100 << 2e-2;
    QTest::addRow("background sound, same rate")
        << QStringLiteral("bgsound") << QStringLiteral("loop.wav") << 44100 << 1e-4;
    QTest::addRow("background sound, resampled")
        << QStringLiteral("bgsound") << QStringLiteral("loop48.wav") << 48000 << 2e-3;
}

void TestAudioMixer::loopWrapsCleanly()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(int, rate);
    QFETCH(double, tolerance);
    const QString file = Tone(name, { 440, 0.5, rate, 2, 0.5 });
    TOfflinePlayer player;
    if (kind == QLatin1String("music")) {
        player->PlayMusic(file, false, 255);
    } else {
        player->PlayBgSound(file, false, 255);
    }
    // Three and a half passes: any gap, repeat or step at a wrap shows against the ideal.
    // Music is converted from the silence before it, so its first moments are left out.
    const std::vector<float> heard = player.PullLeft(int(3.5 * 22050));
    double worst = 0;
    size_t worstAt = 0;
    for (size_t i = 64; i < heard.size(); ++i) {
        // The ideal runs on from frame 0 without regard to wraps, so timing is checked too. A
        // shift of one frame changes the value by up to 0.5 * 2 * pi * 440 / 44100 = 0.031, more
        // than the widest tolerance of 0.02.
        const double ideal = 0.5 * std::sin(2 * std::numbers::pi * 440 * double(i) / 44100);
        if (std::abs(heard[i] - ideal) > worst) {
            worst = std::abs(heard[i] - ideal);
            worstAt = i;
        }
    }
    QVERIFY2(worst < tolerance,
        qPrintable(QStringLiteral("off by %1 at frame %2").arg(worst).arg(worstAt)));
}

void TestAudioMixer::pitchAcrossRates_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("outputRate");
    QTest::addRow("effect 22.05 kHz mono") << QStringLiteral("effect") << 22050 << 1 << 44100;
    QTest::addRow("effect 44.1 kHz stereo") << QStringLiteral("effect") << 44100 << 2 << 44100;
    QTest::addRow("effect 48 kHz mono") << QStringLiteral("effect") << 48000 << 1 << 44100;
    QTest::addRow("music 22.05 kHz stereo") << QStringLiteral("music") << 22050 << 2 << 44100;
    QTest::addRow("music 48 kHz mono") << QStringLiteral("music") << 48000 << 1 << 44100;
    QTest::addRow("effect 44.1 kHz on a 48 kHz output")
        << QStringLiteral("effect") << 44100 << 1 << 48000;
    QTest::addRow("music 22.05 kHz on a 48 kHz output")
        << QStringLiteral("music") << 22050 << 1 << 48000;
}

void TestAudioMixer::pitchAcrossRates()
{
    QFETCH(QString, kind);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, outputRate);
    // Rate and channel count are part of the name to keep the cached files apart. The output rate
    // is not, since it does not affect the file.
    const QString file = Tone(QStringLiteral("pitch_%1_%2.wav").arg(rate).arg(channels),
        { 1000, 1.0, rate, channels, 0.5 });
    TOfflinePlayer player(outputRate);
    if (kind == QLatin1String("music")) {
        player->PlayMusic(file, false, 255);
    } else {
        player->PlayEffect(file, 255);
    }
    // Half a second holds 500 whole periods at either output rate and ends well before the
    // one-second tone does.
    const std::vector<float> stereo = player.Pull(outputRate / 2);
    const std::vector<float> left = Channel(stereo, 0);
    const std::vector<float> right = Channel(stereo, 1);
    const double freq = ZeroCrossingFreq(left, outputRate);
    // A missing or wrong conversion is off by far more than 2 Hz: 22050 Hz samples played at 44100
    // would sound at 2000 Hz, and 44100 Hz samples at 48000 at about 1088 Hz.
    QVERIFY2(std::abs(freq - 1000) < 2, qPrintable(QString::number(freq)));
    // Mono is heard on both sides.
    QVERIFY(left == right);
    QVERIFY(std::abs(ToneAmplitude(left, 1000, outputRate) - 0.5) < 5e-3);
}

namespace {

// The channel mask of a WAVE_FORMAT_EXTENSIBLE file, which names the places of its channels.
void SetWavChannelMask(const QString &path, quint32 mask)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype fmt = bytes.indexOf("fmt ");
    QVERIFY(fmt > 0);
    for (int i = 0; i < 4; ++i) {
        bytes[fmt + 28 + i] = char((mask >> (8 * i)) & 0xFF);
    }
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), bytes.size());
}

// 5.1: each side takes a front channel at 1, the centre and a surround at -3 dB, all scaled
// so that they add up to 1; 4.0 takes a front and a rear at -3 dB.
constexpr double Front51 = 1 / (1 + 2 * 0.70710678);
constexpr double Surround51 = 0.70710678 * Front51;
constexpr double Rear40 = 0.70710678 / (1 + 0.70710678);

} // namespace

void TestAudioMixer::surroundMixedDownByPlace_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("toneChannel");
    QTest::addColumn<int>("mask"); // a WAV's channel mask; 0: none
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");
    QTest::addColumn<double>("tolerance");
    // WAV without a mask, and FLAC: FL FR FC LFE BL BR. Ogg Vorbis: FL FC FR BL BR LFE.
    QTest::addRow("5.1 WAV, front right") << "fr.wav" << 6 << 1 << 0 << 0.0 << Front51 << 1e-3;
    QTest::addRow("5.1 WAV, centre") << "fc.wav" << 6 << 2 << 0 << Surround51 << Surround51 << 1e-3;
    QTest::addRow("5.1 WAV, LFE") << "lfe.wav" << 6 << 3 << 0 << 0.0 << 0.0 << 1e-3;
    // Its mask says 5.1 with side channels: FL FR FC LFE SL SR.
    QTest::addRow("5.1 WAV by its mask, side right")
        << "sr.wav" << 6 << 5 << 0x60F << 0.0 << Surround51 << 1e-3;
    // Its mask says quad (FL FR BL BR), where the mask's order alone would make the third
    // channel a centre.
    QTest::addRow("4.0 WAV by its mask, rear left")
        << "bl.wav" << 4 << 2 << 0x33 << Rear40 << 0.0 << 1e-3;
    QTest::addRow("5.1 FLAC, front right") << "fr.flac" << 6 << 1 << 0 << 0.0 << Front51 << 1e-3;
    // FLAC's four channels are quad: the fourth is the rear right, not an LFE.
    QTest::addRow("4.0 FLAC, rear right") << "br.flac" << 4 << 3 << 0 << 0.0 << Rear40 << 1e-3;
    QTest::addRow("5.1 Ogg Vorbis, front right")
        << "fr.ogg" << 6 << 2 << 0 << 0.0 << Front51 << 1e-2;
    QTest::addRow("5.1 Ogg Vorbis, rear left")
        << "bl.ogg" << 6 << 3 << 0 << Surround51 << 0.0 << 1e-2;
}

void TestAudioMixer::surroundMixedDownByPlace()
{
    QFETCH(QString, name);
    QFETCH(int, channels);
    QFETCH(int, toneChannel);
    QFETCH(int, mask);
    QFETCH(double, left);
    QFETCH(double, right);
    QFETCH(double, tolerance);
    const QString file = FDir.filePath(QStringLiteral("surround_") + name);
    WriteTone(file,
        { 440, 0.5, 44100, channels, 0.5, mask ? SF_FORMAT_WAVEX | SF_FORMAT_FLOAT : 0,
            toneChannel });
    if (mask) {
        SetWavChannelMask(file, quint32(mask));
    }
    TOfflinePlayer player;
    player->PlayEffect(file, 255);
    // Levels relative to the tone's amplitude, 0.5.
    const std::vector<float> stereo = player.Pull(4410);
    const double heardLeft = ToneAmplitude(Channel(stereo, 0), 440, 44100) / 0.5;
    const double heardRight = ToneAmplitude(Channel(stereo, 1), 440, 44100) / 0.5;
    QVERIFY2(std::abs(heardLeft - left) < tolerance && std::abs(heardRight - right) < tolerance,
        qPrintable(QStringLiteral("left %1, right %2").arg(heardLeft).arg(heardRight)));
}

QTEST_GUILESS_MAIN(TestAudioMixer)
#include "tst_audiomixer.moc"

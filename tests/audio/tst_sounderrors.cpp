// Files the player refuses, with the messages authors see, and odd files it plays: broken
// or cut streams, many channels, unusual rates, huge files, and a burst of effects.
#include <sys/stat.h>

#include <QTemporaryDir>
#include <QTest>

#include "AudioFixtures.h"
#include "QivErrors.h"

// Feeds the offline player damaged, unusual and oversized files and checks either the exact error
// message or the sound that comes out. Data rows name a fixture and a kind: Make turns the fixture
// into a path, writing the file where needed, and Play hands that path to the music, background
// sound or effect call. Where sound is checked, output is pulled in counted frames at 44100 a
// second, so the order and size of the pulls decide which moment a check hears. The tests share
// one temporary directory, where a tone written once serves later tests too.
class TestSoundErrors : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so files carry over from one test to the next; a file name
    // must therefore stand for one content.
    QTemporaryDir FDir;

    // Compares the name against one branch after another and returns the path of the file. The
    // branches for names starting with "ogg" depend on their order.
    QString Make(const QString &fixture);
    void Play(TOfflinePlayer &player, const QString &kind, const QString &file);

private Q_SLOTS:
    void refusedFiles_data();
    void refusedFiles();
    void failedLoadLeavesWhatPlays();
    void oddFilesPlay_data();
    void oddFilesPlay();
    void cutFlacPlaysWhatIsThere_data();
    void cutFlacPlaysWhatIsThere();
    void chainedOggPlaysWhole_data();
    void chainedOggPlaysWhole();
    void thousandEffectsInARow();
};

// Every fixture by name; each is made once.
QString TestSoundErrors::Make(const QString &fixture)
{
    const auto path = [&](const char *name) { return FDir.filePath(QLatin1String(name)); };
    // Opening for writing truncates, so the content is written afresh on each call, unlike a tone,
    // which is kept once it exists.
    const auto bytes = [&](const char *name, const QByteArray &content) {
        QFile file(path(name));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(content);
        }
        return path(name);
    };
    // A file that already exists is returned unchanged, whatever wave says. Two different tones
    // under one name would both give the first one, so the name has to differ wherever the
    // parameters do.
    const auto tone = [&](const char *name, TToneFile wave) {
        if (!QFileInfo::exists(path(name))) {
            WriteTone(path(name), wave);
        }
        return path(name);
    };
    // QFile::copy does not overwrite, so a copy left by an earlier call has to go first; otherwise
    // the old file would be cut instead of a new one. The file copied from stays whole.
    const auto copyCut = [&](const QString &from, const char *name, qint64 size) {
        QFile::remove(path(name));
        QFile::copy(from, path(name));
        QFile file(path(name));
        file.resize(size);
        return path(name);
    };
    // Named explicitly because the cut WAV fixtures count bytes: a mono frame is exactly 2 bytes.
    constexpr int Pcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    if (fixture == QLatin1String("missing")) {
        // A "%2" in the name must come out as it is.
        return path("missing %2.ogg");
    }
    // When the pipe is already there mkfifo just fails, and the path still names a FIFO.
    if (fixture == QLatin1String("fifo")) {
        ::mkfifo(QFile::encodeName(path("pipe.wav")).constData(), 0600);
        return path("pipe.wav");
    }
    // The name ends in .wav but the content is plain text, so a refusal has to come from the
    // content.
    if (fixture == QLatin1String("text")) {
        return bytes("notes.wav", "This is a text, not a sound.\n");
    }
    if (fixture == QLatin1String("empty")) {
        return bytes("empty.wav", QByteArray());
    }
    if (fixture == QLatin1String("midi")) {
        return bytes("song.mid",
            QByteArray::fromHex("4d546864000000060000000100604d54726b0000000400ff2f00"));
    }
    if (fixture == QLatin1String("wav cut in header")) {
        // In the plain 44-byte layout, spelled out in the "huge" fixture below, the length of the
        // data sits in bytes 40 to 43. A cut at 40 ends right before it.
        return copyCut(tone("whole.wav", { 440, 1.0, 44100, 1, 0.5, Pcm16 }), "cuthead.wav", 40);
    }
    if (fixture == QLatin1String("flac cut")) {
        const QString whole = tone("whole.flac", { 440, 2.0, 44100, 2, 0.5 });
        return copyCut(whole, "cut.flac", QFileInfo(whole).size() * 3 / 4);
    }
    // Has to be tested before the plain "ogg" prefix further down, which would match these names
    // as well.
    if (fixture.startsWith(QLatin1String("ogg chain"))) {
        // Two Ogg files one after the other: 0.5 s at 440 Hz, then 0.7 s at 660 Hz, at the
        // rate and with the channels the fixture's name ends with.
        const QStringList fields = fixture.split(QLatin1Char(' '));
        // "ogg chain 22050 1" splits into "ogg", "chain", "22050" and "1", so the rate is field 2
        // and the channel count field 3.
        const int rate = fields.at(2).toInt();
        const int channels = fields.at(3).toInt();
        const auto read = [](const QString &from) {
            QFile file(from);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QString first = tone("link440.ogg", { 440, 0.5, 44100, 2, 0.5 });
        const QByteArray name
            = QStringLiteral("link660_%1_%2.ogg").arg(rate).arg(channels).toLatin1();
        // Rate and channels are part of the file name because tone keeps an existing file: without
        // them the second chain asked for would get the first one's link.
        const QString second = tone(name.constData(), { 660, 0.7, rate, channels, 0.5 });
        const QByteArray chain
            = QStringLiteral("chain_%1_%2.ogg").arg(rate).arg(channels).toLatin1();
        return bytes(chain.constData(), read(first) + read(second));
    }
    if (fixture == QLatin1String("wav cut in data")) {
        const QString whole = tone("whole.wav", { 440, 1.0, 44100, 1, 0.5, Pcm16 });
        // One second of mono 16-bit sound is 88200 bytes; what the file has beyond that is its
        // header. Keeping the header and 22050 bytes leaves 11025 frames, the 0.25 s that
        // oddFilesPlay expects, while the header still announces the whole second.
        const qint64 header = QFileInfo(whole).size() - 44100 * 2;
        return copyCut(whole, "cutdata.wav", header + 11025 * 2);
    }
    if (fixture.startsWith(QLatin1String("ogg"))) {
        const QString whole = tone("whole.ogg", { 440, 2.0, 44100, 2, 0.5 });
        QFile file(whole);
        file.open(QIODevice::ReadOnly);
        // Cuts and flipped bits are applied to this copy in memory, so whole.ogg stays intact for
        // the other Ogg fixtures.
        QByteArray data = file.readAll();
        // libsndfile decodes an Ogg cut near its end up to the cut, and nothing from one
        // cut early.
        if (fixture == QLatin1String("ogg cut late")) {
            return bytes("cutlate.ogg", data.left(data.size() * 9 / 10));
        }
        if (fixture == QLatin1String("ogg cut early")) {
            return bytes("cutearly.ogg", data.left(data.size() * 6 / 10));
        }
        // Flipped bits in the header pages, or in pages in the middle.
        const qsizetype from
            = fixture == QLatin1String("ogg broken header") ? 100 : data.size() / 2;
        // XOR with a non-zero value changes each byte it touches, so none of the up to 3000 bytes
        // keeps its value. The second condition stops at the end of a shorter file.
        for (qsizetype i = from; i < from + 3000 && i < data.size(); ++i) {
            data[i] = char(data.at(i) ^ 0x5A);
        }
        return bytes(
            fixture == QLatin1String("ogg broken header") ? "brokenhead.ogg" : "broken.ogg", data);
    }
    if (fixture == QLatin1String("huge")) {
        // A WAV header that announces nearly 2 GB of 16-bit stereo, and a sparse file of
        // that size: the frames read as silence.
        constexpr quint32 Size = 2'000'000'000;
        QByteArray header("RIFF");
        // Puts the low byte first whatever the byte order of the machine, as RIFF requires: 16
        // becomes 10 00 00 00 in hex.
        const auto le32 = [&](quint32 v) {
            for (int i = 0; i < 4; ++i) {
                header += char((v >> (8 * i)) & 0xFF);
            }
        };
        const auto le16 = [&](quint16 v) {
            header += char(v & 0xFF);
            header += char(v >> 8);
        };
        // The RIFF length leaves out its own 8 leading bytes, and the data length further down
        // leaves out the whole 44-byte header. Both have to agree with the final size, or the file
        // would count as cut.
        le32(Size - 8);
        header += "WAVEfmt ";
        le32(16);
        le16(1);
        le16(2);
        le32(44100);
        // Bytes per second: a frame is two channels of 2 bytes, so 44100 * 4. The block size of 4
        // below follows from the same sum.
        le32(44100 * 4);
        le16(4);
        le16(16);
        header += "data";
        le32(Size - 44);
        const QString huge = bytes("huge.wav", header);
        QFile file(huge);
        // Grows the 44 bytes just written to the announced size; the added part reads as zeros,
        // which are silence in 16-bit samples.
        file.resize(Size);
        return huge;
    }
    if (fixture == QLatin1String("empty wav")) {
        return tone("noframes.wav", { 440, 0.0, 44100, 1 });
    }
    if (fixture == QLatin1String("400 kHz")) {
        return tone("r400k.wav", { 440, 0.1, 400000, 1 });
    }
    if (fixture == QLatin1String("8 channels")) {
        return tone("ch8.wav", { 440, 0.5, 44100, 8 });
    }
    if (fixture == QLatin1String("3 channels")) {
        return tone("ch3.flac", { 440, 0.5, 44100, 3 });
    }
    if (fixture == QLatin1String("8 kHz")) {
        return tone("r8k.aif", { 440, 0.5, 8000, 1 });
    }
    if (fixture == QLatin1String("11.025 kHz")) {
        return tone("r11k.wav", { 440, 0.5, 11025, 2 });
    }
    if (fixture == QLatin1String("96 kHz")) {
        return tone("r96k.wav", { 440, 0.5, 96000, 2 });
    }
    // One second at a rate of 7 is seven frames, which the player has to stretch over 44100 output
    // frames.
    if (fixture == QLatin1String("7 Hz")) {
        return tone("r7.wav", { 1, 1.0, 7, 1 });
    }
    if (fixture == QLatin1String("mp3")) {
        return tone("tone.mp3", { 440, 0.5, 44100, 2 });
    }
    // Ends the test program, so a misspelt name in a data table cannot pass for a missing file. It
    // does not return, which is why no path follows it.
    qFatal("no fixture %s", qPrintable(fixture));
}

// Music is asked to loop and a background sound to play once; any kind other than these two plays
// as an effect. An EQivError raised by the player passes through to the caller.
void TestSoundErrors::Play(TOfflinePlayer &player, const QString &kind, const QString &file)
{
    if (kind == QLatin1String("music")) {
        player->PlayMusic(file, false, 255);
    } else if (kind == QLatin1String("bgsound")) {
        player->PlayBgSound(file, true, 255);
    } else {
        player->PlayEffect(file, 255);
    }
}

void TestSoundErrors::refusedFiles_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::addRow("missing file") << "missing"
                                  << "music"
                                  << "Sound error 9. File not found.";
    // Read, it would block the program for ever.
    QTest::addRow("FIFO") << "fifo"
                          << "effect"
                          << "Sound error 11. Error loading file.";
    QTest::addRow("text file") << "text"
                               << "effect"
                               << "Sound error 10. Unknown file format.";
    QTest::addRow("0-byte file") << "empty"
                                 << "bgsound"
                                 << "Sound error 10. Unknown file format.";
    QTest::addRow("unknown format") << "midi"
                                    << "music"
                                    << "Sound error 10. Unknown file format.";
    QTest::addRow("rate beyond 384 kHz") << "400 kHz"
                                         << "effect"
                                         << "Sound error 10. Unknown file format.";
    // The text file above gets error 10, but this file starts as a proper WAV, so the failure
    // counts as one of loading.
    QTest::addRow("WAV cut in its header") << "wav cut in header"
                                           << "effect"
                                           << "Sound error 11. Error loading file.";
    QTest::addRow("Ogg that decodes nothing") << "ogg cut early"
                                              << "effect"
                                              << "Sound error 11. Error loading file.";
    // The error has to come from the call that starts the music, not later when the first frames
    // are pulled.
    QTest::addRow("Ogg music that decodes nothing") << "ogg cut early"
                                                    << "music"
                                                    << "Sound error 11. Error loading file.";
    QTest::addRow("Ogg with a broken header page") << "ogg broken header"
                                                   << "music"
                                                   << "Sound error 11. Error loading file.";
    // Refused as a background sound; oddFilesPlay_data has the same file play as music.
    QTest::addRow("2 GB sample") << "huge"
                                 << "bgsound"
                                 << "Sound error 12. Not enough memory or resources.";
}

void TestSoundErrors::refusedFiles()
{
    QFETCH(QString, fixture);
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString file = Make(fixture);
    TOfflinePlayer player;
    try {
        Play(player, kind, file);
        // QFAIL records the failure and leaves the function, so a file that plays by mistake never
        // reaches the comparison below.
        QFAIL("no error raised");
    } catch (const EQivError &e) {
        // Both values go into one arg call, which fills the places in a single pass. Chained calls
        // would put the reason into the "%2" that is part of the missing file's name.
        QCOMPARE(e.Message(), QStringLiteral("Cannot load \"%1\". %2").arg(file, reason));
    }
}

void TestSoundErrors::failedLoadLeavesWhatPlays()
{
    const QString tune = Make(QStringLiteral("8 channels"));
    const QString broken = Make(QStringLiteral("text"));
    TOfflinePlayer player;
    player->PlayMusic(tune, false, 200);
    player->PlayBgSound(tune, false, 100);
    // The failing calls ask for volume 50, so a volume taken over before the load fails would
    // show: music at 50 would bring the sum below to 0.5 * 150 / 255, about 0.29, instead of 0.59.
    QVERIFY_THROWS_EXCEPTION(EQivError, player->PlayMusic(broken, true, 50));
    QVERIFY_THROWS_EXCEPTION(EQivError, player->PlayBgSound(broken, false, 50));
    // The music goes on at its volume, unfaded, and so does the background sound.
    player->UpdateFades();
    player.Clock().Advance(1000);
    player->UpdateFades();
    // Both sounds are the same 440 Hz tone started together, so they add up in phase: 200 + 100
    // gives 300 / 255 of the tone's 0.5.
    const double heard = ToneAmplitude(player.PullLeft(4410), 440, 44100);
    QVERIFY2(std::abs(heard - 0.5 * 300 / 255) < 1e-3, qPrintable(QString::number(heard)));
    // Stopping the background sound still stops the one that plays.
    player->PlayBgSound(QString(), false, 0);
    QVERIFY(std::abs(ToneAmplitude(player.PullLeft(4410), 440, 44100) - 0.5 * 200 / 255) < 1e-3);
}

void TestSoundErrors::oddFilesPlay_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("freq"); // 0: content not checked
    QTest::addColumn<double>("seconds"); // an effect's length; -1 for music
    QTest::addRow("8 channels") << "8 channels"
                                << "effect" << 440.0 << 0.5;
    QTest::addRow("3 channels, FLAC") << "3 channels"
                                      << "effect" << 440.0 << 0.5;
    QTest::addRow("8 kHz AIFF") << "8 kHz"
                                << "effect" << 440.0 << 0.5;
    QTest::addRow("11.025 kHz music") << "11.025 kHz"
                                      << "music" << 440.0 << -1.0;
    QTest::addRow("96 kHz music") << "96 kHz"
                                  << "music" << 440.0 << -1.0;
    // The tone is 1 Hz, too slow for a pitch to be measured in the 0.2 s that oddFilesPlay listens
    // to, so just the length is checked.
    QTest::addRow("7 Hz") << "7 Hz"
                          << "effect" << 0.0 << 1.0;
    QTest::addRow("MP3 effect") << "mp3"
                                << "effect" << 440.0 << 0.5;
    QTest::addRow("WAV cut in its data") << "wav cut in data"
                                         << "effect" << 440.0 << 0.25;
    QTest::addRow("WAV without frames, effect") << "empty wav"
                                                << "effect" << 0.0 << 0.0;
    QTest::addRow("WAV without frames, music") << "empty wav"
                                               << "music" << 0.0 << -1.0;
    QTest::addRow("Ogg cut near its end") << "ogg cut late"
                                          << "music" << 440.0 << -1.0;
    // A frequency of 0 skips the pitch check; what remains is that the file is accepted and its
    // output stays within range.
    QTest::addRow("Ogg with a broken page") << "ogg broken page"
                                            << "music" << 0.0 << -1.0;
    QTest::addRow("2 GB WAV as music") << "huge"
                                       << "music" << 0.0 << -1.0;
}

void TestSoundErrors::oddFilesPlay()
{
    QFETCH(QString, fixture);
    QFETCH(QString, kind);
    QFETCH(double, freq);
    QFETCH(double, seconds);
    TOfflinePlayer player;
    Play(player, kind, Make(fixture));
    if (freq > 0) {
        // These 8820 frames, 0.2 s, are also part of the effect's length, which is why they are
        // taken off below.
        const std::vector<float> start = player.PullLeft(8820);
        const double heard = ZeroCrossingFreq(start, 44100);
        QVERIFY2(std::abs(heard - freq) < 2, qPrintable(QString::number(heard)));
    }
    if (seconds >= 0) {
        // Until its end, but not longer.
        const int frames = int(seconds * 44100) - (freq > 0 ? 8820 : 0);
        // Brackets the end by 50 ms on either side. For 0.5 s, 13230 frames are left: after 11025
        // the effect must still play, after 4410 more it must be over. The 0.25 s effect has
        // exactly 2205 left, so for it just the end is checked.
        if (frames > 2205) {
            player.Pull(frames - 2205);
            QVERIFY(player->IsEffectPlaying());
        }
        player.Pull(4410);
        QVERIFY(!player->IsEffectPlaying());
    }
    // Whatever the file held, what comes out is sound within range.
    const std::vector<float> later = player.Pull(2 * 44100);
    // Written as "at most 1" so that a NaN fails too, since every ordered comparison with NaN is
    // false.
    QVERIFY(std::all_of(later.begin(), later.end(), [](float x) { return std::abs(x) <= 1; }));
}

namespace {

// The frames libsndfile decodes of a file before it stops.
int64_t DecodableFrames(const QString &path)
{
    // libsndfile wants the format field to be zero when a file is opened for reading, hence the
    // braces.
    SF_INFO info {};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) {
        return -1;
    }
    std::vector<float> block(4096 * size_t(info.channels));
    int64_t frames = 0;
    // The count is in frames, not samples, so block needs room for 4096 frames of every channel.
    // Zero ends the loop, be it at the end of the file or where decoding fails.
    for (sf_count_t got = 0; (got = sf_readf_float(file, block.data(), 4096)) > 0;) {
        frames += got;
    }
    sf_close(file);
    return frames;
}

} // namespace

void TestSoundErrors::cutFlacPlaysWhatIsThere_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addRow("effect") << "effect";
    QTest::addRow("music") << "music";
}

// The decoder loses sync at the cut, after the frames that are whole; those play.
void TestSoundErrors::cutFlacPlaysWhatIsThere()
{
    QFETCH(QString, kind);
    const QString file = Make(QStringLiteral("flac cut"));
    const auto there = int(DecodableFrames(file));
    // The file held 2 s. Fewer frames prove that the cut took effect, and more than one second
    // leaves enough for the pulls below; a file that did not open gives -1 and fails here.
    QVERIFY2(there > 44100 && there < 2 * 44100, qPrintable(QString::number(there)));
    TOfflinePlayer player;
    Play(player, kind, file);
    // The file's rate is the output's rate, so its frames and the pulled frames match one to one
    // and the next pull ends exactly at the cut.
    player.Pull(there - 4410);
    // The last 100 ms before the cut are the tone.
    const std::vector<float> end = player.PullLeft(4410);
    QVERIFY(std::abs(ToneAmplitude(end, 440, 44100) - 0.5) < 1e-2);
    const std::vector<float> after = player.PullLeft(4410);
    if (kind == QLatin1String("effect")) {
        QVERIFY(!player->IsEffectPlaying());
        QCOMPARE(PeakOf(after), 0.0f);
    } else {
        // Music starts over from its beginning.
        QVERIFY(std::abs(ToneAmplitude(after, 440, 44100) - 0.5) < 1e-2);
    }
}

void TestSoundErrors::chainedOggPlaysWhole_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fixture");
    QTest::addRow("effect") << "effect"
                            << "ogg chain 44100 2";
    QTest::addRow("effect, the second part at another rate, mono") << "effect"
                                                                   << "ogg chain 22050 1";
    QTest::addRow("music") << "music"
                           << "ogg chain 44100 2";
    QTest::addRow("music, the second part at another rate, 5.1") << "music"
                                                                 << "ogg chain 48000 6";
}

// Both parts play, one after the other: 1.2 s in all.
void TestSoundErrors::chainedOggPlaysWhole()
{
    QFETCH(QString, kind);
    QFETCH(QString, fixture);
    TOfflinePlayer player;
    Play(player, kind, Make(fixture));
    // The tones heard in the next 100 ms.
    const auto heard
        = [&](double freq) { return ToneAmplitude(player.PullLeft(4410), freq, 44100); };
    // Each call of heard pulls another 4410 frames and so moves the player on. This one covers 0
    // to 0.1 s.
    QVERIFY(std::abs(heard(440) - 0.5) < 2e-2);
    // Passes over the join at 0.5 s and stops at 0.6 s, well inside the second part.
    player.Pull(int(0.5 * 44100));
    // 0.6 s to 0.7 s: the second part, at its pitch and level.
    const std::vector<float> second = player.PullLeft(4410);
    QVERIFY2(std::abs(ToneAmplitude(second, 660, 44100) - 0.5) < 2e-2,
        qPrintable(QString::number(ToneAmplitude(second, 660, 44100))));
    // Measured on the frames already pulled, since heard would move on to later ones. The 100 ms
    // hold 44 periods of 440 Hz and 66 of 660 Hz, both whole, so neither tone leaks into the
    // other's figure.
    QVERIFY(ToneAmplitude(second, 440, 44100) < 1e-2);
    if (kind == QLatin1String("effect")) {
        // It ends at 1.2 s.
        player.Pull(int(0.45 * 44100));
        QVERIFY(player->IsEffectPlaying());
        // From 1.15 s to 1.25 s, across the end at 1.2 s.
        player.Pull(int(0.1 * 44100));
        QVERIFY(!player->IsEffectPlaying());
        return;
    }
    // The music starts over at 1.2 s.
    player.Pull(int(0.6 * 44100));
    // Listens from 1.3 s to 1.4 s, which is 0.1 s to 0.2 s of the second pass.
    QVERIFY(std::abs(heard(440) - 0.5) < 2e-2);
    // The position counts from where the music started over: 1.4 s pulled less 1.2 s for one pass
    // gives 200 ms, not 1400. It has to be read after the call of heard above.
    const double ms = player->State().MusicMs;
    QVERIFY2(std::abs(ms - 200) < 20, qPrintable(QString::number(ms)));
}

void TestSoundErrors::thousandEffectsInARow()
{
    const QString first = Make(QStringLiteral("mp3"));
    const QString last = Make(QStringLiteral("8 kHz"));
    TOfflinePlayer player;
    for (int i = 0; i < 999; ++i) {
        player->PlayEffect(first, 255);
        // Every tenth effect gets 64 frames of output; the others are replaced before a single
        // frame of them is pulled.
        if (i % 10 == 0) {
            player.Pull(64);
        }
    }
    player->PlayEffect(last, 100);
    QVERIFY(player->IsEffectPlaying());
    // All the effects are 440 Hz, so an earlier one still sounding would disturb this level. The
    // last one alone, at volume 100, gives about 0.196.
    const double heard = ToneAmplitude(player.PullLeft(4410), 440, 44100);
    QVERIFY2(std::abs(heard - 0.5 * 100 / 255) < 5e-3, qPrintable(QString::number(heard)));
    // With the 0.1 s just heard this makes 0.6 s, past the end of the 0.5 s effect.
    player.Pull(22050);
    QVERIFY(!player->IsEffectPlaying());
}

QTEST_GUILESS_MAIN(TestSoundErrors)
#include "tst_sounderrors.moc"

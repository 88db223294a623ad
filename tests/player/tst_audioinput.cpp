// Odd sound files and names from a script: each gives a clear message or plays, and the story
// goes on; a burst of effects never hangs.
#include <QTest>

#include "PlayerFixture.h"
#include "audio/AudioFixtures.h"

// Runs script lines that name damaged, misplaced or oddly spelled sound files through a story
// player and compares the errors, log and playing state with a table. For each row init() builds a
// fresh story folder and player, MakeFiles() adds that row's files, and oddInput() plays the line
// followed by a variable assignment and a click wait, which show whether the script got past it. A
// separate test queues a thousand effects in one pass and uses the test's clock to tell which one
// is left playing.
class TstAudioInput : public QObject, private TPlayerFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void oddInput_data();
    void oddInput();
    void thousandSoundsInARow();

private:
    // Writes the story folder's files for one case.
    void MakeFiles(const QString &fixture);
};

void TstAudioInput::init()
{
    // Has to come first, since the paths below are built from FDir.
    Prepare();
    QDir().mkpath(FDir->filePath("sound"));
    QDir().mkpath(FDir->filePath("music"));
    // The two lengths matter to thousandSoundsInARow(), which tells a 300 ms door from a 3 s long
    // by moving the clock.
    WriteTone(FDir->filePath("sound/door.wav"), { 880, 0.3, 44100, 1, 0.5 });
    WriteTone(FDir->filePath("sound/long.wav"), { 880, 3.0, 44100, 1, 0.5 });
    WriteTone(FDir->filePath("music/theme.ogg"), { 440, 1.0, 44100, 2, 0.5 });
    MakePlayer();
}

// Qt Test calls this after every data row, even a failed one, so no player outlives its row.
void TstAudioInput::cleanup()
{
    FPlayer.reset();
}

// The names must match the fixture column of oddInput_data() exactly. One that matches no branch,
// such as the empty string, leaves the folder as init() made it.
void TstAudioInput::MakeFiles(const QString &fixture)
{
    constexpr int Pcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // Writes a valid one-second 16-bit mono WAV, then shortens the file to size bytes, so its
    // header still promises all 44100 frames.
    const auto cutCopy = [&](qint64 size) {
        const QString path = FDir->filePath("sound/cut.wav");
        WriteTone(path, { 440, 1.0, 44100, 1, 0.5, Pcm16 });
        QFile file(path);
        QVERIFY(file.resize(size));
    };
    if (fixture == "text") {
        WriteFile("sound/notes.wav", "Door creaks, then a bang.\n");
        WriteFile("music/notes.ogg", "Hum a tune here.\n");
    } else if (fixture == "0 bytes") {
        WriteFile("sound/empty.wav", QByteArray());
    } else if (fixture == "cut in header") {
        // Four bytes short of the usual 44-byte header, so the size of the data chunk is lost.
        cutCopy(40);
    } else if (fixture == "cut in data") {
        // 44 bytes of header, then a quarter of a second of 16-bit frames.
        cutCopy(44 + 11025 * 2);
    } else if (fixture == "folder is a file") {
        // init() has already made sound a folder, which must go before a file can take its name.
        // door.wav goes with it.
        QVERIFY(QDir(FDir->filePath("sound")).removeRecursively());
        WriteFile("sound", "not a folder");
    } else if (fixture == "windows name") {
        // Differs from the script's doors\creak in separator and in case, extension included.
        QDir().mkpath(FDir->filePath("sound/Doors"));
        WriteTone(FDir->filePath("sound/Doors/Creak.WAV"), { 440, 1.0, 44100, 1, 0.5 });
    }
}

void TstAudioInput::oddInput_data()
{
    // %1: the story folder. error: the one failure shown, if any; log: a line that shows.
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("log");
    // Whether an effect is still sounding at the click wait. The @sound rows use nowait so that
    // this is checked before the sound could run out; music and background sound do not count.
    QTest::addColumn<bool>("plays");
    QTest::addRow("a text file as an effect")
        << "text"
        << "@sound notes, , , nowait"
        << "Cannot load \"%1/sound/notes.wav\". Sound error 10. Unknown file format."
        << "" << false;
    QTest::addRow("a text file as music")
        << "text"
        << "@bgmusic notes"
        << "Cannot load \"%1/music/notes.ogg\". Sound error 10. Unknown file format."
        << "" << false;
    QTest::addRow("a 0-byte file")
        << "0 bytes"
        << "@bgsound empty"
        << "Cannot load \"%1/sound/empty.wav\". Sound error 10. Unknown file format."
        << "" << false;
    QTest::addRow("a WAV cut in its header")
        << "cut in header"
        << "@sound cut, , , nowait"
        << "Cannot load \"%1/sound/cut.wav\". Sound error 11. Error loading file."
        << "" << false;
    QTest::addRow("a WAV cut in its frames plays what it has") << "cut in data"
                                                               << "@sound cut, , , nowait"
                                                               << ""
                                                               << "" << true;
    // A missing file is expected in the log alone, with no error.
    QTest::addRow("a sound folder that is a file") << "folder is a file"
                                                   << "@sound door, , , nowait"
                                                   << ""
                                                   << "Sound file not found: \"door\"" << false;
    // The path climbs out of sound but stays inside the story folder, reaching the music/theme.ogg
    // that init() wrote.
    QTest::addRow("a name that leaves the sound folder") << ""
                                                         << "@sound ../music/theme, , , nowait"
                                                         << ""
                                                         << "" << true;
    QTest::addRow("a name that leaves the story folder")
        << ""
        << "@sound ../../../../nowhere/door, , , nowait"
        << "File outside the story's folder: \"../../../../nowhere/door\""
        << "" << false;
    QTest::addRow("a name written on Windows") << "windows name"
                                               << "@sound doors\\creak, , , nowait"
                                               << ""
                                               << "" << true;
}

void TstAudioInput::oddInput()
{
    QFETCH(QString, fixture);
    QFETCH(QString, line);
    QFETCH(QString, error);
    QFETCH(QString, log);
    QFETCH(bool, plays);
    // The files must be in place before the line that names them runs.
    MakeFiles(fixture);
    Play(line + "\n@set after, 1\n@waitclk\n");
    // Compares the whole list, so a second error fails the row just as a missing one does.
    QCOMPARE(FErrors, error.isEmpty() ? QStringList() : QStringList { error.arg(FDir->path()) });
    if (!log.isEmpty()) {
        QVERIFY2(Logged(log), qPrintable(Log()));
    }
    // The story went on past the line.
    QCOMPARE(FPlayer->Runtime().Variables().ValueOf(u"after"), 1);
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitClick);
    QCOMPARE(FPlayer->Runtime().Sound().IsEffectPlaying(), plays);
}

void TstAudioInput::thousandSoundsInARow()
{
    QString script;
    for (int i = 0; i < 999; ++i) {
        // Even i gives the cut form at volume 255 (500 times), odd i the plain form at the default
        // volume (499 times).
        script += i % 2 ? "@sound door, , , nowait\n" : "@sound door, cut, 255, nowait\n";
    }
    script += "@sound long, , 100, nowait\n@set after, 1\n@waitclk\n";
    OpenStory(script);
    const uint32_t start = FClock->Ticks();
    FPlayer->RunPass();
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join('\n')));
    QCOMPARE(FPlayer->Runtime().Variables().ValueOf(u"after"), 1);
    // One pass, nothing waited: no time went by.
    QCOMPARE(FClock->Ticks() - start, 0u);
    // The odd rounds alone log 200: i = 1, 3, ... 997 makes 499.
    QCOMPARE(FLog.count("Playing sound \"door\", vol=200."), 499);
    // The last one plays on: a door would have ended by now.
    FClock->Advance(1000);
    QVERIFY(FPlayer->Runtime().Sound().IsEffectPlaying());
    // 3100 ms in total, just past the 3 s of long.
    FClock->Advance(2100);
    QVERIFY(!FPlayer->Runtime().Sound().IsEffectPlaying());
}

// The class is declared in a .cpp file, so moc's output for it has to be included after it.
QTEST_MAIN(TstAudioInput)
#include "tst_audioinput.moc"

// Music fades, heard: three tunes at different pitches play through the offline output
// while a manual clock moves, and at each moment the volume of every tune is measured.
#include <QTemporaryDir>
#include <QTest>

#include "AudioFixtures.h"

namespace {

// At AtMs the fades are brought up to date, then Action runs; A, B and C are the volumes
// the three tunes must then sound at (0 for silent).
struct TMoment
{
    uint32_t AtMs = 0;
    const char *Action = "";
    int A = 0;
    int B = 0;
    int C = 0;
};

using TMoments = QList<TMoment>;

constexpr double TuneAmplitude = 0.8;
const double TuneFreqs[] = { 440, 660, 880 };

} // namespace

Q_DECLARE_METATYPE(TMoments)

class TestSoundFades : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir FDir;
    QStringList FTunes;

    // "A 200" plays tune A at 200, "B 100 fade" cross-fades to B, "- fade" fades out,
    // "-" stops; "vol 200" and "vol 200 fade" set the music volume.
    void Run(TSoundPlayer &player, const QString &action)
    {
        const QStringList words = action.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty()) {
            return;
        }
        const bool fade = words.last() == QLatin1String("fade");
        if (words.at(0) == QLatin1String("vol")) {
            player.SetMusicVolume(uint8_t(words.at(1).toInt()), fade);
        } else if (words.at(0) == QLatin1String("-")) {
            player.PlayMusic(QString(), fade, 0);
        } else {
            const int tune = words.at(0).at(0).unicode() - 'A';
            player.PlayMusic(FTunes.at(tune), fade, uint8_t(words.at(1).toInt()));
        }
    }

private Q_SLOTS:
    void initTestCase();
    void fades_data();
    void fades();
};

void TestSoundFades::initTestCase()
{
    QVERIFY(FDir.isValid());
    for (const double freq : TuneFreqs) {
        FTunes.append(FDir.filePath(QStringLiteral("tune%1.wav").arg(freq)));
        WriteTone(FTunes.last(), { freq, 1.0, 44100, 1, TuneAmplitude });
    }
}

void TestSoundFades::fades_data()
{
    QTest::addColumn<TMoments>("moments");
    // Steps come every 8 ms from the moment a fade starts, however often the fades are
    // updated; the falling music is held at 1 for a step, then stops.
    QTest::addRow("cross-fade") << TMoments {
        { 0, "A 200", 200, 0 },
        { 100, "B 100 fade", 200, 1 },
        { 108, "", 198, 3 },
        { 180, "", 180, 21 },
        { 183, "", 180, 21 },
        { 188, "", 178, 23 },
        { 500, "", 100, 100 },
        { 900, "", 1, 100 },
        { 908, "", 0, 100 },
    };
    QTest::addRow("fade-out to silence, then new music") << TMoments {
        { 0, "A 255", 255 },
        { 50, "- fade", 255 },
        { 1050, "", 5 },
        { 1058, "", 3 },
        { 1066, "", 1 },
        { 1074, "", 0 },
        { 1200, "B 100", 0, 100 },
    };
    QTest::addRow("fade cut off by the next music") << TMoments {
        { 0, "A 200", 200, 0, 0 },
        { 10, "B 150 fade", 200, 1, 0 },
        { 90, "C 100 fade", 0, 21, 1 },
        { 98, "", 0, 19, 3 },
        { 170, "", 0, 1, 21 },
        { 178, "", 0, 0, 23 },
    };
    QTest::addRow("fade in with nothing playing") << TMoments {
        { 0, "A 120 fade", 1 },
        { 8, "", 3 },
        { 472, "", 119 },
        { 480, "", 120 },
        { 2000, "", 120 },
    };
    QTest::addRow("volume up with fade") << TMoments {
        { 0, "A 100", 100 },
        { 20, "vol 200 fade", 100 },
        { 28, "", 102 },
        { 412, "", 198 },
        { 420, "", 200 },
    };
    QTest::addRow("volume down with fade is only recorded") << TMoments {
        { 0, "A 100", 100 },
        { 20, "vol 50 fade", 100 },
        { 1000, "", 100 },
        { 1010, "vol 50", 50 },
        { 1020, "vol 60 fade", 50 },
        { 1036, "", 54 },
    };
    QTest::addRow("music at volume 0 faded out") << TMoments {
        { 0, "A 0", 0, 0 },
        { 10, "B 100 fade", 0, 1 },
        { 18, "", 0, 3 },
        { 26, "", 0, 5 },
        { 410, "", 0, 100 },
    };
    QTest::addRow("stop without fade ends a cross-fade at once") << TMoments {
        { 0, "A 200", 200, 0 },
        { 10, "B 100 fade", 200, 1 },
        { 50, "-", 0, 0 },
        { 100, "", 0, 0 },
        { 110, "C 80 fade", 0, 0, 1 },
    };
}

void TestSoundFades::fades()
{
    QFETCH(TMoments, moments);
    TOfflinePlayer player;
    for (const TMoment &moment : moments) {
        player.Clock().Set(moment.AtMs);
        player->UpdateFades();
        Run(player.Player(), QString::fromLatin1(moment.Action));
        // Past the short ramp of a volume change, then 100 ms: a whole number of periods of
        // every tune, so each is measured without the others.
        player.Pull(256);
        const std::vector<float> heard = player.PullLeft(4410);
        const int expected[] = { moment.A, moment.B, moment.C };
        for (int tune = 0; tune < 3; ++tune) {
            const double volume
                = ToneAmplitude(heard, TuneFreqs[tune], 44100) / TuneAmplitude * 255;
            QVERIFY2(std::abs(volume - expected[tune]) < 0.3,
                qPrintable(QStringLiteral("at %1 ms tune %2 sounds at %3, not %4")
                               .arg(moment.AtMs)
                               .arg(QLatin1Char(char('A' + tune)))
                               .arg(volume)
                               .arg(expected[tune])));
        }
    }
}

QTEST_GUILESS_MAIN(TestSoundFades)
#include "tst_soundfades.moc"

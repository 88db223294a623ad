// Frames composed only where something changed must equal frames composed whole: a story
// that uses every layer (a tinted picture, a pose, images and a button, typing with markup
// and an animated cursor, a name line and a menu) is played a frame at a time by two
// players on one clock, at the virtual screen's size and at a scaled one: one composes
// what changed, the other everything.
#include <functional>

#include <QPainter>
#include <QTest>

#include "PlayerFixture.h"

namespace {

// The first pixel where two frames differ, or an empty text.
QString FirstDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size()) {
        return QString("sizes %1x%2 and %3x%4")
            .arg(a.width())
            .arg(a.height())
            .arg(b.width())
            .arg(b.height());
    }
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                return QString("(%1, %2): %3 and %4")
                    .arg(x)
                    .arg(y)
                    .arg(QColor(a.pixel(x, y)).name(), QColor(b.pixel(x, y)).name());
            }
        }
    }
    return QString();
}

} // namespace

class TstPartialFrames : public QObject, private TPlayerFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void equalToWholeFrames_data();
    void equalToWholeFrames();

private:
    // Composes what changed in the first player and everything in the second, and
    // compares them.
    void Check(const char *when);
    // Input and passes go to both players alike.
    void Both(const std::function<void(TStoryPlayer &)> &act);

    std::unique_ptr<TStoryPlayer> FWhole;
    int FComposed = 0;
};

void TstPartialFrames::init()
{
    Prepare();
    QImage bg(800, 600, QImage::Format_RGB32);
    QPainter painter(&bg);
    QLinearGradient gradient(0, 0, 800, 600);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::darkYellow);
    painter.fillRect(bg.rect(), gradient);
    painter.end();
    QVERIFY(bg.save(ImagePath("room.png")));
    QImage pose(300, 500, QImage::Format_ARGB32);
    pose.fill(QColor(200, 120, 80, 180));
    QVERIFY(pose.save(ImagePath("anna.png")));
    QImage strip(400, 60, QImage::Format_RGB32);
    for (int frame = 0; frame < 4; ++frame) {
        QPainter p(&strip);
        p.fillRect(QRect(frame * 100, 0, 100, 60), QColor::fromHsv(frame * 80, 200, 220));
    }
    QVERIFY(strip.save(ImagePath("go.png")));
    QImage cursor(96, 24, QImage::Format_RGB32);
    for (int frame = 0; frame < 4; ++frame) {
        QPainter p(&cursor);
        p.fillRect(QRect(frame * 24, 0, 24, 24), QColor::fromHsv(frame * 60, 255, 255));
    }
    QVERIFY(cursor.save(ImagePath("cursor.png")));
}

void TstPartialFrames::cleanup()
{
    FWhole.reset();
    FPlayer.reset();
}

void TstPartialFrames::Both(const std::function<void(TStoryPlayer &)> &act)
{
    act(*FPlayer);
    act(*FWhole);
}

void TstPartialFrames::Check(const char *when)
{
    const QImage &partial = FPlayer->Composer().Frame();
    QImage whole(partial.size(), QImage::Format_RGB32);
    QPainter painter(&whole);
    FWhole->Composer().RenderFrame(painter);
    painter.end();
    ++FComposed;
    const QString difference = FirstDifference(partial, whole);
    QVERIFY2(difference.isEmpty(), qPrintable(QString("%1: %2").arg(when, difference)));
}

void TstPartialFrames::equalToWholeFrames_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addRow("virtual screen") << QSize(VirtualWidth, VirtualHeight);
    QTest::addRow("scaled") << QSize(1366, 705);
}

void TstPartialFrames::equalToWholeFrames()
{
    QFETCH(QSize, screen);
    MakePlayer();
    FWhole = std::make_unique<TStoryPlayer>(
        FClock.get(), std::make_unique<TClockedAudioOutput>(FClock.get()));
    FWhole->Start();
    WriteFile("story.qiv",
        "@bg room\n@bgtint navy, 60\n@char Anna\n@pose Anna, , anna.png\n"
        "@img logo, go.png, 40, 40\n@button go, go.png, 500, 480, away\n"
        "@cursor cursor.png, 24, 24, 40\n"
        "Anna: A line with **bold**, ~~italic~~ and /c:yellow:colour/c:: that runs on long "
        "enough to wrap onto a second line of the window, and /s:Large:bigger/= words too.\n"
        "@item First choice, away\n@item Second choice, away\n@item Third, away\n@menu\n"
        "#away\n@waitclk\n");
    Both([&](TStoryPlayer &p) {
        p.Composer().SetScreenSize(screen);
        p.Runtime().OpenScript(FDir->filePath("story.qiv"));
        p.Composer().UpdateFrame();
        p.RunPass();
    });
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join('\n')));
    Check("start");
    // The typing frames send only a few lines' worth of the screen to the window.
    int smallFrames = 0;
    QList<QRect> areas;
    QObject::connect(FPlayer.get(), &TStoryPlayer::FrameChanged, [&](bool, const QRect &area) {
        areas.append(area);
        if (!area.isEmpty() && area.height() <= screen.height() / 8
            && area.width() <= screen.width() * 3 / 4) {
            ++smallFrames;
        }
    });
    // Typing, the cursor strip and a button's hover frames, a frame at a time.
    // Input comes before the pass, as the main loop handles it: the pass tells what changed.
    for (int step = 0; step < 80; ++step) {
        if (step == 10) {
            Both([](TStoryPlayer &p) { p.MouseMove(QPoint(520, 500)); });
        } else if (step == 20) {
            Both([](TStoryPlayer &p) { p.MouseMove(QPoint(900, 100)); });
        }
        FClock->Advance(TStoryPlayer::FrameIntervalMs);
        areas.clear();
        Both([](TStoryPlayer &p) { p.RunPass(); });
        Check(qPrintable(QString("typing, step %1").arg(step)));
        if (step == 10 || step == 20) {
            // The button's new frame is composed where it is, with the typed letters.
            QVERIFY2(!areas.isEmpty() && !areas.contains(QRect()),
                qPrintable(QString("hover, step %1: a whole frame").arg(step)));
        }
    }
    QVERIFY(!FPlayer->Runtime().Scene().TextBox().IsTyping());
    QVERIFY2(smallFrames >= 40, qPrintable(QString::number(smallFrames)));
    // The menu: its highlight moves with the keys and the pointer.
    Both([](TStoryPlayer &p) {
        p.Runtime().ClickAdvance();
        p.RunPass();
    });
    Check("menu open");
    for (int key : { 40, 40, 38 }) {
        Both([&](TStoryPlayer &p) { p.KeyPressed(key); });
        FClock->Advance(TStoryPlayer::FrameIntervalMs);
        Both([](TStoryPlayer &p) { p.RunPass(); });
        Check("menu keys");
    }
    QVERIFY(FComposed > 80);
    QVERIFY(FErrors.isEmpty());
}

QTEST_MAIN(TstPartialFrames)
#include "tst_partialframes.moc"

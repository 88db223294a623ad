// The background commands and the frame protocol: pixels of the composed frame, and how
// often frames are composed.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

#include "PictureLoader.h"
#include "PlayerFixture.h"
#include "QivErrors.h"

class TstScene : public QObject, private TPlayerFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void pictureFormats();
    void backgroundTexts();
    void missingPicture();
    void badPictures_data();
    void badPictures();
    void damagedPictures_data();
    void damagedPictures();
    void positionsAndZooms();
    void tintSurvivesReset();
    void changeProtocol();
    void repaintSwitch();
    void resizedScreen();
    void renderCounterFont();
    void backgroundLoopKeepsOnePicture();

private:
    // Opens the script, runs one pass and composes the frame.
    void Run(const QString &script);
};

void TstScene::init()
{
    Prepare();
    auto save = [&](const QString &name, QColor color, const char *format) {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(color);
        QVERIFY(image.save(FDir->filePath("images/" + name), format));
    };
    save("room.jpg", Qt::green, "JPG");
    save("room.png", Qt::blue, "PNG");
    save("hall.bmp", Qt::yellow, "BMP");
    save("Cellar.PNG", Qt::cyan, "PNG");

    MakePlayer(true);
}

void TstScene::cleanup()
{
    FPlayer.reset();
}

void TstScene::Run(const QString &script)
{
    OpenStory(script);
    FPlayer->RunPass();
    QCOMPARE(Shown().size(), QSize(1024, 768));
}

void TstScene::pictureFormats()
{
    // jpg is tried before png; a name in another case is found too.
    Run("@bg room");
    QVERIFY(Logged("Loading file: " + ImagePath("room.jpg")));
    QVERIFY(qAbs(Pixel(512, 384).green() - 255) < 8 && Pixel(512, 384).red() < 8);
    Run("@bg HALL");
    QCOMPARE(Pixel(0, 0), QColor(Qt::yellow));
    Run("@bg cellar");
    QCOMPARE(Pixel(1023, 767), QColor(Qt::cyan));
    QVERIFY(FErrors.isEmpty());
}

void TstScene::backgroundTexts()
{
    Run("@bg hall\n@bgcolor red");
    // The colour hides under the picture.
    QCOMPARE(Pixel(512, 384), QColor(Qt::yellow));
    Run("@bg hall\n@bgcolor red\n@bgfree\n@bgpic none");
    QCOMPARE(Pixel(512, 384), QColor(Qt::red));
    Run("@bg hall\n@bg blue");
    QCOMPARE(Pixel(512, 384), QColor(Qt::blue));
    QVERIFY(FPlayer->Runtime().Scene().Background().Picture().isNull());
    // A colour written as on the web is red first.
    Run("@bg #ff8800");
    QCOMPARE(Pixel(512, 384), QColor(255, 136, 0));
    // bg centres the picture; bgfree shows it at its own size.
    Run("@bgfree\n@bg hall");
    QCOMPARE(Pixel(512 - 200, 384 - 150), QColor(Qt::yellow));
    QCOMPARE(Pixel(512 - 201, 384), QColor(Qt::black));
    QCOMPARE(Pixel(512 + 199, 384 + 149), QColor(Qt::yellow));
    QCOMPARE(Pixel(512 + 200, 384), QColor(Qt::black));
    QVERIFY(FErrors.isEmpty());
    QVERIFY(Logged("Setting bg: hall"));
}

void TstScene::missingPicture()
{
    Run("@bg hall\n@bg nowhere");
    QVERIFY(FErrors.isEmpty());
    QVERIFY(Logged("BG file not found: \"nowhere\""));
    QCOMPARE(Pixel(512, 384), QColor(Qt::red));

    FPlayer->Runtime().SetSkipMissingFiles(false);
    Run("@bg hall\n@bg nowhere\n@bgcolor lime");
    QCOMPARE(FErrors, QStringList { "BG file not found: \"nowhere\"" });
    // The failing command stops there: the picture stays, the next pass goes on.
    QCOMPARE(Pixel(512, 384), QColor(Qt::yellow));
    FPlayer->RunPass();
    QCOMPARE(FPlayer->Runtime().Scene().Background().Color(), 0x00FF00);
}

void TstScene::badPictures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addRow("not a picture") << "text.png" << QByteArray("hello, world");
    QByteArray png;
    {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    QTest::addRow("truncated png") << "cut.png" << png.left(png.size() / 2);
    // A header that claims 20000 x 20000 pixels: refused, never decoded into 1.6 GB.
    QByteArray huge;
    {
        QImage image(20000, 1, QImage::Format_Mono);
        image.fill(0);
        QBuffer buffer(&huge);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
        // Patch the height field of the BMP header (offset 22) to 20000.
        const qint32 height = 20000;
        huge.replace(22, 4, QByteArray(reinterpret_cast<const char *>(&height), 4));
    }
    QTest::addRow("huge") << "huge.bmp" << huge;
}

void TstScene::badPictures()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFile out(FDir->filePath("images/" + file));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    Run("@bg hall\n@bgpic " + QFileInfo(file).completeBaseName() + "\n@set after");
    FPlayer->RunPass();
    QCOMPARE(FErrors.size(), 1);
    QVERIFY2(
        FErrors.first().startsWith("Cannot load picture \"" + FDir->filePath("images/" + file)),
        qPrintable(FErrors.first()));
    // The previous picture stays and the story goes on.
    QCOMPARE(Pixel(512, 384), QColor(Qt::yellow));
    QCOMPARE(FPlayer->Runtime().Variables().ValueOf(u"after"), 1);
}

void TstScene::damagedPictures_data()
{
    QTest::addColumn<QString>("script");
    QTest::addRow("background") << "@bg cut";
    QTest::addRow("screen image") << "@img part, cut.jpg, 10, 10";
    QTest::addRow("pose") << "@char Anna\n@pose Anna, happy, cut.jpg\nAnna(happy).";
}

void TstScene::damagedPictures()
{
    QFETCH(QString, script);
    QByteArray jpeg;
    {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::green);
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
    }
    QFile out(ImagePath("cut.jpg"));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(jpeg.left(jpeg.size() / 3));
    out.close();
    // A picture cut short is shown as far as it goes, with a line that says so.
    Run(script);
    QVERIFY(FErrors.isEmpty());
    const QString line
        = "Damaged picture, shown as far as it could be read: \"" + ImagePath("cut.jpg") + "\"";
    QCOMPARE(FLog.count(line), 1);
}

void TstScene::positionsAndZooms()
{
    Run("@bgfree\n@bg hall");
    FPlayer->Composer().UpdateFrame();
    Command("@bgpos 0, 0, 1000");
    // Ten frame updates of 100 ms move the centre point in ten equal steps.
    for (int i = 1; i <= 10; ++i) {
        FClock->Advance(100);
        FPlayer->Composer().UpdateFrame();
        QVERIFY(qAbs(FPlayer->Runtime().Scene().Background().Position().X - (200 - 20 * i)) < 1e-9);
    }
    // The picture's top-left corner now sits on the centre.
    QCOMPARE(Pixel(512, 384), QColor(Qt::yellow));
    QCOMPARE(Pixel(511, 383), QColor(Qt::black));

    for (const QString &interval : { QString("now"), QString("0"), QString("-3") }) {
        Run("@bgfree\n@bg hall\n@bgpos 0, 0, " + interval);
        QCOMPARE(FPlayer->Runtime().Scene().Background().Position().X, 0.0);
    }
    Run("@bgzoom 0");
    QCOMPARE(FPlayer->Runtime().Scene().Background().Zoom(), 100.0);
    Run("@bgzoom 50\n@bgzoom -20");
    QCOMPARE(FPlayer->Runtime().Scene().Background().Zoom(), 100.0);
    Run("@bgfree\n@bg hall");
    FPlayer->Composer().UpdateFrame();
    Command("@bgzoom 200, 500");
    FClock->Advance(500);
    FPlayer->Composer().UpdateFrame();
    QCOMPARE(FPlayer->Runtime().Scene().Background().Zoom(), 200.0);
    QCOMPARE(Pixel(512 - 400, 384 - 300), QColor(Qt::yellow));
    QCOMPARE(Pixel(512 - 401, 384), QColor(Qt::black));
    QVERIFY(FErrors.isEmpty());
}

void TstScene::tintSurvivesReset()
{
    Run("@bgcolor white\n@bgtint black, 128\n@reset\n@bgcolor white");
    QVERIFY2(qAbs(Pixel(10, 10).red() - 127) <= 2, qPrintable(Pixel(10, 10).name()));
    // The colour switches at once, the alpha fades.
    FPlayer->Composer().UpdateFrame();
    Command("@bgtint red, 0, 2000");
    QCOMPARE(FPlayer->Runtime().Scene().Background().TintColor(), 0x0000FF);
    FClock->Advance(1000);
    FPlayer->Composer().UpdateFrame();
    // From the alpha 128 kept over the reset, half way to 0: red at 64 over white.
    QVERIFY2(qAbs(Pixel(10, 10).green() - 191) <= 2, qPrintable(Pixel(10, 10).name()));
}

void TstScene::changeProtocol()
{
    Run("@bg hall\n@waitclk");
    FPlayer->RunPass();
    const int rendered = FPlayer->Composer().RenderCount();
    // Nothing changes: no frame is composed however many passes run.
    for (int i = 0; i < 10; ++i) {
        FClock->Advance(16);
        FPlayer->RunPass();
    }
    QCOMPARE(FPlayer->Composer().RenderCount(), rendered);
    // Hiding the text window composes exactly one more frame.
    Command("@hidetw");
    for (int i = 0; i < 10; ++i) {
        FClock->Advance(16);
        FPlayer->RunPass();
    }
    QCOMPARE(FPlayer->Composer().RenderCount(), rendered + 1);
    // A running glide composes on every pass.
    Command("@bgpos 0, 0, 1000");
    for (int i = 0; i < 5; ++i) {
        FClock->Advance(16);
        FPlayer->RunPass();
    }
    QCoreApplication::processEvents();
    QCOMPARE(FPlayer->Composer().RenderCount(), rendered + 6);
}

void TstScene::repaintSwitch()
{
    Run("@bg hall\n@repaint off\n@bg blue\n@bgcolor lime");
    const int rendered = FPlayer->Composer().RenderCount();
    FPlayer->RunPass();
    // Suspended: the last composed frame stays on screen.
    QCOMPARE(Pixel(512, 384), QColor(Qt::yellow));
    QCOMPARE(FPlayer->Composer().RenderCount(), rendered);
    Command("@repaint on");
    QCOMPARE(Pixel(512, 384), QColor(Qt::green));
    QCOMPARE(FPlayer->Composer().RenderCount(), rendered + 1);
    // Without a setting it repaints at once, once the last frame is a frame interval old.
    FClock->Advance(TStoryPlayer::FrameIntervalMs);
    Command("@repaint");
    QCOMPARE(FPlayer->Composer().RenderCount(), rendered + 2);
    QVERIFY(FErrors.isEmpty());

    // A loop that repaints on every line gets one frame at once per interval; the rest of
    // its changes are shown with the next frame.
    const int before = FPlayer->Composer().RenderCount();
    Run(QStringLiteral("@bg hall\n@repaint\n").repeated(1000) + "@bg lime");
    QVERIFY2(FPlayer->Composer().RenderCount() - before <= 3,
        qPrintable(QString::number(FPlayer->Composer().RenderCount() - before)));
    QCOMPARE(Pixel(512, 384), QColor(Qt::green));
}

void TstScene::resizedScreen()
{
    Run("@bg hall");
    FPlayer->Composer().SetScreenSize(QSize(788, 617));
    QCOMPARE(FPlayer->Composer().Frame().size(), QSize(788, 617));
    QCOMPARE(Pixel(787, 615), QColor(Qt::yellow));
    QCOMPARE(FPlayer->Composer().ViewportToVirtual(QPoint(787, 616)), QPoint(1022, 766));
    // A hidden screen composes nothing.
    FPlayer->Composer().SetScreenSize(QSize());
    QVERIFY(FPlayer->Composer().Frame().isNull());
}

// The debug counter is drawn in its own small font, whatever font the text window used last.
void TstScene::renderCounterFont()
{
    FPlayer->Composer().SetDebug(true);
    Run("@bg black\n@font Serif, 40\n:-\n**Big bold words**\n-:\n");
    FPlayer->Runtime().ClickAdvance();
    const QImage &frame = Shown();
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 300; ++x) {
            if (QColor(frame.pixel(x, y)).lightness() > 128) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    }
    QFont counter(QStringLiteral("Arial"));
    counter.setPixelSize(PointsToPixels(8));
    QVERIFY(top >= 0);
    QVERIFY2(
        bottom - top < QFontMetrics(counter).height(), qPrintable(QString::number(bottom - top)));
}

// A loop that changes the background thousands of times holds the picture it shows and no
// other: what it showed before goes with its last user.
void TstScene::backgroundLoopKeepsOnePicture()
{
    Run("@set n, 0\n#again\n@bg hall\n@wait 1\n@bg room\n@wait 1\n@inc n\n"
        "@if n < 200, goto again\n@waitclk\n");
    for (int i = 0; i < 1000 && FPlayer->Runtime().RunState() == rsRunning; ++i) {
        FPlayer->RunPass();
    }
    QCOMPARE(FPlayer->Runtime().Variables().ValueOf(u"n"), 200);
    QCOMPARE(PicturesInUseBytes(), FPlayer->Runtime().Scene().Background().Picture().sizeInBytes());
}

QTEST_MAIN(TstScene)
#include "tst_scene.moc"

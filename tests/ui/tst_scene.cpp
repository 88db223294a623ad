// The background commands and the frame protocol, through the real window: pixels of the
// back buffer, messages, and how often frames are composed.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

#include "FormFixture.h"
#include "QivErrors.h"

// Plays short scripts in the real window and checks what they leave behind: pixels of the composed
// back buffer, error messages, console text and the number of frames composed. Before each test
// init writes the pictures and builds a new window; Run then opens a script, runs one pass and
// composes a frame, so that Pixel reads the result. Time comes from a clock the tests advance by
// hand, so glides and fades can be checked at exact moments. A pass stops at a failing command,
// and a further RunPass is needed to see the story go on.
class TstScene : public QObject, private TFormFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void messages_data();
    void messages();
    void pictureFormats();
    void backgroundTexts();
    void missingPicture();
    void badPictures_data();
    void badPictures();
    void positionsAndZooms();
    void tintSurvivesReset();
    void changeProtocol();
    void repaintSwitch();
    void resizedWindow();

private:
    void Run(const QString &script);

    void Frame();
};

// Runs before each test and each data row. The pictures must be in the folder before a script asks
// for them.
void TstScene::init()
{
    Prepare();
    auto save = [&](const QString &name, QColor color, const char *format) {
        // 400 by 300 has the 4:3 shape of the 1024 by 768 screen, so a fitted background leaves no
        // border, while one shown at its own size leaves a wide one.
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(color);
        QVERIFY(image.save(FDir->filePath("images/" + name), format));
    };
    // The two room files differ in colour, so a pixel tells which format was chosen.
    save("room.jpg", Qt::green, "JPG");
    save("room.png", Qt::blue, "PNG");
    save("hall.bmp", Qt::yellow, "BMP");
    save("Cellar.PNG", Qt::cyan, "PNG");

    MakeForm(true);
}

void TstScene::cleanup()
{
    // Destroying the window keeps its variables, pictures and frame count out of the next test.
    FForm.reset();
}

// Anything after a wait or a failing command is not reached by this single pass.
void TstScene::Run(const QString &script)
{
    OpenStory(script);
    FForm->RunPass();
    Frame();
}

// Composes the current frame now, as a paint of the window would.
void TstScene::Frame()
{
    FForm->RepaintNow();
    // The pixel positions in the tests hold only for this size, at which one screen unit is one
    // buffer pixel.
    QCOMPARE(FForm->FBackBuffer.size(), QSize(1024, 768));
}

void TstScene::messages_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error");
    QTest::addRow("bg") << "@bg"
                        << "Illegal \"bg\". No file specified.";
    QTest::addRow("bgpic") << "@bgpic"
                           << "Illegal \"bgpic\". No file specified.";
    QTest::addRow("bgcolor") << "@bgcolor"
                             << "Illegal \"bgcolor\". No color specified.";
    QTest::addRow("bgcolor word") << "@bgcolor nothing"
                                  << "Invalid color in \"bgcolor\":nothing.";
    QTest::addRow("bgpos one") << "@bgpos 100"
                               << "Illegal \"bgpos\". No position specified.";
    // Without the comma "100 50" is a single parameter, so the message is the one for a missing
    // position.
    QTest::addRow("bgpos no comma") << "@bgpos 100 50"
                                    << "Illegal \"bgpos\". No position specified.";
    QTest::addRow("bgpos word") << "@bgpos 1, y"
                                << "Invalid position in \"bgpos\": 1, y.";
    QTest::addRow("bgpos interval") << "@bgpos 1, 2, soon"
                                    << "Invalid interval in \"bgpos\": soon.";
    QTest::addRow("bgzoom") << "@bgzoom"
                            << "Illegal \"bgzoom\". No zoom specified.";
    QTest::addRow("bgzoom word") << "@bgzoom big"
                                 << "Invalid zoom in \"bgzoom\": big.";
    QTest::addRow("bgzoom interval") << "@bgzoom 2, x"
                                     << "Invalid interval in \"bgzoom\": x.";
    QTest::addRow("bgtint") << "@bgtint black"
                            << "Illegal \"bgtint\". No tint/alpha specified.";
    QTest::addRow("bgtint colour") << "@bgtint dark, 5"
                                   << "Invalid color in \"bgting\": dark.";
    // 256 is the first value above the range of a byte, 0 to 255.
    QTest::addRow("bgtint alpha") << "@bgtint black, 256"
                                  << "Invalid alpha in \"bgtint\": 256.";
    QTest::addRow("bgtint interval") << "@bgtint black, 5, x"
                                     << "Invalid interval in \"bgtint\": x.";
    // The setting is case-sensitive: repaintSwitch uses "on" in lower case and it is accepted.
    QTest::addRow("repaint") << "@repaint ON"
                             << "Invalid setting in \"repaint\": ON.";
}

void TstScene::messages()
{
    QFETCH(QString, line);
    QFETCH(QString, error);
    // The four valid commands give colour, position, zoom and tint recognisable values first;
    // otherwise an unwanted return to the defaults could go unnoticed. The faulty line comes last.
    Run("@bgcolor navy\n@bgpos 10, 20\n@bgzoom 150\n@bgtint red, 10\n" + line);
    QCOMPARE(FErrors, QStringList { error });
    // A failing command changes nothing.
    TBgControl &bg = *FForm->FBgControl;
    // Colours are stored with blue in the high byte, so navy, with red 0, green 0 and blue 128, is
    // 0x800000.
    QCOMPARE(bg.Color(), 0x800000);
    QCOMPARE(bg.Position().X, 10.0);
    QCOMPARE(bg.Zoom(), 150.0);
    QCOMPARE(bg.TintAlpha(), 10.0);
    QVERIFY(!FForm->FRepaintSuspended);
}

void TstScene::pictureFormats()
{
    // jpg is tried before png; a name in another case is found too.
    Run("@bg room");
    QVERIFY(FForm->ConsoleText().contains("Loading file: " + FDir->filePath("images/room.jpg")));
    // JPEG is lossy, so the green is compared with a tolerance; the blue of room.png would still
    // fail it.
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
    // No picture is called blue, so bg takes the word as a colour and drops the picture.
    QCOMPARE(Pixel(512, 384), QColor(Qt::blue));
    QVERIFY(FForm->FBgControl->Picture().isNull());
    // bg centres the picture; bgfree shows it at its own size.
    Run("@bgfree\n@bg hall");
    // 400 by 300 centred on (512, 384) covers columns 312 to 711 and rows 234 to 533; the four
    // points lie just inside and just outside these edges.
    QCOMPARE(Pixel(512 - 200, 384 - 150), QColor(Qt::yellow));
    QCOMPARE(Pixel(512 - 201, 384), QColor(Qt::black));
    QCOMPARE(Pixel(512 + 199, 384 + 149), QColor(Qt::yellow));
    QCOMPARE(Pixel(512 + 200, 384), QColor(Qt::black));
    QVERIFY(FErrors.isEmpty());
    QVERIFY(FForm->ConsoleText().split('\n').contains("Setting bg: hall"));
}

void TstScene::missingPicture()
{
    Run("@bg hall\n@bg nowhere");
    QVERIFY(FErrors.isEmpty());
    QVERIFY(FForm->ConsoleText().split('\n').contains("BG file not found: \"nowhere\""));
    // With missing files skipped, the failed bg still replaces the picture: the screen is red, not
    // the yellow of hall.
    QCOMPARE(Pixel(512, 384), QColor(Qt::red));

    // From here on a missing file is an error that ends the pass instead of a console line.
    FForm->actSkipMissingFiles->setChecked(false);
    Run("@bg hall\n@bg nowhere\n@bgcolor lime");
    QCOMPARE(FErrors, QStringList { "BG file not found: \"nowhere\"" });
    // The failing command stops there: the picture stays, the next pass goes on.
    QCOMPARE(Pixel(512, 384), QColor(Qt::yellow));
    FForm->RunPass();
    // Read from the control, not from a pixel, because the picture still covers the colour.
    QCOMPARE(FForm->FBgControl->Color(), 0x00FF00);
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
    // The first half keeps a valid PNG header, so the fault shows only while the pixel data is
    // decoded.
    QTest::addRow("truncated png") << "cut.png" << png.left(png.size() / 2);
    // A header that claims 20000 x 20000 pixels: refused, never decoded into 1.6 GB.
    QByteArray huge;
    {
        // One bit per pixel and one row make 2500 bytes of pixels, so the file stays tiny whatever
        // its header claims.
        QImage image(20000, 1, QImage::Format_Mono);
        image.fill(0);
        QBuffer buffer(&huge);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
        // Patch the height field of the BMP header (offset 22) to 20000.
        const qint32 height = 20000;
        // The bytes are copied in the machine's own order, which equals the format's little-endian
        // order on little-endian machines.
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
    // The name goes without its extension, so the picture search has to find the bad file. The
    // variable set afterwards shows that the next pass continues.
    Run("@bg hall\n@bgpic " + QFileInfo(file).completeBaseName() + "\n@set after");
    FForm->RunPass();
    // One error after two passes: the failing command is not tried again.
    QCOMPARE(FErrors.size(), 1);
    QVERIFY2(
        FErrors.first().startsWith("Cannot load picture \"" + FDir->filePath("images/" + file)),
        qPrintable(FErrors.first()));
    // The previous picture stays and the story goes on.
    QCOMPARE(Pixel(512, 384), QColor(Qt::yellow));
    QCOMPARE(FForm->FVars->ValueOf(u"after"), 1);
}

void TstScene::positionsAndZooms()
{
    Run("@bgfree\n@bg hall\n@bgpos 0, 0, 1000");
    // Makes the first update measure exactly the 100 ms advanced below, without any time from
    // before.
    FForm->FLastTick = FClock->Ticks();
    // Ten frame updates of 100 ms move the centre point in ten equal steps.
    for (int i = 1; i <= 10; ++i) {
        FClock->Advance(100);
        FForm->UpdateFrame();
        // The position is the picture point shown at the screen centre. It starts at 200, half the
        // width, and loses 20 a step: 140 after the third.
        QVERIFY(qAbs(FForm->FBgControl->Position().X - (200 - 20 * i)) < 1e-9);
    }
    Frame();
    // The picture's top-left corner now sits on the centre.
    QCOMPARE(Pixel(512, 384), QColor(Qt::yellow));
    QCOMPARE(Pixel(511, 383), QColor(Qt::black));

    for (const QString &interval : { QString("now"), QString("0"), QString("-3") }) {
        // bg centres the picture again in each round, so a zero left by the previous interval
        // cannot satisfy the check.
        Run("@bgfree\n@bg hall\n@bgpos 0, 0, " + interval);
        QCOMPARE(FForm->FBgControl->Position().X, 0.0);
    }
    // Zero and negative zooms fall back to 100 percent without an error.
    Run("@bgzoom 0");
    QCOMPARE(FForm->FBgControl->Zoom(), 100.0);
    Run("@bgzoom 50\n@bgzoom -20");
    QCOMPARE(FForm->FBgControl->Zoom(), 100.0);
    Run("@bgfree\n@bg hall\n@bgzoom 200, 500");
    FForm->FLastTick = FClock->Ticks();
    // One step as long as the whole interval must land on the final zoom: 800 by 600, with its
    // left edge at column 112.
    FClock->Advance(500);
    FForm->UpdateFrame();
    Frame();
    QCOMPARE(Pixel(512 - 400, 384 - 300), QColor(Qt::yellow));
    QCOMPARE(Pixel(512 - 401, 384), QColor(Qt::black));
    QVERIFY(FErrors.isEmpty());
}

void TstScene::tintSurvivesReset()
{
    Run("@bgcolor white\n@bgtint black, 128\n@reset");
    Run("@bgcolor white");
    // Black at alpha 128 over white leaves 255 - 128 = 127.
    QVERIFY2(qAbs(Pixel(10, 10).red() - 127) <= 2, qPrintable(Pixel(10, 10).name()));
    // The colour switches at once, the alpha fades.
    Run("@bgcolor white\n@bgtint red, 0, 2000");
    FForm->FLastTick = FClock->Ticks();
    Frame();
    QCOMPARE(FForm->FBgControl->TintColor(), 0x0000FF);
    FClock->Advance(1000);
    // Half of the 2000 ms has passed, so alpha is 64 and green falls to 255 - 64 = 191.
    FForm->UpdateFrame();
    Frame();
    // From the alpha 128 kept over the reset, half way to 0: red at 64 over white.
    QVERIFY2(qAbs(Pixel(10, 10).green() - 191) <= 2, qPrintable(Pixel(10, 10).name()));
}

void TstScene::changeProtocol()
{
    Run("@bg hall\n@waitclk");
    FForm->RunPass();
    // Taken after an extra pass, so frames still due from opening the story are not counted below.
    const int rendered = FForm->FRenderCount;
    // Nothing changes: no frame is composed however many passes run.
    for (int i = 0; i < 10; ++i) {
        FClock->Advance(16);
        FForm->RunPass();
    }
    QCOMPARE(FForm->FRenderCount, rendered);
    // Hiding an object composes exactly one more frame.
    FForm->FTextBox->SetVisible(false);
    for (int i = 0; i < 10; ++i) {
        FClock->Advance(16);
        FForm->RunPass();
    }
    QCOMPARE(FForm->FRenderCount, rendered + 1);
    // A running glide composes on every pass.
    FForm->FBgControl->MoveTo(0, 0, 1000);
    // Five passes cover 80 of the 1000 ms, so the glide runs throughout and adds five frames to
    // the one before, six in total.
    for (int i = 0; i < 5; ++i) {
        FClock->Advance(16);
        FForm->RunPass();
    }
    // Lets waiting paint events run first: showing a finished frame must not compose another.
    QCoreApplication::processEvents();
    QCOMPARE(FForm->FRenderCount, rendered + 6);
}

void TstScene::repaintSwitch()
{
    Run("@bg hall\n@repaint off\n@bg blue\n@bgcolor lime");
    const int rendered = FForm->FRenderCount;
    Frame();
    FForm->RunPass();
    // Suspended: the last composed frame stays on screen.
    QCOMPARE(Pixel(512, 384), QColor(Qt::yellow));
    QCOMPARE(FForm->FRenderCount, rendered);
    FForm->edtCommand->setText("@repaint on");
    // The command line of the window runs the command outside the story, which is how repainting
    // is switched on again here.
    QTest::keyClick(FForm->edtCommand, Qt::Key_Return);
    QCOMPARE(Pixel(512, 384), QColor(Qt::green));
    // The two changes made while suspended appear together in a single frame.
    QCOMPARE(FForm->FRenderCount, rendered + 1);
    // Without a setting it repaints at once.
    FForm->edtCommand->setText("@repaint");
    QTest::keyClick(FForm->edtCommand, Qt::Key_Return);
    QCOMPARE(FForm->FRenderCount, rendered + 2);
    QVERIFY(FErrors.isEmpty());
}

void TstScene::resizedWindow()
{
    Run("@bg hall");
    FForm->pbViewport->setFixedSize(788, 617);
    QCoreApplication::processEvents();
    // Called directly because Frame insists on a buffer of 1024 by 768.
    FForm->RepaintNow();
    QCOMPARE(FForm->FBackBuffer.size(), QSize(788, 617));
    QCOMPARE(QColor(FForm->FBackBuffer.pixel(787, 615)), QColor(Qt::yellow));
    // Each axis has its own scale, rounded down: 787 * 1024 / 788 gives 1022 and 616 * 768 / 617
    // gives 766.
    QCOMPARE(FForm->ViewportToVirtual(QPoint(787, 616)), QPoint(1022, 766));
}

QTEST_MAIN(TstScene)
#include "tst_scene.moc"

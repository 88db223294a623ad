// Characters, screen images and buttons, and choice menus: registry, pictures on screen,
// and pointer and key routing.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "PlayerFixture.h"
#include "QivErrors.h"
#include "bench/ProcessStatus.h"

namespace {

// A strip of frames in distinct colours, so the frame shown can be read off a pixel.
QImage Strip(int frameWidth, int height, const QList<QColor> &colors)
{
    QImage image(frameWidth * int(colors.size()), height, QImage::Format_RGB32);
    for (int i = 0; i < colors.size(); ++i) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < frameWidth; ++x) {
                image.setPixel(i * frameWidth + x, y, colors[i].rgb());
            }
        }
    }
    return image;
}

} // namespace

class TstStage : public QObject, private TPlayerFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void registry();
    void posePicture();
    void poseScalesWithWindow_data();
    void poseScalesWithWindow();
    void dropAndOrder();
    void buttonPointer_data();
    void buttonPointer();
    void overlapping();
    void bitmapKeys();
    void clicksOnlyWhileWaiting();
    void menuKeysAndPointer();
    void menuMissingLabel();
    void badInput();
    void onePictureManyImages();

private:
    void Run(const QString &script);

    void Frame() { Shown(); }

    // The screen is the virtual screen's size, so viewport and virtual points are the same.
    void Move(QPoint p) { FPlayer->MouseMove(p); }

    void Press(QPoint p) { FPlayer->MouseDown(p); }

    void Release(QPoint p) { FPlayer->MouseUp(p); }

    const TScreenButton *Button(int index) const
    {
        return dynamic_cast<const TScreenButton *>(
            FPlayer->Runtime().Scene().ScreenObjects().Item(index));
    }

    int Value(const char16_t *name) const { return FPlayer->Runtime().Variables().ValueOf(name); }
};

void TstStage::init()
{
    Prepare();
    const QString images = FDir->filePath("images/");
    // Frames: normal red, pressed green, hover blue, unused black.
    QVERIFY(Strip(100, 50, { Qt::red, Qt::green, Qt::blue, Qt::black }).save(images + "go.png"));
    QVERIFY(Strip(100, 50, { Qt::yellow, Qt::cyan, Qt::magenta, Qt::black })
                .save(images + "other.png"));
    QImage pose(301, 200, QImage::Format_ARGB32);
    pose.fill(Qt::transparent);
    for (int y = 100; y < 200; ++y) {
        for (int x = 0; x < 301; ++x) {
            pose.setPixel(x, y, qRgb(0, 128, 0));
        }
    }
    QVERIFY(pose.save(images + "anna_happy.png"));
    QImage logo(40, 30, QImage::Format_RGB32);
    logo.fill(Qt::darkYellow);
    QVERIFY(logo.save(images + "logo.jpg"));
    // A bitmap: magenta key around a white square on grey.
    QImage bmp(60, 60, QImage::Format_RGB32);
    bmp.fill(Qt::magenta);
    for (int y = 20; y < 40; ++y) {
        for (int x = 10; x < 50; ++x) {
            bmp.setPixel(x, y, x < 30 ? qRgb(255, 255, 255) : qRgb(128, 128, 128));
        }
    }
    QVERIFY(bmp.save(images + "sign.bmp"));
    QFile fake(images + "fake.png");
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write("not a picture");
    fake.close();
    QImage thin(3, 10, QImage::Format_RGB32);
    thin.fill(Qt::red);
    QVERIFY(thin.save(images + "thin.png"));

    MakePlayer(true);
}

void TstStage::cleanup()
{
    FPlayer.reset();
}

void TstStage::Run(const QString &script)
{
    OpenStory(script);
    FPlayer->RunPass();
    Frame();
}

void TstStage::registry()
{
    int changes = 0;
    QObject::connect(FPlayer.get(), &TStoryPlayer::CharactersChanged, [&] { ++changes; });
    Run("@char Anna\n@char ANNA\n@char Bob\n@pose anna, happy, anna1.png\n"
        "@pose Anna, HAPPY, anna2.png, Red\n@pose anna, , plain.png");
    const TCharManager &chars = FPlayer->Runtime().Scene().Characters();
    QCOMPARE(chars.Count(), 2);
    QCOMPARE(chars.Chars().first()->Name, "Anna");
    const TCharRef anna = chars.Find("aNNa");
    QCOMPARE(anna->Poses.size(), 2);
    QCOMPARE(anna->Poses[0].Name, "happy");
    QCOMPARE(anna->Poses[0].FileName, "anna2.png");
    QCOMPARE(anna->Poses[0].TransparentColor, 0x0000FF);
    QCOMPARE(anna->Poses[1].TransparentColor, clNone);
    // The load's reset cleared the registry, then each new name was told.
    QCOMPARE(changes, 3);
    Run("@char a\n@resetchars");
    QCOMPARE(chars.Count(), 0);
    QVERIFY(FErrors.isEmpty());
}

void TstStage::posePicture()
{
    Run("@bgcolor blue\n@hidetw\n@char Anna\n@pose Anna, happy, anna_happy.png\nAnna(happy): Hi");
    Frame();
    // 301 pixels wide, bottom-centred in a 1024-pixel buffer: columns 362 to 661.
    QCOMPARE(Pixel(362, 767), QColor(0, 128, 0));
    QCOMPARE(Pixel(661, 767), QColor(0, 128, 0));
    QCOMPARE(Pixel(361, 767), QColor(Qt::blue));
    QCOMPARE(Pixel(662, 767), QColor(Qt::blue));
    // Its transparent top half shows the background.
    QCOMPARE(Pixel(500, 575), QColor(Qt::blue));
    QCOMPARE(Pixel(500, 700), QColor(0, 128, 0));

    // hidechars keeps the registry; an unknown pose hides and logs.
    Command("@hidechars");
    Frame();
    QCOMPARE(Pixel(500, 767), QColor(Qt::blue));
    QCOMPARE(FPlayer->Runtime().Scene().Characters().Count(), 1);
    Run("@char Anna\n@pose Anna, happy, anna_happy.png\nAnna(happy): Hi\n@waitclk\nAnna(sad): no\n"
        "@waitclk\nAnna(happy): again\n@waitclk\nStranger: who");
    QVERIFY(FPlayer->Runtime().Scene().CurrentChar());
    Continue();
    Continue();
    QCOMPARE(FPlayer->Runtime().Scene().TextBox().FScroller.Text(), " no");
    QVERIFY(!FPlayer->Runtime().Scene().CurrentChar());
    QVERIFY(Logged("Character pose not found - Anna:sad."));
    Continue();
    Continue();
    QVERIFY(FPlayer->Runtime().Scene().CurrentChar());
    Continue();
    Continue();
    QVERIFY(!FPlayer->Runtime().Scene().CurrentChar());
    QCOMPARE(FPlayer->Runtime().Scene().TextBox().Name(), "Stranger");
    QVERIFY(FErrors.isEmpty());
}

void TstStage::poseScalesWithWindow_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addRow("small window") << QSize(532, 399);
    QTest::addRow("full HD") << QSize(1440, 1080);
}

// The pose picture keeps its share of the screen: bottom-centred at the virtual screen's
// scale, as the background and the text window are.
void TstStage::poseScalesWithWindow()
{
    QFETCH(QSize, screen);
    FPlayer->Composer().SetScreenSize(screen);
    Run("@bgcolor blue\n@hidetw\n@char Anna\n@pose Anna, happy, anna_happy.png\nAnna(happy): Hi");
    const double scaleX = screen.width() / double(VirtualWidth);
    const double scaleY = screen.height() / double(VirtualHeight);
    const int w = int(301 * scaleX);
    const int h = int(200 * scaleY);
    const int left = screen.width() / 2 - w / 2;
    const int right = screen.width() / 2 + w / 2 - 1;
    const int bottom = screen.height() - 1;
    QCOMPARE(Pixel(left, bottom), QColor(0, 128, 0));
    QCOMPARE(Pixel(right, bottom), QColor(0, 128, 0));
    QCOMPARE(Pixel(left - 1, bottom), QColor(Qt::blue));
    QCOMPARE(Pixel(right + 1, bottom), QColor(Qt::blue));
    // The opaque lower half reaches up half the scaled height; above it the background.
    const int middle = screen.width() / 2;
    QCOMPARE(Pixel(middle, screen.height() - h / 2 + 2), QColor(0, 128, 0));
    QCOMPARE(Pixel(middle, screen.height() - h / 2 - 3), QColor(Qt::blue));
    QCOMPARE(Pixel(middle, screen.height() - h - 1), QColor(Qt::blue));
    QVERIFY(FErrors.isEmpty());
}

void TstStage::dropAndOrder()
{
    Run("@bgcolor black\n@img logo, 100, 50\n@img logo, logo.jpg, 120, 60\n"
        "@img top, go.png, 110, 55\n@drop logo\n@drop nothing");
    Frame();
    QVERIFY(Logged("Dropping \"logo\"."));
    QVERIFY(Logged("Object \"nothing\" not found, cannot delete."));
    const TScreenObjectMgr &objects = FPlayer->Runtime().Scene().ScreenObjects();
    QCOMPARE(objects.Count(), 2);
    // The first "logo" went; the second is at (120, 60), under "top" (red frame 0).
    QCOMPARE(objects.Item(0)->Name, "logo");
    QCOMPARE(dynamic_cast<const TScreenImg *>(objects.Item(0))->Position(), QPoint(120, 60));
    QCOMPARE(Pixel(105, 55), QColor(Qt::black));
    QCOMPARE(Pixel(115, 56), QColor(Qt::red));
    // An image shows its whole picture, strip or not.
    QCOMPARE(Pixel(211, 60), QColor(Qt::green));

    Command("@drop");
    Frame();
    QCOMPARE(objects.Count(), 0);
    QCOMPARE(Pixel(115, 56), QColor(Qt::black));
    // bg removes everything too.
    Run("@img logo, 100, 50\n@bg black");
    QCOMPARE(FPlayer->Runtime().Scene().ScreenObjects().Count(), 0);
}

void TstStage::buttonPointer_data()
{
    // Steps: m = move, p = press, r = release, each at in (150, 70) or out (600, 400).
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("frame");
    QTest::addColumn<bool>("jumped");
    QTest::addRow("hover") << "m-in" << 2 << false;
    QTest::addRow("hover and leave") << "m-in m-out" << 0 << false;
    QTest::addRow("press") << "m-in p-in" << 1 << false;
    QTest::addRow("click") << "m-in p-in r-in" << 2 << true;
    QTest::addRow("pressed and dragged out keeps pressed") << "m-in p-in m-out" << 1 << false;
    QTest::addRow("release outside") << "m-in p-in m-out r-out" << 0 << false;
    // A release inside is also a move there, which hovers.
    QTest::addRow("press without moving first") << "p-in r-in" << 2 << true;
}

void TstStage::buttonPointer()
{
    QFETCH(QString, steps);
    QFETCH(int, frame);
    QFETCH(bool, jumped);
    Run("@button go, go.png, 100, 50, there\n@choose\n@set missed\n#there\n@set arrived\n@waitclk");
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitButton);
    const TScreenButton *button = Button(0);
    QCOMPARE(button->FrameCount(), 4);
    QCOMPARE(button->FrameWidth(), 100);
    for (const QString &step : steps.split(' ')) {
        const QPoint p = step.endsWith("in") ? QPoint(150, 70) : QPoint(600, 400);
        if (step.startsWith('m')) {
            Move(p);
        } else if (step.startsWith('p')) {
            Press(p);
        } else {
            Release(p);
        }
    }
    QCOMPARE(button->Frame(), frame);
    Frame();
    const QList<QColor> colors { Qt::red, Qt::green, Qt::blue };
    QCOMPARE(Pixel(150, 70), colors[frame]);
    FPlayer->RunPass();
    QCOMPARE(Value(u"arrived"), jumped ? 1 : 0);
    QCOMPARE(Value(u"missed"), 0);
}

void TstStage::overlapping()
{
    // "first" is added first and takes the press, though "second" is drawn on top; the
    // image over both never takes a press.
    Run("@button first, go.png, 100, 50, one\n@button second, other.png, 150, 50, two\n"
        "@img cover, logo.jpg, 160, 55\n@choose\n#one\n@set one\n@waitclk\n#two\n@set "
        "two\n@waitclk");
    Frame();
    Press(QPoint(170, 60));
    QVERIFY(Button(0)->Pressed());
    QVERIFY(!Button(1)->Pressed());
    Release(QPoint(170, 60));
    FPlayer->RunPass();
    QCOMPARE(Value(u"one"), 1);
    QCOMPARE(Value(u"two"), 0);
}

void TstStage::bitmapKeys()
{
    Run("@bgcolor blue\n@img plain, sign.bmp, 0, 0\n@img keyed, sign.bmp, 100, 0, fuchsia\n"
        "@button b, sign.bmp, 200, 0, there\n@choose\n#there\n@set clicked\n@waitclk");
    Frame();
    // Without a key colour the bitmap is drawn opaque; with one, the key shows through.
    QCOMPARE(Pixel(5, 5), QColor(Qt::magenta));
    QCOMPARE(Pixel(105, 5), QColor(Qt::blue));
    QCOMPARE(Pixel(140, 30), QColor(128, 128, 128));
    // The button's frames are 15 wide; its white pixels (x 10..14) are not hit.
    Press(QPoint(212, 30));
    QVERIFY(!Button(2)->Pressed());
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitButton);
    // Magenta is hit: no key colour was given, and only white counts as none.
    Press(QPoint(205, 5));
    QVERIFY(Button(2)->Pressed());
    Release(QPoint(205, 5));
    FPlayer->RunPass();
    QCOMPARE(Value(u"clicked"), 1);
}

void TstStage::clicksOnlyWhileWaiting()
{
    // While typing (waiting for a click) a button click jumps at once.
    Run("@button go, go.png, 100, 50, there\nAnna: a long line still typing\n@set missed\n#there\n"
        "@set arrived\n@item A, there\n@menu");
    QVERIFY(FPlayer->Runtime().Scene().TextBox().IsTyping());
    Press(QPoint(150, 70));
    Release(QPoint(150, 70));
    FPlayer->RunPass();
    QCOMPARE(Value(u"arrived"), 1);
    // With the menu open, the button only changes frames.
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitMenu);
    Press(QPoint(150, 70));
    Release(QPoint(150, 70));
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitMenu);
    QCOMPARE(Value(u"missed"), 0);
}

void TstStage::menuKeysAndPointer()
{
    Run("@item One, one, ignored\n@item Two, two\n@item Three, three\n@menu\n#one\n@set "
        "one\n@waitclk\n#two\n@set two\n@waitclk\n#three\n@set three\n@waitclk");
    Frame();
    const TSelectionBox &box = FPlayer->Runtime().Scene().MenuBox();
    QCOMPARE(box.ItemRects().size(), 3);
    const QPoint second = box.ItemRects().at(1).ToQRect().center();
    FPlayer->KeyPressed(13);
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitMenu);
    FPlayer->KeyPressed(40);
    QCOMPARE(box.FSelected, 0);
    FPlayer->KeyPressed(38);
    QCOMPARE(box.FSelected, 2);
    FPlayer->KeyPressed(40);
    QCOMPARE(box.FSelected, 0);
    // A press on an item that is not highlighted does nothing; moving onto it highlights it.
    Press(second);
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitMenu);
    Move(second);
    QCOMPARE(box.FSelected, 1);
    Move(QPoint(900, 700));
    QCOMPARE(box.FSelected, 1);
    Move(second);
    Press(second);
    QCOMPARE(FPlayer->Runtime().RunState(), rsRunning);
    QVERIFY(!box.Visible());
    QVERIFY(FPlayer->Runtime().Scene().MenuItems().isEmpty());
    FPlayer->RunPass();
    QCOMPARE(Value(u"two"), 1);
    QVERIFY(FErrors.isEmpty());
}

void TstStage::menuMissingLabel()
{
    Run("@item Gone, nowhere\n@item Here, here\n@menu\n#here\n@set here");
    FPlayer->KeyPressed(40);
    try {
        FPlayer->KeyPressed(13);
        QFAIL("a missing label was jumped to");
    } catch (const EQivError &e) {
        QCOMPARE(e.Message(), "Label not found: nowhere");
    }
    // The menu stays open with its items, and the other item can still be chosen.
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitMenu);
    QVERIFY(FPlayer->Runtime().Scene().MenuBox().Visible());
    QCOMPARE(FPlayer->Runtime().Scene().MenuItems().size(), 2);
    FPlayer->KeyPressed(40);
    FPlayer->KeyPressed(32);
    FPlayer->RunPass();
    QCOMPARE(Value(u"here"), 1);
}

void TstStage::badInput()
{
    Run("@char Anna\n@pose Anna, a, missing.png\n@pose Anna, b, fake.png\nAnna(a): one\n");
    QCOMPARE(FErrors.size(), 1);
    QVERIFY2(FErrors.first().startsWith("Cannot open file"), qPrintable(FErrors.first()));
    FErrors.clear();
    Run("@char Anna\n@pose Anna, b, fake.png\nAnna(b): two\n");
    QCOMPARE(FErrors.size(), 1);
    QVERIFY2(FErrors.first().startsWith("Cannot load picture"), qPrintable(FErrors.first()));
    FErrors.clear();

    // Buttons: missing by name (skipped), not a picture, too narrow for four frames.
    Run("@button nothing, 1, 2, x\n@button f, fake.png, 1, 2, x");
    QCOMPARE(FErrors.size(), 1);
    QVERIFY(Logged("BUTTON file not found: \"nothing\""));
    FErrors.clear();
    Run("@button thin, thin.png, 10, 10, x\n@choose");
    Frame();
    QCOMPARE(Button(0)->FrameCount(), 0);
    Press(QPoint(11, 11));
    QVERIFY(!Button(0)->Pressed());

    // A thousand items, and keys and clicks in every state the story can be in.
    QString items;
    for (int i = 0; i < 1000; ++i) {
        items += QString("@item Choice %1, end\n").arg(i);
    }
    Run(items + "@menu\n#end");
    Frame();
    QCOMPARE(FPlayer->Runtime().Scene().MenuBox().ItemRects().size(), 1000);
    const QStringList states { "@set x", "@waitclk", "@item a, end\n@menu", "@choose", "@wait 50",
        "@button go, go.png, 500, 380, end\n@choose" };
    for (const QString &state : states) {
        Run("@button go, go.png, 500, 380, nowhere\n" + state + "\n#end");
        for (int key : { 13, 32, 38, 40 }) {
            FPlayer->Guarded([&] { FPlayer->KeyPressed(key); });
        }
        Move(QPoint(512, 384));
        FPlayer->Guarded([&] { Press(QPoint(512, 384)); });
        FPlayer->Guarded([&] { Release(QPoint(512, 384)); });
        FPlayer->RunPass();
    }
    // The first button's label is missing: a click on it reports that, nothing else fails.
    QVERIFY(!FErrors.isEmpty());
    QCOMPARE(FErrors.filter("Label not found: nowhere").size(), FErrors.size());
}

// Twenty images of one picture, shown, take the memory of one: the file is decoded once
// and nobody copies it whole.
void TstStage::onePictureManyImages()
{
    QImage big(2000, 2000, QImage::Format_RGB32);
    big.fill(Qt::darkCyan);
    QVERIFY(big.save(ImagePath("big.png")));
    const qint64 pictureKb = big.sizeInBytes() / 1024;
    big = QImage();
    Run("@waitclk\n");
    const qint64 before = StatusKb("VmRSS:");
    QString script;
    for (int i = 0; i < 20; ++i) {
        script += QString("@img i%1, big.png, %1, %1\n").arg(i);
    }
    Run(script + "@waitclk\n");
    Frame();
    QCOMPARE(FPlayer->Runtime().Scene().ScreenObjects().Count(), 20);
    const qint64 grown = StatusKb("VmRSS:") - before;
    QVERIFY2(grown < 4 * pictureKb, qPrintable(QString("%1 kB").arg(grown)));
}

QTEST_MAIN(TstStage)
#include "tst_stage.moc"

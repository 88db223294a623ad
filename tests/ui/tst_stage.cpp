// Characters, screen images and buttons, and choice menus in the real window: registry,
// pictures on screen, pointer and key routing, and messages.
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include "FormFixture.h"
#include "QivErrors.h"

namespace {

// A strip of frames in distinct colours, so the frame shown can be read off a pixel.
QImage Strip(int frameWidth, int height, const QList<QColor> &colors)
{
    // The frames lie side by side, so frame i starts at column i * frameWidth; with a width of
    // 100, frame 2 covers columns 200 to 299.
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

// Tests that play a script up to a wait, send pointer and key events to the window, then run
// another pass and read pixels, run state and story variables. Most scripts set a variable behind
// each label, so its value of 1 tells which jump was taken. The window and the picture files are
// made anew by init for each test and data row.
class TstStage : public QObject, private TFormFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void registry();
    void commandMessages_data();
    void commandMessages();
    void posePicture();
    void dropAndOrder();
    void buttonPointer_data();
    void buttonPointer();
    void overlapping();
    void bitmapKeys();
    void clicksOnlyWhileWaiting();
    void menuLayout();
    void menuKeysAndPointer();
    void menuMissingLabel();
    void badInput();

private:
    void Run(const QString &script);

    // Needed after a change made outside Run, since Pixel reads the last composed frame.
    void Frame() { FForm->RepaintNow(); }

    void Move(QPoint p) { QTest::mouseMove(FForm->pbViewport, p); }

    // Sends no release, so a test can look at the pressed state in between.
    void Press(QPoint p) { QTest::mousePress(FForm->pbViewport, Qt::LeftButton, {}, p); }

    void Release(QPoint p) { QTest::mouseRelease(FForm->pbViewport, Qt::LeftButton, {}, p); }

    // The index counts all screen objects in the order they were added, images too. Gives null
    // when the object there is not a button.
    TScreenButton *Button(int index) const
    {
        return dynamic_cast<TScreenButton *>(FForm->FScreenObjects->Item(index));
    }
};

void TstStage::init()
{
    Prepare();
    const QString images = FDir->filePath("images/");
    // Frames: normal red, pressed green, hover blue, unused black.
    QVERIFY(Strip(100, 50, { Qt::red, Qt::green, Qt::blue, Qt::black }).save(images + "go.png"));
    // Shares no visible colour with go.png, so overlapping buttons can be told apart.
    QVERIFY(Strip(100, 50, { Qt::yellow, Qt::cyan, Qt::magenta, Qt::black })
                .save(images + "other.png"));
    // The odd width cannot be centred exactly in 1024 pixels and so tests the rounding.
    QImage pose(301, 200, QImage::Format_ARGB32);
    // A new QImage has undefined contents; this also makes the upper half transparent.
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
    // Carries a picture's name but holds text, so it can be opened but not decoded.
    QFile fake(images + "fake.png");
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write("not a picture");
    fake.close();
    // Three columns cannot hold four button frames: 3 / 4 is 0 in whole numbers.
    QImage thin(3, 10, QImage::Format_RGB32);
    thin.fill(Qt::red);
    QVERIFY(thin.save(images + "thin.png"));

    MakeForm(true);
}

void TstStage::cleanup()
{
    FForm.reset();
}

void TstStage::Run(const QString &script)
{
    OpenStory(script);
    FForm->RunPass();
    Frame();
}

void TstStage::registry()
{
    // Names ignore case, so ANNA is a second registration of Anna, and HAPPY replaces the file and
    // colour of happy. A pose may have an empty name.
    Run("@char Anna\n@char ANNA\n@char Bob\n@pose anna, happy, anna1.png\n"
        "@pose Anna, HAPPY, anna2.png, Red\n@pose anna, , plain.png");
    TCharManager &chars = *FForm->FCharManager;
    QCOMPARE(chars.Count(), 2);
    QCOMPARE(FForm->lbChars->count(), 2);
    // The first spelling is the one kept and listed.
    QCOMPARE(FForm->lbChars->item(0)->text(), "Anna");
    const TCharRef anna = chars.Find("aNNa");
    QCOMPARE(anna->Poses.size(), 2);
    QCOMPARE(anna->Poses[0].Name, "happy");
    QCOMPARE(anna->Poses[0].FileName, "anna2.png");
    // Red sits in the low byte of a stored colour. A pose without a key colour holds clNone.
    QCOMPARE(anna->Poses[0].TransparentColor, 0x0000FF);
    QCOMPARE(anna->Poses[1].TransparentColor, clNone);
    QCOMPARE(chars.Capacity(), 5);
    // Opening another story starts with an empty registry: the count is six, without Anna and Bob.
    // The sixth character exceeds the capacity of 5, which grows to 15.
    Run("@char a\n@char b\n@char c\n@char d\n@char e\n@char f");
    QCOMPARE(chars.Capacity(), 15);
    QCOMPARE(FForm->lbChars->count(), 6);
    // The list box on the form has to be emptied together with the registry.
    Run("@char a\n@resetchars");
    QCOMPARE(FForm->lbChars->count(), 0);
    QVERIFY(FErrors.isEmpty());
}

void TstStage::commandMessages_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error");
    QTest::addRow("char") << "@char"
                          << "Illegal \"char\". Not enough info.";
    QTest::addRow("pose short") << "@pose Anna, happy"
                                << "Illegal \"pose\". Not enough info.";
    // Two faults in one line: the unknown character is reported before the bad colour is looked
    // at.
    QTest::addRow("pose unknown character") << "@pose Nobody, x, y, not a colour"
                                            << "Character not registered: Nobody.";
    QTest::addRow("pose colour") << "@pose Anna, x, y.png, dark"
                                 << "Invalid color in \"pose\": dark.";
    QTest::addRow("img short") << "@img pic, 10"
                               << "Illegal \"img\". Not enough params.";
    // With three parameters the name is also the picture's name, and the other two are the
    // coordinates.
    QTest::addRow("img coordinates") << "@img logo, x, 20"
                                     << "Illegal coordinates in \"img\": x, 20.";
    QTest::addRow("img colour") << "@img a, sign.bmp, 1, 2, dark"
                                << "Illegal color in \"img\": dark.";
    QTest::addRow("button short") << "@button b1, 10, 20"
                                  << "Illegal \"button\". Not enough params.";
    // The short form with four parameters: go names both the button and its picture.
    QTest::addRow("button coordinates") << "@button go, 1, y, there"
                                        << "Illegal coordinates in \"button\": 1, y.";
    QTest::addRow("button colour") << "@button b, go.png, 1, 2, dark, there"
                                   << "Illegal color in \"button\": dark.";
    QTest::addRow("item") << "@item Only a caption"
                          << "Illegal \"item\". Not enough parametres.";
}

void TstStage::commandMessages()
{
    QFETCH(QString, line);
    QFETCH(QString, error);
    // Anna is registered first, so the pose rows reach their own fault and the lookup below has a
    // character to find.
    Run("@char Anna\n" + line);
    QCOMPARE(FErrors, QStringList { error });
    // A refused command must leave no half-made object, menu item or pose behind.
    QCOMPARE(FForm->FScreenObjects->Count(), 0);
    QVERIFY(FForm->FMenuItems.isEmpty());
    QVERIFY(FForm->FCharManager->Find("Anna")->Poses.isEmpty());
}

void TstStage::posePicture()
{
    // The text box is hidden because it would cover the lower part of the picture that is checked
    // here.
    Run("@bgcolor blue\n@hidetw\n@char Anna\n@pose Anna, happy, anna_happy.png\nAnna(happy): Hi");
    Frame();
    // 301 pixels wide, bottom-centred in a 1024-pixel buffer: columns 362 to 661.
    QCOMPARE(Pixel(362, 767), QColor(0, 128, 0));
    QCOMPARE(Pixel(661, 767), QColor(0, 128, 0));
    QCOMPARE(Pixel(361, 767), QColor(Qt::blue));
    QCOMPARE(Pixel(662, 767), QColor(Qt::blue));
    // Its transparent top half shows the background.
    QCOMPARE(Pixel(500, 575), QColor(Qt::blue));
    // The 200 rows stand on the bottom edge, rows 568 to 767. The opaque half starts at 668, so
    // row 575 is transparent and row 700 is not.
    QCOMPARE(Pixel(500, 700), QColor(0, 128, 0));

    // hidechars keeps the registry; an unknown pose hides and logs.
    FForm->edtCommand->setText("@hidechars");
    QTest::keyClick(FForm->edtCommand, Qt::Key_Return);
    Frame();
    QCOMPARE(Pixel(500, 767), QColor(Qt::blue));
    Run("@char Anna\n@pose Anna, happy, anna_happy.png\nAnna(happy): Hi\n@waitclk\nAnna(sad): no\n"
        "@waitclk\nAnna(happy): again\n@waitclk\nStranger: who");
    // One click of the reader. The typing is ended first, so the click acts on a finished line and
    // the pass can run the next command.
    auto advance = [&] {
        FForm->FTextBox->FinishTyping();
        FForm->ClickAdvance();
        FForm->RunPass();
    };
    QVERIFY(FForm->FCurrentChar);
    // Two clicks per line of dialogue: one for the text itself and one for the @waitclk after it.
    advance();
    advance();
    // The text keeps the space after the colon.
    QCOMPARE(FForm->FTextBox->FScroller.Text(), " no");
    QVERIFY(!FForm->FCurrentChar);
    QVERIFY(FForm->ConsoleText().contains("Character pose not found - Anna:sad."));
    advance();
    advance();
    QVERIFY(FForm->FCurrentChar);
    advance();
    advance();
    // An unregistered speaker shows no picture, but the name still appears in the text box.
    QVERIFY(!FForm->FCurrentChar);
    QCOMPARE(FForm->FTextBox->Name(), "Stranger");
    QVERIFY(FErrors.isEmpty());
}

void TstStage::dropAndOrder()
{
    // Two objects may share a name. The first logo covers columns 100 to 139, the second 120 to
    // 159, and top starts at column 110.
    Run("@bgcolor black\n@img logo, 100, 50\n@img logo, logo.jpg, 120, 60\n@img top, go.png, 110, "
        "55\n"
        "@drop logo\n@drop nothing");
    Frame();
    QVERIFY(FForm->ConsoleText().split('\n').contains("Dropping \"logo\"."));
    QVERIFY(
        FForm->ConsoleText().split('\n').contains("Object \"nothing\" not found, cannot delete."));
    QCOMPARE(FForm->FScreenObjects->Count(), 2);
    // The first "logo" went; the second is at (120, 60), under "top" (red frame 0).
    QCOMPARE(FForm->FScreenObjects->Item(0)->Name, "logo");
    // Only the first logo covered this point, so black shows that it is gone from the screen as
    // well as from the list.
    QCOMPARE(Pixel(105, 55), QColor(Qt::black));
    QCOMPARE(Pixel(115, 56), QColor(Qt::red));
    QCOMPARE(FForm->FScreenObjects->Item(0)->Name, "logo");
    QCOMPARE(
        dynamic_cast<TScreenImg *>(FForm->FScreenObjects->Item(0))->Position(), QPoint(120, 60));
    // An image shows its whole picture, strip or not.
    QCOMPARE(Pixel(211, 60), QColor(Qt::green));

    // Without a name, drop removes every screen object.
    FForm->edtCommand->setText("@drop");
    QTest::keyClick(FForm->edtCommand, Qt::Key_Return);
    Frame();
    QCOMPARE(FForm->FScreenObjects->Count(), 0);
    QCOMPARE(Pixel(115, 56), QColor(Qt::black));
    // bg removes everything too.
    Run("@img logo, 100, 50\n@bg black");
    QCOMPARE(FForm->FScreenObjects->Count(), 0);
}

void TstStage::buttonPointer_data()
{
    // Steps: m = move, p = press, r = release, each at in (150, 70) or out (600, 400).
    QTest::addColumn<QString>("steps");
    // The frame shown after the last step: 0 normal, 1 pressed, 2 hovered.
    QTest::addColumn<int>("frame");
    // True only where press and release both fall on the button.
    QTest::addColumn<bool>("jumped");
    QTest::addRow("hover") << "m-in" << 2 << false;
    QTest::addRow("hover and leave") << "m-in m-out" << 0 << false;
    QTest::addRow("press") << "m-in p-in" << 1 << false;
    QTest::addRow("click") << "m-in p-in r-in" << 2 << true;
    // While the mouse is held, leaving the button does not change its frame; the release outside
    // then returns it to normal without a jump.
    QTest::addRow("pressed and dragged out keeps pressed") << "m-in p-in m-out" << 1 << false;
    QTest::addRow("release outside") << "m-in p-in m-out r-out" << 0 << false;
    // The release is followed by a move at the same point, which hovers.
    QTest::addRow("press without moving first") << "p-in r-in" << 2 << true;
}

void TstStage::buttonPointer()
{
    QFETCH(QString, steps);
    QFETCH(int, frame);
    QFETCH(bool, jumped);
    // The variable missed would be set only if the story ran on past @choose without a jump.
    Run("@button go, go.png, 100, 50, there\n@choose\n@set missed\n#there\n@set arrived\n@waitclk");
    QCOMPARE(FForm->FRunState, int(rsWaitButton));
    TScreenButton *button = Button(0);
    // The 400-pixel strip is divided into four frames of 100, so the button covers columns 100 to
    // 199 and only the first frame's width.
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
    // A click only moves the story to the label; the command behind it runs in this pass. Without
    // a click the story keeps waiting and both variables stay 0.
    FForm->RunPass();
    QCOMPARE(FForm->FVars->ValueOf(u"arrived"), jumped ? 1 : 0);
    QCOMPARE(FForm->FVars->ValueOf(u"missed"), 0);
}

void TstStage::overlapping()
{
    // "first" is added first and takes the press, though "second" is drawn on top; the
    // image over both never takes a press.
    Run("@button first, go.png, 100, 50, one\n@button second, other.png, 150, 50, two\n"
        "@img cover, logo.jpg, 160, 55\n@choose\n#one\n@set one\n@waitclk\n#two\n@set "
        "two\n@waitclk");
    Frame();
    // The point lies in all three objects: first covers columns 100 to 199, second 150 to 249 and
    // cover 160 to 199.
    Press(QPoint(170, 60));
    QVERIFY(Button(0)->Pressed());
    QVERIFY(!Button(1)->Pressed());
    Release(QPoint(170, 60));
    FForm->RunPass();
    QCOMPARE(FForm->FVars->ValueOf(u"one"), 1);
    QCOMPARE(FForm->FVars->ValueOf(u"two"), 0);
}

void TstStage::bitmapKeys()
{
    // The same picture in three roles. The button is the third object, so its index is 2.
    Run("@bgcolor blue\n@img plain, sign.bmp, 0, 0\n@img keyed, sign.bmp, 100, 0, fuchsia\n"
        "@button b, sign.bmp, 200, 0, there\n@choose\n#there\n@set clicked\n@waitclk");
    Frame();
    // Without a key colour the bitmap is drawn opaque; with one, the key shows through.
    QCOMPARE(Pixel(5, 5), QColor(Qt::magenta));
    QCOMPARE(Pixel(105, 5), QColor(Qt::blue));
    // Column 40 of the picture is in its grey part, which the key colour leaves alone.
    QCOMPARE(Pixel(140, 30), QColor(128, 128, 128));
    // The button's frames are 15 wide; its white pixels (x 10..14) are not hit.
    Press(QPoint(212, 30));
    QVERIFY(!Button(2)->Pressed());
    QCOMPARE(FForm->FRunState, int(rsWaitButton));
    // Magenta is hit: no key colour was given, and only white counts as none.
    Press(QPoint(205, 5));
    QVERIFY(Button(2)->Pressed());
    Release(QPoint(205, 5));
    FForm->RunPass();
    QCOMPARE(FForm->FVars->ValueOf(u"clicked"), 1);
}

void TstStage::clicksOnlyWhileWaiting()
{
    // While typing (waiting for a click) a button click jumps at once.
    Run("@button go, go.png, 100, 50, there\nAnna: a long line still typing\n@set missed\n#there\n"
        "@set arrived\n@item A, there\n@menu");
    // Makes sure the click below really meets a line still being typed; otherwise the test would
    // pass without covering that case.
    QVERIFY(FForm->FTextBox->IsTyping());
    Press(QPoint(150, 70));
    Release(QPoint(150, 70));
    FForm->RunPass();
    QCOMPARE(FForm->FVars->ValueOf(u"arrived"), 1);
    // With the menu open, the button only changes frames.
    QCOMPARE(FForm->FRunState, int(rsWaitMenu));
    // The point is far from the menu in the middle, so the press reaches the button and not an
    // item.
    Press(QPoint(150, 70));
    Release(QPoint(150, 70));
    QCOMPARE(FForm->FRunState, int(rsWaitMenu));
    QCOMPARE(FForm->FVars->ValueOf(u"missed"), 0);
}

void TstStage::menuLayout()
{
    TSelectionBox &box = *FForm->FMenuBox;
    // Takes the width from the caption itself, so the expected rectangles do not depend on
    // installed fonts.
    box.FMeasure = [](const QString &caption, const TFont &) { return QSize(caption.toInt(), 20); };
    Run("@item 100, a\n@item 300, b\n@item 200, c\n@menu");
    Frame();
    const QList<TRect> rects = box.ItemRects();
    QCOMPARE(rects.size(), 3);
    // Three rows of 20 make 60, centred on row 384: 354 to 414. Each item is centred on its own: a
    // width of 100 around column 512 gives 462 to 562.
    QCOMPARE(rects[0], (TRect { 462, 354, 562, 374 }));
    QCOMPARE(rects[1], (TRect { 362, 374, 662, 394 }));
    QCOMPARE(rects[2], (TRect { 412, 394, 612, 414 }));
    // The widest item, columns 362 to 662, plus 40 on each side, and the rows 354 to 414 plus 20
    // above and below.
    QCOMPARE(box.OuterRect(), (TRect { 322, 334, 702, 434 }));
    // The left edge belongs to an item and the right edge does not.
    QCOMPARE(box.HitTest(QPoint(362, 380)), 1);
    QCOMPARE(box.HitTest(QPoint(662, 380)), -1);
    // Level with the first item but left of its column 462: the space beside a narrow item is no
    // hit.
    QCOMPARE(box.HitTest(QPoint(400, 360)), -1);
    // A caption wider than 944 pixels is clamped.
    Run("@item 2000, a\n@menu");
    Frame();
    // 1024 less the two side margins of 40.
    QCOMPARE(RectWidth(box.ItemRects().at(0)), 944);
    // An empty menu: a box of the margins' size around the centre.
    Run("@menu");
    Frame();
    QCOMPARE(box.OuterRect(), (TRect { 472, 364, 552, 404 }));
    QVERIFY(FErrors.isEmpty());
}

void TstStage::menuKeysAndPointer()
{
    FForm->FMenuBox->FMeasure = [](const QString &, const TFont &) { return QSize(100, 20); };
    // A third parameter of @item is accepted and has no effect on the jump.
    Run("@item One, one, ignored\n@item Two, two\n@item Three, three\n@menu\n#one\n@set "
        "one\n@waitclk\n"
        "#two\n@set two\n@waitclk\n#three\n@set three\n@waitclk");
    Frame();
    TSelectionBox &box = *FForm->FMenuBox;
    // Items at y 354..374, 374..394, 394..414 around x 462..562.
    QTest::keyClick(FForm.get(), Qt::Key_Return);
    // With nothing highlighted yet, Return chooses nothing and the menu stays open.
    QCOMPARE(FForm->FRunState, int(rsWaitMenu));
    QTest::keyClick(FForm.get(), Qt::Key_Down);
    QCOMPARE(box.FSelected, 0);
    // The highlight wraps at both ends: up from the first item reaches the last, and down from
    // there the first.
    QTest::keyClick(FForm.get(), Qt::Key_Up);
    QCOMPARE(box.FSelected, 2);
    QTest::keyClick(FForm.get(), Qt::Key_Down);
    QCOMPARE(box.FSelected, 0);
    // A press on an item that is not highlighted does nothing; moving onto it highlights it.
    Press(QPoint(500, 380));
    QCOMPARE(FForm->FRunState, int(rsWaitMenu));
    Move(QPoint(500, 380));
    QCOMPARE(box.FSelected, 1);
    Move(QPoint(900, 700));
    // Leaving the items with the pointer keeps the last highlight.
    QCOMPARE(box.FSelected, 1);
    Move(QPoint(500, 380));
    Press(QPoint(500, 380));
    // The press alone chooses the item, without waiting for a release.
    QCOMPARE(FForm->FRunState, int(rsRunning));
    QVERIFY(!box.Visible());
    QVERIFY(FForm->FMenuItems.isEmpty());
    FForm->RunPass();
    QCOMPARE(FForm->FVars->ValueOf(u"two"), 1);
    QVERIFY(FErrors.isEmpty());
}

void TstStage::menuMissingLabel()
{
    Run("@item Gone, nowhere\n@item Here, here\n@menu\n#here\n@set here");
    // Moves the highlight to the first item, since a menu opens with none.
    FForm->KeyPressed(40);
    try {
        // The form's handler is called directly so that the exception reaches the catch below; Qt
        // does not support exceptions that pass through its event delivery.
        FForm->KeyPressed(13);
        QFAIL("a missing label was jumped to");
    } catch (const EQivError &e) {
        QCOMPARE(e.Message(), "Label not found: nowhere");
    }
    // The menu stays open with its items, and the other item can still be chosen.
    QCOMPARE(FForm->FRunState, int(rsWaitMenu));
    QVERIFY(FForm->FMenuBox->Visible());
    QCOMPARE(FForm->FMenuItems.size(), 2);
    // The highlight is still on the first item, so one step down reaches the second. Code 32
    // chooses just as 13 does.
    FForm->KeyPressed(40);
    FForm->KeyPressed(32);
    FForm->RunPass();
    QCOMPARE(FForm->FVars->ValueOf(u"here"), 1);
}

void TstStage::badInput()
{
    // Pose b also names a bad picture, yet only one error is expected: a pose's file is opened
    // when the character speaks with it, not when it is registered.
    Run("@char Anna\n@pose Anna, a, missing.png\n@pose Anna, b, fake.png\nAnna(a): one\n");
    QCOMPARE(FErrors.size(), 1);
    QVERIFY2(FErrors.first().startsWith("Cannot open file"), qPrintable(FErrors.first()));
    // The list collects errors across runs, so it is emptied before the next count.
    FErrors.clear();
    Run("@char Anna\n@pose Anna, b, fake.png\nAnna(b): two\n");
    QCOMPARE(FErrors.size(), 1);
    QVERIFY2(FErrors.first().startsWith("Cannot load picture"), qPrintable(FErrors.first()));
    FErrors.clear();

    // Buttons: missing by name (skipped), not a picture, too narrow for four frames.
    Run("@button nothing, 1, 2, x\n@button f, fake.png, 1, 2, x");
    // Only fake.png counts as an error; the missing file is skipped with a console line.
    QCOMPARE(FErrors.size(), 1);
    QVERIFY(FForm->ConsoleText().contains("BUTTON file not found: \"nothing\""));
    FErrors.clear();
    Run("@button thin, thin.png, 10, 10, x\n@choose");
    Frame();
    // A frame width of 0 leaves the button without frames.
    QCOMPARE(Button(0)->FrameCount(), 0);
    // Inside the picture, which covers columns 10 to 12, but a button without frames takes no
    // press.
    Press(QPoint(11, 11));
    QVERIFY(!Button(0)->Pressed());

    // A thousand items, and keys and clicks in every state.
    QString items;
    for (int i = 0; i < 1000; ++i) {
        items += QString("@item Choice %1, end\n").arg(i);
    }
    Run(items + "@menu\n#end");
    Frame();
    // One rectangle per item, however many there are.
    QCOMPARE(FForm->FMenuBox->ItemRects().size(), 1000);
    for (int state :
        { rsRunning, rsWaitClick, rsWaitMenu, rsWaitDelay, rsWaitSound, rsWaitButton }) {
        // Forced without the matching command having run, so the handlers must cope with a state
        // whose menu, delay or sound does not exist. An exception from any of these calls would
        // fail the test.
        FForm->FRunState = state;
        for (int key : { 13, 32, 38, 40 }) {
            FForm->KeyPressed(key);
        }
        Move(QPoint(512, 384));
        Press(QPoint(512, 384));
        Release(QPoint(512, 384));
    }
    QVERIFY(FErrors.isEmpty());
}

// Creates a full widget application, which the real window needs.
QTEST_MAIN(TstStage)
#include "tst_stage.moc"

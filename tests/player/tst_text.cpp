// The text window: commands, typing and clicks, the cursor's place, and faulty markup.
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QTest>

#include "PlayerFixture.h"
#include "QivErrors.h"

class TstText : public QObject, private TPlayerFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void resetValues();
    void boxCommands();
    void clicksAndShowtw();
    void cursorPlace();
    void faultyMarkupReportedOnce();
    void oddTexts();
    void badPictures();

private:
    void Run(const QString &script);
    // Types the current text out and composes the frame.
    void Settle();
};

void TstText::init()
{
    Prepare();
    QImage strip(64, 16, QImage::Format_RGB32);
    strip.fill(Qt::red);
    QVERIFY(strip.save(FDir->filePath("images/cursor.bmp")));
    QImage panel(50, 10, QImage::Format_RGB32);
    panel.fill(Qt::green);
    QVERIFY(panel.save(FDir->filePath("images/panel.png")));
    QFile text(FDir->filePath("images/fake.png"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();

    MakePlayer(true);
}

void TstText::cleanup()
{
    FPlayer.reset();
}

void TstText::Run(const QString &script)
{
    OpenStory(script);
    FPlayer->Composer().UpdateFrame();
    FPlayer->RunPass();
}

// A markup failure met while the frame is drawn is reported by the next pass.
void TstText::Settle()
{
    for (int i = 0; i < 5; ++i) {
        FClock->Advance(10000);
        FPlayer->RunPass();
    }
    Shown();
    FPlayer->RunPass();
}

void TstText::resetValues()
{
    Run("@twpos 0, 0, 100, 100\n@twmargin 1\n@twalpha 9\n@hidetw\n@reset\n@waitclk\nAnna: x");
    const TTextBox &box = FPlayer->Scene().TextBox();
    QCOMPARE(box.TextRect(), (TRect { 30, 605, 994, 743 }));
    QCOMPARE(box.FBox.Alpha(), 200);
    QCOMPARE(box.FBox.Color(), 0x808080);
    QVERIFY(box.Visible());
    QCOMPARE(box.FScroller.FMsPerChar, 8);
    QCOMPARE(box.FScroller.Font(), DefaultFont());
    QCOMPARE(box.NameFont(), DefaultFont());
    // Characters speak in aqua.
    Continue();
    QCOMPARE(box.FScroller.Font().Color, 0xFFFF00);
}

void TstText::boxCommands()
{
    Run("@bgcolor black\n@twalpha 255\n@twcolor red\n@twmargin 5, 8\nAnna: hi");
    Settle();
    QCOMPARE(FPlayer->Scene().TextBox().Margins().Left, 5);
    QCOMPARE(FPlayer->Scene().TextBox().Margins().Bottom, 8);
    // An opaque red box; its outline, 3 pixels inside the 500-pixel-wide box, lies 6
    // pixels inside the 1004-pixel-wide window.
    QCOMPARE(Pixel(500, 755), QColor(Qt::red));
    QCOMPARE(Pixel(16, 700), QColor(Qt::black));
    QCOMPARE(Pixel(14, 700), QColor(Qt::red));
    // Five margins act like two.
    Run("@twmargin 1, 2, 3, 4, 5");
    QCOMPARE(FPlayer->Scene().TextBox().Margins().Right, 1);
    QCOMPARE(FPlayer->Scene().TextBox().Margins().Bottom, 2);
    // A picture replaces the fill until the colour is set again.
    Run("@bgcolor black\n@twalpha 255\n@twpic panel.png\nAnna: hi");
    Settle();
    QCOMPARE(Pixel(500, 755), QColor(Qt::green));
    Run("@bgcolor black\n@twalpha 255\n@twpic panel.png\n@twcolor blue\nAnna: hi");
    Settle();
    QCOMPARE(Pixel(500, 755), QColor(Qt::blue));
    Run("@bgcolor black\n@hidetw\nAnna: hi");
    Settle();
    QCOMPARE(Pixel(500, 755), QColor(Qt::black));
    QVERIFY(FErrors.isEmpty());
}

void TstText::clicksAndShowtw()
{
    Run("Anna: a line long enough to be typed for a while\n@showtw\n@waitclk\nAnna: next");
    const TTextBox &box = FPlayer->Scene().TextBox();
    QVERIFY(box.IsTyping());
    FPlayer->ClickAdvance();
    QVERIFY(!box.IsTyping());
    QCOMPARE(FPlayer->RunState(), rsWaitClick);
    FPlayer->ClickAdvance();
    FPlayer->RunPass();
    // showtw emptied the text: the next click has nothing to finish.
    QCOMPARE(box.FScroller.Text(), QString());
    QCOMPARE(FPlayer->RunState(), rsWaitClick);
    QVERIFY(box.NameShown());
    FPlayer->ClickAdvance();
    FPlayer->RunPass();
    QCOMPARE(box.FScroller.Text(), " next");
}

void TstText::cursorPlace()
{
    Run("@cursor cursor.bmp, 16, 16, 50\nNarrator: Hi");
    Settle();
    const TTextBox &box = FPlayer->Scene().TextBox();
    QFont font("DejaVu Sans");
    font.setPixelSize(21);
    const QFontMetrics fm(font);
    const int flags = Qt::TextSingleLine | Qt::TextShowMnemonic;
    const QRect name = fm.boundingRect(QRect(0, 0, 2000, 100), flags, "Narrator");
    const int textTop = 605 + name.height() + 10;
    // After " Hi": the gap of 16 div 2, then the word, at x = 30 + 5.
    const int hi = fm.boundingRect(QRect(0, 0, 2000, 100), flags, "Hi").width();
    QCOMPARE(box.CursorRect(), (TRect { 35 + 8 + hi, textTop, 35 + 8 + hi + 16, textTop + 16 }));
    QCOMPARE(Pixel(35 + 8 + hi + 4, textTop + 4), QColor(Qt::red).darker(100));

    // A cursor that would cross the right edge goes to the next line's start, one
    // character height lower.
    Run("@cursor cursor.bmp, 16, 16\n@twmargin 20, 20, 1000, 20\n:-\nabc\n-:");
    Settle();
    const int abc = fm.boundingRect(QRect(0, 0, 2000, 100), flags, "abc").width();
    QVERIFY(30 + abc + 16 > 1014 - 1000);
    QCOMPARE(box.CursorRect(), (TRect { 30, 605 + 21, 30 + 16, 605 + 21 + 16 }));
    QVERIFY(FErrors.isEmpty());
}

void TstText::faultyMarkupReportedOnce()
{
    Run("Anna: fine words /c:nothing: never shown\n@waitclk");
    Settle();
    Settle();
    QCOMPARE(FErrors, QStringList { "\"nothing\" is not a valid color value." });
    // Typing counts as finished: one click continues.
    QVERIFY(!FPlayer->Scene().TextBox().IsTyping());
    FPlayer->ClickAdvance();
    FPlayer->RunPass();
    QCOMPARE(FPlayer->RunState(), rsWaitClick);
    Settle();
    QCOMPARE(FErrors.size(), 1);
}

void TstText::oddTexts()
{
    // A very long line, a name with "&" and unclosed markup: a sane window, no hang.
    Run("R&D: " + QString(100000, 'x') + "\nR&&D: **never closed ~~ and _ open\n");
    Settle();
    FPlayer->ClickAdvance();
    Settle();
    QVERIFY(!FPlayer->Scene().TextBox().IsTyping());
    FPlayer->ClickAdvance();
    FPlayer->RunPass();
    Settle();
    QCOMPARE(FPlayer->Scene().TextBox().Name(), "R&&D");
    QVERIFY(FErrors.isEmpty());
}

void TstText::badPictures()
{
    Run("@twpic fake.png");
    QCOMPARE(FErrors.size(), 1);
    QVERIFY2(FErrors.first().startsWith("Cannot load picture"), qPrintable(FErrors.first()));
    FErrors.clear();
    Run("@twpic nothing.png\n@cursor nothing.bmp, 1, 1");
    QVERIFY(FErrors.isEmpty());
    QVERIFY(Logged("TwPic file not found: \"" + ImagePath("nothing.png") + "\""));
    QVERIFY(Logged("Cursor file not found: \"" + ImagePath("nothing.bmp") + "\""));
    // Frames of no width, or wider than the strip: no frames, nothing drawn.
    for (const QString &size : { QString("0, 0"), QString("100, 16") }) {
        Run("@cursor cursor.bmp, " + size + "\nAnna: hi");
        Settle();
        QCOMPARE(FPlayer->Scene().TextBox().FCursor.FrameCount(), 0);
    }
    Run("@cursor NONE, 0, 0\nAnna: hi");
    Settle();
    QVERIFY(FPlayer->Scene().TextBox().FCursor.Image().isNull());
    QVERIFY(FErrors.isEmpty());
}

QTEST_MAIN(TstText)
#include "tst_text.moc"

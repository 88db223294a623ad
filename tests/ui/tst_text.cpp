// The text window in the real window: commands, typing and clicks, the cursor's place,
// and faulty markup.
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QTest>

#include "FormFixture.h"
#include "QivErrors.h"

// Plays short scripts through a real form and checks what comes out: the text box's state, pixels
// of the composed frame, the collected error messages and the console log. Run opens a script and
// makes one pass with the clock standing still, so text is left partly typed. Settle then moves
// the clock, composes the frame and delivers queued errors, which is why tests that read pixels,
// the cursor's place or markup errors call it after Run. Tests of typing and clicks stop at Run
// and step on with ClickAdvance and RunPass.
class TstText : public QObject, private TFormFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void messages_data();
    void messages();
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

// QTest calls this before each test and each data row. Prepare comes first, since the lines below
// save into the images folder under FDir.
void TstText::init()
{
    Prepare();
    // Room for four frames of 16 by 16. badPictures relies on the width of 64 when it asks for
    // frames 100 wide.
    QImage strip(64, 16, QImage::Format_RGB32);
    strip.fill(Qt::red);
    QVERIFY(strip.save(FDir->filePath("images/cursor.bmp")));
    QImage panel(50, 10, QImage::Format_RGB32);
    panel.fill(Qt::green);
    QVERIFY(panel.save(FDir->filePath("images/panel.png")));
    // A file that exists but cannot be decoded takes another path than a missing one: badPictures
    // expects an error for the first and only a console line for the second.
    QFile text(FDir->filePath("images/fake.png"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();

    MakeForm(true);
}

void TstText::cleanup()
{
    FForm.reset();
}

void TstText::Run(const QString &script)
{
    OpenStory(script);
    // The last tick is set to the present, so the pass sees no elapsed time and types nothing on
    // account of the time before it.
    FForm->FLastTick = FClock->Ticks();
    FForm->RunPass();
}

void TstText::Settle()
{
    // Five passes of 10000 ticks each finish the short texts used here, but not the very long line
    // in oddTexts.
    for (int i = 0; i < 5; ++i) {
        FClock->Advance(10000);
        FForm->RunPass();
    }
    FForm->RepaintNow();
    FForm->ReportMarkupError();
    // Showing comes last, so that an error reported by the line above is delivered in the same
    // call.
    FForm->ShowQueuedErrors();
}

void TstText::messages_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error");
    QTest::addRow("twcolor") << "@twcolor"
                             << "Illegal \"twcolor\". No color specified.";
    QTest::addRow("settwcolor") << "@settwcolor"
                                << "Illegal \"twcolor\". No color specified.";
    QTest::addRow("twcolor word") << "@twcolor dark"
                                  << "Invalid color: \"dark\"";
    QTest::addRow("twalpha") << "@twalpha"
                             << "Illegal \"twalpha\". No alpha specified.";
    // 300 is out of range, while 255 is accepted, as boxCommands shows.
    QTest::addRow("twalpha range") << "@settwalpha 300"
                                   << "Invalid alpha: \"300\"";
    QTest::addRow("twpos three") << "@twpos 10, 20, 30"
                                 << "Illegal \"twpos\". No position specified.";
    // A bad twpos quotes its whole argument list; a bad twmargin, as in the rows below, quotes
    // only from the bad part on.
    QTest::addRow("twpos word") << "@twpos 1, x, 3, 4"
                                << "Invalid position in \"twpos\": 1, x, 3, 4.";
    QTest::addRow("twmargin") << "@twmargin"
                              << "Illegal \"twmargin\". No margin specified.";
    QTest::addRow("twmargin word") << "@twmargin a"
                                   << "Invalid margin in \"twpos\": a.";
    QTest::addRow("twmargin second") << "@twmargin 1, b"
                                     << "Invalid margin in \"twpos\": b.";
    QTest::addRow("twmargin three") << "@twmargin 1, 2, 3"
                                    << "Illegal \"twmargin\": either use full (l,t,r,b) form, or "
                                       "(w,h) form, but three arguments are not supported.";
    QTest::addRow("twmargin four") << "@twmargin 1, 2, x, 4"
                                   << "Invalid margin in \"twpos\": x, 4.";
    QTest::addRow("twpic") << "@twpic"
                           << "Illegal \"twpic\". No image specified.";
    // The word none still needs both sizes after it; badPictures uses the complete form.
    QTest::addRow("cursor none alone") << "@cursor none"
                                       << "Illegal \"cursor\". Not enough info.";
    QTest::addRow("cursor sizes") << "@setcursor cursor.bmp, w, 16"
                                  << "Invalid framewidth/frameheight in \"cursor\": w, 16.";
    QTest::addRow("cursor speed") << "@cursor cursor.bmp, 16, 16, fast"
                                  << "Invalid speed in \"cursor\": fast.";
}

void TstText::messages()
{
    QFETCH(QString, line);
    QFETCH(QString, error);
    // Good values are set first, so the checks below also prove that a failing command changes
    // nothing. With "@twmargin 1, b", for example, the right margin must stay 7 and not become 1.
    Run("@twpos 1, 2, 300, 400\n@twmargin 7\n" + line);
    QCOMPARE(FErrors, QStringList { error });
    // The four numbers of twpos are edges, not a position and a size: 300 is the right edge.
    QCOMPARE(FForm->FTextBox->BoxRect(), (TRect { 1, 2, 300, 400 }));
    QCOMPARE(FForm->FTextBox->Margins().Right, 7);
}

void TstText::resetValues()
{
    Run("@twpos 0, 0, 100, 100\n@twmargin 1\n@twalpha 9\n@hidetw\n@reset");
    TTextBox &box = *FForm->FTextBox;
    // The box spans x from 10 to 1014, so margins of 20 give 30 and 994.
    QCOMPARE(box.TextRect(), (TRect { 30, 605, 994, 743 }));
    QCOMPARE(box.FBox.Alpha(), 200);
    QCOMPARE(box.FBox.Color(), 0x808080);
    QVERIFY(box.Visible());
    QCOMPARE(box.FScroller.FMsPerChar, 8);
    QCOMPARE(box.FScroller.Font(), DefaultFont());
    QCOMPARE(box.NameFont(), DefaultFont());
    QCOMPARE(FForm->FCharFont.Color, 0xFFFF00);
}

void TstText::boxCommands()
{
    // Full alpha makes the pixels below pure colours; the default of 200 would blend them with the
    // background.
    Run("@bgcolor black\n@twalpha 255\n@twcolor red\n@twmargin 5, 8\nAnna: hi");
    Settle();
    // Of two margins the first is horizontal and the second vertical.
    QCOMPARE(FForm->FTextBox->Margins().Left, 5);
    QCOMPARE(FForm->FTextBox->Margins().Bottom, 8);
    // An opaque red box; its outline, 3 pixels inside the 500-pixel-wide box, lies 6
    // pixels inside the 1004-pixel-wide window.
    QCOMPARE(Pixel(500, 755), QColor(Qt::red));
    QCOMPARE(Pixel(16, 700), QColor(Qt::black));
    // With the box's left edge at x = 10, the outline falls on 10 + 6 = 16, and 14 is still fill.
    QCOMPARE(Pixel(14, 700), QColor(Qt::red));
    // Five margins act like two.
    Run("@twmargin 1, 2, 3, 4, 5");
    QCOMPARE(FForm->FTextBox->Margins().Right, 1);
    QCOMPARE(FForm->FTextBox->Margins().Bottom, 2);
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
    TTextBox &box = *FForm->FTextBox;
    QVERIFY(box.IsTyping());
    // While text is being typed, a click only completes it; the story stays where it is until the
    // next click.
    FForm->ClickAdvance();
    QVERIFY(!box.IsTyping());
    QCOMPARE(FForm->FRunState, int(rsWaitClick));
    FForm->ClickAdvance();
    FForm->RunPass();
    // showtw emptied the text: the next click has nothing to finish.
    QCOMPARE(box.FScroller.Text(), QString());
    QCOMPARE(FForm->FRunState, int(rsWaitClick));
    QVERIFY(box.NameShown());
    FForm->ClickAdvance();
    FForm->RunPass();
    QCOMPARE(box.FScroller.Text(), " next");
}

void TstText::cursorPlace()
{
    Run("@cursor cursor.bmp, 16, 16, 50\nNarrator: Hi");
    Settle();
    TTextBox &box = *FForm->FTextBox;
    // The expected place is measured, not written as fixed numbers. It holds only while this font,
    // its size and the flags match what the box uses to draw.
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
    // A second round composes the same faulty text again, which must not add a second error.
    Settle();
    QCOMPARE(FErrors, QStringList { "\"nothing\" is not a valid color value." });
    // Typing counts as finished: one click continues.
    QVERIFY(!FForm->FTextBox->IsTyping());
    FForm->ClickAdvance();
    FForm->RunPass();
    QCOMPARE(FForm->FRunState, int(rsWaitClick));
    Settle();
    QCOMPARE(FErrors.size(), 1);
}

void TstText::oddTexts()
{
    // A very long line, a name with "&" and unclosed markup: a sane window, no hang.
    Run("R&D: " + QString(100000, 'x') + "\nR&&D: **never closed ~~ and _ open\n");
    Settle();
    // At 8 ms a character, 100000 characters need 800000 ms and Settle gives 50000, so the click
    // has to finish the line.
    FForm->ClickAdvance();
    Settle();
    QVERIFY(!FForm->FTextBox->IsTyping());
    FForm->ClickAdvance();
    FForm->RunPass();
    Settle();
    // The name keeps both ampersands as written.
    QCOMPARE(FForm->FTextBox->Name(), "R&&D");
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
    const QStringList log = FForm->ConsoleText().split('\n');
    QVERIFY(log.contains("TwPic file not found: \"" + FDir->filePath("images/nothing.png") + "\""));
    QVERIFY(
        log.contains("Cursor file not found: \"" + FDir->filePath("images/nothing.bmp") + "\""));
    // Frames of no width, or wider than the strip: no frames, nothing drawn.
    for (const QString &size : { QString("0, 0"), QString("100, 16") }) {
        Run("@cursor cursor.bmp, " + size + "\nAnna: hi");
        Settle();
        // A width of 0 must end in no frames, not in a division by zero; 100 does not fit even
        // once into 64.
        QCOMPARE(FForm->FTextBox->FCursor.FrameCount(), 0);
    }
    Run("@cursor NONE, 0, 0\nAnna: hi");
    Settle();
    QVERIFY(FForm->FTextBox->FCursor.Image().isNull());
    QVERIFY(FErrors.isEmpty());
}

QTEST_MAIN(TstText)
#include "tst_text.moc"

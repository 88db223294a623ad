// The text window: commands, typing and clicks, the cursor's place, and faulty markup.
#include <QDir>
#include <QFile>
#include <QFontInfo>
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
    void typingAfterWait_data();
    void typingAfterWait();
    void rightToLeftWords();
    void accentsDrawnWhole_data();
    void accentsDrawnWhole();
    void markupSizesScale_data();
    void markupSizesScale();

private:
    void Run(const QString &script);
    // Types the current text out and composes the frame.
    void Settle();
    // The frame of a page in white on a black window and background, typed out when
    // whole, else as the page's first frame shows it.
    QImage Page(const QString &font, const QString &text, bool whole = true);
};

namespace {

bool Installed(const QString &family)
{
    return QFontInfo(QFont(family)).family() == family;
}

// Pixels brighter than the black window in rows top..bottom (exclusive) of columns
// left..right (exclusive).
int Lit(const QImage &frame, int left, int right, int top, int bottom)
{
    int lit = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            lit += qGray(frame.pixel(x, y)) > 64 ? 1 : 0;
        }
    }
    return lit;
}

// The text's font as the window draws it at the virtual screen's size.
QFontMetrics Metrics(const QString &family, int points)
{
    TFont font = DefaultFont();
    font.Name = family;
    font.Size = points;
    return QFontMetrics(ToQFont(font));
}

int Width(const QFontMetrics &metrics, const QString &word)
{
    return metrics
        .boundingRect(
            QRect(0, 0, 1 << 20, 1 << 10), Qt::TextSingleLine | Qt::TextShowMnemonic, word)
        .width();
}

// Where the text area of the default window begins.
constexpr int TextLeft = 30;
constexpr int TextTop = 605;

} // namespace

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

QImage TstText::Page(const QString &font, const QString &text, bool whole)
{
    Run(QStringLiteral("@bgcolor black\n@twcolor black\n@twalpha 255\n@font %1, white\n:-\n%2\n"
                       "-:\n@waitclk")
            .arg(font, text));
    if (whole) {
        Settle();
    }
    return FPlayer->Composer().Frame().copy();
}

void TstText::resetValues()
{
    Run("@twpos 0, 0, 100, 100\n@twmargin 1\n@twalpha 9\n@hidetw\n@reset\n@waitclk\nAnna: x");
    const TTextBox &box = FPlayer->Runtime().Scene().TextBox();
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
    QCOMPARE(FPlayer->Runtime().Scene().TextBox().Margins().Left, 5);
    QCOMPARE(FPlayer->Runtime().Scene().TextBox().Margins().Bottom, 8);
    // An opaque red box; its outline, 3 pixels inside the 500-pixel-wide box, lies 6
    // pixels inside the 1004-pixel-wide window.
    QCOMPARE(Pixel(500, 755), QColor(Qt::red));
    QCOMPARE(Pixel(16, 700), QColor(Qt::black));
    QCOMPARE(Pixel(14, 700), QColor(Qt::red));
    // Five margins act like two.
    Run("@twmargin 1, 2, 3, 4, 5");
    QCOMPARE(FPlayer->Runtime().Scene().TextBox().Margins().Right, 1);
    QCOMPARE(FPlayer->Runtime().Scene().TextBox().Margins().Bottom, 2);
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
    const TTextBox &box = FPlayer->Runtime().Scene().TextBox();
    QVERIFY(box.IsTyping());
    FPlayer->Runtime().ClickAdvance();
    QVERIFY(!box.IsTyping());
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitClick);
    FPlayer->Runtime().ClickAdvance();
    FPlayer->RunPass();
    // showtw emptied the text: the next click has nothing to finish.
    QCOMPARE(box.FScroller.Text(), QString());
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitClick);
    QVERIFY(box.NameShown());
    FPlayer->Runtime().ClickAdvance();
    FPlayer->RunPass();
    QCOMPARE(box.FScroller.Text(), " next");
}

void TstText::cursorPlace()
{
    Run("@cursor cursor.bmp, 16, 16, 50\nNarrator: Hi");
    Settle();
    const TTextBox &box = FPlayer->Runtime().Scene().TextBox();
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
    QVERIFY(!FPlayer->Runtime().Scene().TextBox().IsTyping());
    FPlayer->Runtime().ClickAdvance();
    FPlayer->RunPass();
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitClick);
    Settle();
    QCOMPARE(FErrors.size(), 1);
}

void TstText::oddTexts()
{
    // A very long line, a name with "&" and unclosed markup: a sane window, no hang.
    Run("R&D: " + QString(100000, 'x') + "\nR&&D: **never closed ~~ and _ open\n");
    Settle();
    FPlayer->Runtime().ClickAdvance();
    Settle();
    QVERIFY(!FPlayer->Runtime().Scene().TextBox().IsTyping());
    FPlayer->Runtime().ClickAdvance();
    FPlayer->RunPass();
    Settle();
    QCOMPARE(FPlayer->Runtime().Scene().TextBox().Name(), "R&&D");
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
        QCOMPARE(FPlayer->Runtime().Scene().TextBox().FCursor.FrameCount(), 0);
    }
    Run("@cursor NONE, 0, 0\nAnna: hi");
    Settle();
    QVERIFY(FPlayer->Runtime().Scene().TextBox().FCursor.Image().isNull());
    QVERIFY(FErrors.isEmpty());
}

void TstText::typingAfterWait_data()
{
    QTest::addColumn<QString>("wait");
    QTest::addRow("400 ms") << "@wait 400";
    QTest::addRow("a second") << "@wait 1000";
    QTest::addRow("two in a row") << "@wait 300\n@wait 700";
}

// The time a timed wait lasted is not typing time for the page after it: the page's first
// frame shows its first letter, as after a click.
void TstText::typingAfterWait()
{
    QFETCH(QString, wait);
    const QString page = QString(QStringLiteral("word ")).repeated(45);
    Play(wait + QStringLiteral("\n:-\n") + page + QStringLiteral("\n-:\n@waitclk"));
    QCOMPARE(FPlayer->Runtime().RunState(), rsWaitClick);
    const TTextScroller &text = FPlayer->Runtime().Scene().TextBox().FScroller;
    QCOMPARE(text.Text(), page);
    QVERIFY2(text.Shown() <= 1, qPrintable(QString::number(text.Shown())));
    // From there it types at its pace: 8 ms a letter.
    FClock->Advance(80);
    FPlayer->RunPass();
    QVERIFY(text.Shown() >= 9 && text.Shown() <= 11);
}

// A Hebrew line reads from the right: the first word written stands right of the second,
// each drawn as it is alone, with the blank's gap between them; typing begins at the right.
void TstText::rightToLeftWords()
{
    const QString family = QStringLiteral("Noto Sans Hebrew");
    if (!Installed(family)) {
        QSKIP("Noto Sans Hebrew is not installed (fonts-noto-core).");
    }
    const QString first = QStringLiteral("שלום");
    const QString second = QStringLiteral("עולם");
    const QFontMetrics metrics = Metrics(family, 36);
    const int firstWidth = Width(metrics, first);
    const int secondWidth = Width(metrics, second);
    const int gap = 36 / 2;
    const int height = metrics.height();

    const QImage alone1 = Page(family + QStringLiteral(", 36"), first);
    const QImage alone2 = Page(family + QStringLiteral(", 36"), second);
    const QImage line = Page(family + QStringLiteral(", 36"), first + QLatin1Char(' ') + second);
    QVERIFY(Lit(alone1, TextLeft, TextLeft + firstWidth, TextTop, TextTop + height) > 0);
    const int right = TextLeft + secondWidth + gap;
    QCOMPARE(line.copy(TextLeft, TextTop, secondWidth, height),
        alone2.copy(TextLeft, TextTop, secondWidth, height));
    QCOMPARE(line.copy(right, TextTop, firstWidth, height),
        alone1.copy(TextLeft, TextTop, firstWidth, height));

    // The first letters typed stand at the right end of the first word's place.
    const QImage typing
        = Page(family + QStringLiteral(", 36"), first + QLatin1Char(' ') + second, false);
    QCOMPARE(Lit(typing, TextLeft, right, TextTop, TextTop + height), 0);
    QVERIFY(Lit(typing, right + firstWidth / 2, right + firstWidth, TextTop, TextTop + height) > 0);
    QVERIFY(FErrors.isEmpty());
}

void TstText::accentsDrawnWhole_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("text");
    QTest::addRow("Adventor") << "TeX Gyre Adventor"
                              << "ÉTÉ ÔTER";
    QTest::addRow("Pagella") << "TeX Gyre Pagella"
                             << "ÉTÉ ÔTER";
}

// Accents that rise above the line's measured box are drawn whole, in a whole frame and
// when only the typed words are composed again.
void TstText::accentsDrawnWhole()
{
    QFETCH(QString, family);
    QFETCH(QString, text);
    if (!Installed(family)) {
        QSKIP("TeX Gyre is not installed (fonts-texgyre).");
    }
    const QFontMetrics metrics = Metrics(family, 36);
    const QRect glyphs = metrics.boundingRect(text);
    const int inkTop = TextTop + metrics.ascent() + glyphs.top();
    QVERIFY2(inkTop < TextTop, "the accents stay inside the line: nothing to show");
    const int width = Width(metrics, text);
    const QImage whole = Page(family + QStringLiteral(", 36"), text);
    QVERIFY(Lit(whole, TextLeft, TextLeft + width, inkTop, TextTop) > 0);
    // Typed letter by letter, composing only what typing changed, the frame ends the same.
    Run(QStringLiteral("@bgcolor black\n@twcolor black\n@twalpha 255\n@font %1, 36, white\n:-\n"
                       "%2\n-:\n@waitclk")
            .arg(family, text));
    for (int i = 0; i < 40; ++i) {
        Shown();
    }
    QCOMPARE(FPlayer->Composer().Frame().copy(TextLeft, inkTop, width, TextTop - inkTop),
        whole.copy(TextLeft, inkTop, width, TextTop - inkTop));
}

void TstText::markupSizesScale_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QString>("markup");
    QTest::addRow("size, small window") << QSize(532, 399) << "/s:32:";
    QTest::addRow("size, full HD") << QSize(1440, 1080) << "/s:32:";
    QTest::addRow("signs, small window") << QSize(532, 399) << "/++++++++";
    QTest::addRow("signs, full HD") << QSize(1440, 1080) << "/++++++++";
}

// A size set in markup is a size of the story, scaled with the window as the font
// command's: the same words look the same either way, at any window size.
void TstText::markupSizesScale()
{
    QFETCH(QSize, screen);
    QFETCH(QString, markup);
    FPlayer->Composer().SetScreenSize(screen);
    const QString text = QStringLiteral("A title that wraps nowhere else");
    const QImage byCommand = Page(QStringLiteral("DejaVu Sans, 32"), text);
    const QImage byMarkup = Page(QStringLiteral("DejaVu Sans, 16"), markup + text);
    QCOMPARE(byMarkup.size(), screen);
    QCOMPARE(byMarkup, byCommand);
}

QTEST_MAIN(TstText)
#include "tst_text.moc"

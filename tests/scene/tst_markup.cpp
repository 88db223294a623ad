// The markup renderer and the typing clock. Layout is checked with a canvas whose metrics
// the test controls (every character is half the font size wide), drawing with real fonts
// as pixels.
#include <QPainter>
#include <QTest>

#include "TextMarkup.h"
#include "TextboxControl.h"

namespace {

struct TDrawn
{
    QString Text;
    QRect Clip;
    TFont Font;
    QPoint At;
};

// Characters are Size / 2 pixels wide and Size + 4 high; "&" is a mnemonic and takes no room.
class TRecordingCanvas : public TTextCanvas
{
public:
    QRect MeasureText(QStringView text, QPoint at) override
    {
        const int chars = static_cast<int>(text.size() - text.count(QLatin1Char('&')));
        return QRect(at, QSize(chars * (Font.Size / 2), Font.Size + 4));
    }

    void DrawText(QStringView text, QPoint at, const QRect &clip) override
    {
        Drawn.append(TDrawn { text.toString(), clip, Font, at });
    }

    QStringList Words() const
    {
        QStringList words;
        for (const TDrawn &d : Drawn) {
            words.append(d.Text);
        }
        return words;
    }

    QList<TDrawn> Drawn;
};

TFont Entry()
{
    TFont font { QStringLiteral("DejaVu Sans"), 16, 0xFFFFFF };
    return font;
}

struct TResult
{
    bool Ended = false;
    int PenX = 0;
    int PenY = 0;
    TRecordingCanvas Canvas;
};

// A 200 x 100 area at (10, 20): 25 characters of 8 pixels a line, lines 20 high.
void Draw(TResult &r, const QString &text, int maxChars, TRect rect = TRect { 10, 20, 210, 120 })
{
    r.Canvas.Font = Entry();
    r.Ended = DrawMarkupText(r.Canvas, text, rect, maxChars, r.PenX, r.PenY);
}

} // namespace

class TstMarkup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typing_data();
    void typing();
    void gapsAndWordEnds();
    void styles();
    void colourAndSize();
    void wordOrder_data();
    void wordOrder();
    void markupFailures_data();
    void markupFailures();
    void lines();
    void overWideWord();
    void realFontPixels();
    void typingClock_data();
    void typingClock();
};

void TstMarkup::typing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<int>("penX");
    QTest::addRow("first character") << "hello" << 0 << QStringList { "h" } << false << 18;
    QTest::addRow("whole word ends") << "hello" << 4 << QStringList { "hello" } << true << 50;
    QTest::addRow("markup not yet read")
        << "hello**" << 4 << QStringList { "hello" } << false << 50;
    QTest::addRow("markup read") << "hello**" << 5 << QStringList { "hello" } << true << 50;
    QTest::addRow("empty text") << "" << 0 << QStringList {} << true << 10;
    QTest::addRow("only markup") << "**~~" << 0 << QStringList {} << true << 10;
    QTest::addRow("text ends at NUL")
        << QString("ab") + QChar(0) + "cd" << 10 << QStringList { "ab" } << true << 26;
    // Trailing blanks are typed but move no pen.
    QTest::addRow("trailing blanks") << "ab   " << 10 << QStringList { "ab" } << true << 26;
}

void TstMarkup::typing()
{
    QFETCH(QString, text);
    QFETCH(int, maxChars);
    QFETCH(QStringList, words);
    QFETCH(bool, ended);
    QFETCH(int, penX);
    TResult r;
    Draw(r, text, maxChars);
    QCOMPARE(r.Canvas.Words(), words);
    QCOMPARE(r.Ended, ended);
    QCOMPARE(r.PenX, penX);
    QCOMPARE(r.PenY, 20);
}

void TstMarkup::gapsAndWordEnds()
{
    // Any run of blanks makes one gap of Z div 2 = 8 pixels.
    TResult r;
    Draw(r, "a    b", 100);
    QCOMPARE(r.Canvas.Words(), (QStringList { "a", "b" }));
    QCOMPARE(r.Canvas.Drawn[1].Clip.left(), 10 + 8 + 8);
    QCOMPARE(r.PenX, 10 + 8 + 8 + 8);
    // The blanks count as typed characters: with 5 typed, b is not reached.
    TResult partly;
    Draw(partly, "a    b", 4);
    QCOMPARE(partly.Canvas.Words(), QStringList { "a" });
    QVERIFY(!partly.Ended);
    // Leading blanks make a gap before the first word.
    TResult leading;
    Draw(leading, " Hi", 10);
    QCOMPARE(leading.Canvas.Drawn[0].Clip.left(), 18);

    // "/" and "_" end words without a gap; "--" inside a word is text.
    TResult ends;
    Draw(ends, "x/y snake_case well--known", 100);
    QCOMPARE(ends.Canvas.Words(), (QStringList { "x", "y", "snake", "case", "well--known" }));
    QCOMPARE(ends.Canvas.Drawn[1].Clip.left(), 18);
    QCOMPARE(ends.Canvas.Drawn[3].Clip.left(), ends.Canvas.Drawn[2].Clip.left() + 40);
    QVERIFY(ends.Canvas.Drawn[3].Font.Underline);
    // Styles run on across words until changed again.
    QVERIFY(ends.Canvas.Drawn[4].Font.Underline);
}

void TstMarkup::styles()
{
    TResult r;
    Draw(r, "**bold** plain ~~it~~ --gone -- __u_ *one* ~single~", 1000);
    const QList<TDrawn> &d = r.Canvas.Drawn;
    QCOMPARE(r.Canvas.Words(),
        (QStringList { "bold", "plain", "it", "gone", "u", "*one*", "~single~" }));
    QVERIFY(d[0].Font.Bold && !d[1].Font.Bold);
    QVERIFY(d[2].Font.Italic && !d[3].Font.Italic);
    QVERIFY(d[3].Font.StrikeOut && !d[4].Font.StrikeOut);
    // "__" is one toggle, the "_" after "u" a second one.
    QVERIFY(d[4].Font.Underline && !d[5].Font.Underline);
    // The canvas font is back to its entry state.
    QCOMPARE(r.Canvas.Font, Entry());

    // A toggle flips what the font is: a bold typing font loses bold.
    TRecordingCanvas canvas;
    canvas.Font = Entry();
    canvas.Font.Bold = true;
    int x = 0, y = 0;
    DrawMarkupText(canvas, "**light", TRect { 0, 0, 500, 100 }, 100, x, y);
    QVERIFY(!canvas.Drawn[0].Font.Bold);
    QVERIFY(canvas.Font.Bold);
}

void TstMarkup::colourAndSize()
{
    TResult r;
    Draw(r, "/c:red:alarm/c:: /c: Blue :x/C:y", 1000, TRect { 0, 0, 1000, 100 });
    const QList<TDrawn> &d = r.Canvas.Drawn;
    QCOMPARE(r.Canvas.Words(), (QStringList { "alarm", "x", "C:y" }));
    QCOMPARE(d[0].Font.Color, 0x0000FF);
    QCOMPARE(d[1].Font.Color, 0xFF0000);

    TResult sizes;
    Draw(sizes, "/s:Large:big/=small /++up/- down/s::back/+-same", 1000, TRect { 0, 0, 1000, 100 });
    const QList<TDrawn> &s = sizes.Canvas.Drawn;
    QCOMPARE(sizes.Canvas.Words(), (QStringList { "big", "small", "up", "down", "back", "same" }));
    QCOMPARE(s[0].Font.Size, 24);
    QCOMPARE(s[1].Font.Size, 16);
    QCOMPARE(s[2].Font.Size, 20);
    QCOMPARE(s[3].Font.Size, 18);
    QCOMPARE(s[4].Font.Size, 16);
    QCOMPARE(s[5].Font.Size, 16);
    // Words of a line are top-aligned; the gap uses the size in force: 18 div 2.
    QCOMPARE(s[0].Clip.top(), 0);
    QCOMPARE(s[3].Clip.left(), s[2].Clip.left() + 2 * 10 + 9);
    QCOMPARE(sizes.Canvas.Font, Entry());

    // A size no font has still lays out its words, with no gap arithmetic running over.
    TResult absurd;
    Draw(absurd, "/s:$CccccCCc:ab cd", 1000, TRect { 0, 0, 1000, 100 });
    QCOMPARE(absurd.Canvas.Words(), (QStringList { "ab", "cd" }));
}

void TstMarkup::markupFailures_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("position");
    QTest::addRow("colour without colon") << "ok /c red"
                                          << "Invalid color markup in \"ok /c red\"." << 3;
    QTest::addRow("colour not closed") << "/c:red"
                                       << "Invalid color markup in \"/c:red\"." << 0;
    QTest::addRow("size not closed") << "/s:12"
                                     << "Invalid size markup in \"/s:12\"." << 0;
    QTest::addRow("size without colon") << "a/sx"
                                        << "Invalid size markup in \"a/sx\"." << 1;
    QTest::addRow("unknown colour") << "/c:dark:x"
                                    << "\"dark\" is not a valid color value." << 0;
    QTest::addRow("unknown size") << "x /s:Big:y"
                                  << "\"Big\" is not a valid size value." << 2;
}

void TstMarkup::markupFailures()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(int, position);
    TResult r;
    try {
        Draw(r, text, 1000);
        QFAIL("faulty markup was accepted");
    } catch (const EMarkupError &e) {
        QCOMPARE(e.Message(), message);
        QCOMPARE(int(e.Position()), position);
    }
    // Until typing reaches the markup, the text before it shows normally.
    if (position > 0) {
        TResult before;
        Draw(before, text, position - 1);
        QVERIFY(!before.Canvas.Drawn.isEmpty());
    }
}

void TstMarkup::lines()
{
    // 25 characters a line: "aaaaaaaaaa bbbbbbbbbb" fits (21), "cccc" wraps.
    TResult r;
    Draw(r, "aaaaaaaaaa bbbbbbbbbb cccc dd", 1000);
    QCOMPARE(r.Canvas.Words(), (QStringList { "aaaaaaaaaa", "bbbbbbbbbb", "cccc", "dd" }));
    QCOMPARE(r.Canvas.Drawn[2].Clip.topLeft(), QPoint(10, 40));
    QCOMPARE(r.Canvas.Drawn[3].Clip.left(), 10 + 32 + 8);
    QCOMPARE(r.PenY, 40);

    // A partly typed word that will not fit is drawn on the next line while it is typed.
    TResult typing;
    Draw(typing, "aaaaaaaaaa bbbbbbbbbb cccc", 23);
    QCOMPARE(typing.Canvas.Words().last(), "cc");
    QCOMPARE(typing.Canvas.Drawn.last().Clip.topLeft(), QPoint(10, 40));
    QCOMPARE(typing.PenX, 26);
    QVERIFY(!typing.Ended);

    // Five lines of 20 fit in 100; the word of a sixth is cut and the drawing ends.
    QString many;
    for (int i = 0; i < 6; ++i) {
        many += QString(24, QChar('a' + i)) + ' ';
    }
    TResult cut;
    Draw(cut, many, 10000);
    QCOMPARE(cut.Canvas.Drawn.size(), 5);
    QVERIFY(cut.Ended);
}

void TstMarkup::overWideWord()
{
    // 40 characters in a 25-character line: alone on its line, clipped at the right edge.
    TResult r;
    Draw(r, "ab " + QString(40, 'x') + " cd", 1000);
    QCOMPARE(r.Canvas.Words().size(), 3);
    const TDrawn &wide = r.Canvas.Drawn[1];
    QCOMPARE(wide.Clip.topLeft(), QPoint(10, 40));
    QCOMPARE(wide.Clip.right(), 209);
    QCOMPARE(r.Canvas.Drawn[2].Clip.topLeft(), QPoint(10, 60));
    QVERIFY(r.Ended);
}

void TstMarkup::realFontPixels()
{
    QImage image(300, 60, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    TPainterCanvas canvas(painter);
    canvas.Font = Entry();
    int x = 0, y = 0;
    QVERIFY(DrawMarkupText(canvas, "/c:red:Red &&x", TRect { 0, 0, 300, 60 }, 100, x, y));
    painter.end();
    bool red = false;
    for (int py = 0; py < 60 && !red; ++py) {
        for (int px = 0; px < 300 && !red; ++px) {
            red = QColor(image.pixel(px, py)) == QColor(Qt::red);
        }
    }
    QVERIFY(red);
    // The pen stops where the same metrics say the last word ends: "&&" is one "&".
    QFont font("DejaVu Sans");
    font.setPixelSize(21);
    const QFontMetrics fm(font);
    const int flags = Qt::TextSingleLine | Qt::TextShowMnemonic;
    const int expected = fm.boundingRect(QRect(0, 0, 10000, 100), flags, "Red").width() + 8
        + fm.boundingRect(QRect(0, 0, 10000, 100), flags, "&&x").width();
    QCOMPARE(x, expected);
    QVERIFY(qAbs(fm.boundingRect(QRect(0, 0, 1000, 100), flags, "&&").width()
                - fm.horizontalAdvance("&"))
        <= 1);
}

void TstMarkup::typingClock_data()
{
    QTest::addColumn<int>("msPerChar");
    QTest::addColumn<int>("elapsed");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("kept");
    QTest::addRow("exactly one interval types nothing") << 8 << 8 << 0 << 8;
    QTest::addRow("just over") << 8 << 9 << 1 << 1;
    QTest::addRow("many") << 8 << 100 << 12 << 4;
    QTest::addRow("past the end") << 8 << 10000 << 20 << 10000 - 1250 * 8;
    QTest::addRow("zero speed") << 0 << 5 << 5 << 0;
    QTest::addRow("negative speed") << -3 << 2 << 2 << 0;
}

void TstMarkup::typingClock()
{
    QFETCH(int, msPerChar);
    QFETCH(int, elapsed);
    QFETCH(int, shown);
    QFETCH(int, kept);
    TTextScroller scroller;
    scroller.SetText("twenty characters!!!");
    scroller.FMsPerChar = msPerChar;
    scroller.Update(elapsed);
    QCOMPARE(scroller.Shown(), shown);
    QCOMPARE(scroller.Elapsed(), kept);
    QVERIFY(scroller.FMsPerChar >= 1);
}

void TstMarkup::wordOrder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QStringList>("shown");
    // Words as drawn from left to right, each typed part; a line of 25 letters.
    QTest::addRow("left to right")
        << "one two three" << 100 << QStringList { "one", "two", "three" };
    QTest::addRow("Hebrew") << "אחד שתיים שלוש" << 100 << QStringList { "שלוש", "שתיים", "אחד" };
    QTest::addRow("Hebrew in English")
        << "say אחד שתיים now" << 100 << QStringList { "say", "שתיים", "אחד", "now" };
    QTest::addRow("English in Hebrew")
        << "אחד say now שתיים" << 100 << QStringList { "שתיים", "say", "now", "אחד" };
    QTest::addRow("number in Hebrew")
        << "אחד 42 שתיים" << 100 << QStringList { "שתיים", "42", "אחד" };
    QTest::addRow("each line on its own")
        << "אחד שתיים שלוש ארבע חמש שש" << 100
        << QStringList { "חמש", "ארבע", "שלוש", "שתיים", "אחד", "שש" };
    QTest::addRow("typing from the right") << "אחד שתיים" << 5 << QStringList { "שת", "אחד" };
    QTest::addRow("nothing typed yet") << "אחד שתיים" << -1 << QStringList {};
}

// The words of a line stand in the order of the bidirectional algorithm; each line is
// ordered alone, and the words typed so far keep the places they have when the line is full.
void TstMarkup::wordOrder()
{
    QFETCH(QString, text);
    QFETCH(int, maxChars);
    QFETCH(QStringList, shown);
    TResult whole;
    Draw(whole, text, 1000);
    TResult r;
    Draw(r, text, maxChars);
    QList<TDrawn> drawn = r.Canvas.Drawn;
    std::stable_sort(drawn.begin(), drawn.end(), [](const TDrawn &a, const TDrawn &b) {
        return a.At.y() != b.At.y() ? a.At.y() < b.At.y() : a.At.x() < b.At.x();
    });
    QStringList words;
    for (const TDrawn &d : drawn) {
        words.append(d.Text);
    }
    QCOMPARE(words, shown);
    // A word typed in part stands where the whole word stands, its letters at the right
    // end of a right-to-left word.
    for (const TDrawn &d : std::as_const(r.Canvas.Drawn)) {
        const auto same = std::find_if(
            whole.Canvas.Drawn.cbegin(), whole.Canvas.Drawn.cend(), [&](const TDrawn &w) {
                return w.Text.startsWith(d.Text) && w.Clip.top() == d.Clip.top()
                    && w.Clip.left() == d.Clip.left();
            });
        QVERIFY(same != whole.Canvas.Drawn.cend());
        QCOMPARE(d.At.x() + int(d.Text.size()) * 8, same->At.x() + int(same->Text.size()) * 8);
    }
}

QTEST_MAIN(TstMarkup)
#include "tst_markup.moc"

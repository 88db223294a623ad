// Text drawing: the markup renderer on a long text, a whole frame while typing, and the
// text window typing a page of Latin or of Hebrew letter by letter, at full HD.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>

#include "BgControl.h"
#include "QtBenchmarkMain.h"
#include "TextMarkup.h"
#include "TextboxControl.h"

namespace {

// Times text drawing in two ways, on the same 600 characters of marked-up text: DrawMarkupText
// alone, and a whole frame in which a text box types over a background picture. Both lay things
// out in 1024 by 768 coordinates and scale them with FullHd for a 1920 by 1080 image in memory.
QString LongText()
{
    QString text;
    const QStringList pieces = { QStringLiteral("The **lamp** must be lit at sunset and"),
        QStringLiteral("/c:yellow:trimmed/c:: every four hours; the ~~clockwork~~ turns"),
        QStringLiteral("the lens so ships see a /s:Large:flash/= every ten seconds,"),
        QStringLiteral("and __that__ is how they know it is us --and not-- Black Head.") };
    while (text.size() < 600) {
        // The length so far picks the piece, so they do not come in strict turn: at 39 characters
        // 39 / 40 is 0 and the first piece comes twice, then 78 gives the second and 142 the
        // fourth.
        text += pieces.at((text.size() / 40) % pieces.size()) + QLatin1Char(' ');
    }
    return text.left(600);
}

const TScaleFactors FullHd = MakeScaleFactors(1920 / 1024.0, 1080 / 768.0);

void BM_DrawMarkupText600(benchmark::State &state)
{
    QImage buffer(1920, 1080, QImage::Format_RGB32);
    QPainter painter(&buffer);
    // The text window keeps its cache of measured words from frame to frame.
    TTextCache cache;
    TPainterCanvas canvas(painter, &cache);
    const QString text = LongText();
    // The box of BM_FrameWhileTyping less its margins of 20: 10 + 20 = 30 on the left, 763 - 20 =
    // 743 at the bottom.
    const TRect area = ScaleRect(FullHd, TRect { 30, 605, 994, 743 });
    int penX = 0, penY = 0;
    for (auto _ : state) {
        // Set anew each time, so that every drawing starts from the same font whatever the last
        // one left in the canvas.
        canvas.Font
            = TFont { QStringLiteral("Lucida Sans Unicode"), ScaleLength(FullHd, 16), 0xFFFFFF };
        benchmark::DoNotOptimize(DrawMarkupText(canvas, text, area, 100000, penX, penY));
    }
}

BENCHMARK(BM_DrawMarkupText600)->Unit(benchmark::kMicrosecond);

// One letter typed and the text window drawn, over and over through a page of about 220
// letters; the Hebrew page is laid out in right-to-left order.
void BM_TypePage(benchmark::State &state)
{
    const bool hebrew = state.range(0) == 1;
    const QString words = hebrew
        ? QStringLiteral("שלום עולם הנה מגדלור על הסלע והשומר כותב ביומן ")
        : QStringLiteral("The keeper climbs the tower and trims the wick ");
    const QString page = words.repeated(5).left(220);
    QImage buffer(1920, 1080, QImage::Format_RGB32);
    buffer.fill(Qt::black);
    QPainter painter(&buffer);
    TTextBox box;
    box.SetScale(FullHd);
    box.SetBoxRect(TRect { 10, 585, 1014, 763 });
    box.SetMargins(TMargins { 20, 20, 20, 20 });
    box.FScroller.SetFont(
        TFont { hebrew ? QStringLiteral("Noto Sans Hebrew") : QStringLiteral("Lucida Sans Unicode"),
            16, 0xFFFFFF });
    box.FScroller.FMsPerChar = 8;
    box.SetText(page);
    box.Draw(painter);
    for (auto _ : state) {
        if (!box.IsTyping()) {
            box.SetText(page);
        }
        box.Update(9);
        box.Draw(painter);
    }
}

BENCHMARK(BM_TypePage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FrameWhileTyping(benchmark::State &state)
{
    QImage background(1024, 768, QImage::Format_RGB32);
    background.fill(QColor(40, 70, 110));
    const QString file = QStringLiteral("/tmp/qiv-bench-bg.png");
    background.save(file);
    TBgControl bg;
    bg.SetFit(true);
    bg.LoadPicture(file);
    bg.SetPosition(512, 384);
    bg.SetZoom(100);
    bg.SetScreenSize(QSize(1920, 1080));
    bg.SetScale(FullHd);
    TTextBox box;
    box.SetScale(FullHd);
    box.SetBoxRect(TRect { 10, 585, 1014, 763 });
    box.SetMargins(TMargins { 20, 20, 20, 20 });
    box.FBox.SetColor(0x808080);
    box.FScroller.SetFont(TFont { QStringLiteral("Lucida Sans Unicode"), 16, 0xFFFFFF });
    box.FScroller.FMsPerChar = 8;
    box.SetName(QStringLiteral("Anna"));
    const QString text = LongText();
    box.SetText(text);
    QImage buffer(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state) {
        // 16 ms a frame types two characters; start again when the text is out.
        if (!box.IsTyping()) {
            box.SetText(text);
        }
        box.Update(16);
        // Made and ended within one pass, as an image takes only one active painter at a time.
        QPainter canvas(&buffer);
        bg.Changed();
        bg.Draw(canvas);
        box.Draw(canvas);
    }
}

BENCHMARK(BM_FrameWhileTyping)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    // Fonts need a QGuiApplication, so it has to exist before the first benchmark draws text.
    return RunQtBenchmarks<QGuiApplication>(argc, argv);
}

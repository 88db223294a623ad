// Frame composition: a fitted JPEG background, the same with a tint while a zoom runs,
// and a frame update when nothing changed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>

#include "BgControl.h"
#include "QivParser_Form_Main.h"

namespace {

const QString &JpegBackground()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        QImage image(1024, 768, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 1024, 768);
        gradient.setColorAt(0, Qt::darkBlue);
        gradient.setColorAt(1, Qt::darkYellow);
        painter.fillRect(image.rect(), gradient);
        for (int i = 0; i < 40; ++i)
            painter.fillRect(
                QRect(i * 25, 300 + (i % 7) * 20, 20, 200), QColor(i * 6, 90, 200 - i * 4));
        painter.end();
        const QString file = dir.filePath("room.jpg");
        image.save(file, "JPG", 90);
        return file;
    }();
    return path;
}

QSize SizeOf(const benchmark::State &state)
{
    return QSize(int(state.range(0)), int(state.range(1)));
}

void Prepare(TBgControl &bg, QSize size)
{
    bg.SetFit(true);
    bg.LoadPicture(JpegBackground());
    bg.SetPosition(512, 384);
    bg.SetZoom(100);
    bg.SetScreenSize(size);
    bg.SetScale(MakeScaleFactors(size.width() / 1024.0, size.height() / 768.0));
}

void BM_ComposeFitted(benchmark::State &state)
{
    const QSize size = SizeOf(state);
    TBgControl bg;
    Prepare(bg, size);
    QImage buffer(size, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter canvas(&buffer);
        bg.Draw(canvas);
    }
}

BENCHMARK(BM_ComposeFitted)
    ->Args({ 1024, 768 })
    ->Args({ 1920, 1080 })
    ->Unit(benchmark::kMicrosecond);

void BM_ComposeTintWhileZooming(benchmark::State &state)
{
    const QSize size = SizeOf(state);
    TBgControl bg;
    Prepare(bg, size);
    bg.SetTintColor(0x000000);
    bg.SetTintAlpha(128);
    bg.ZoomTo(400, 100000000);
    QImage buffer(size, QImage::Format_RGB32);
    for (auto _ : state) {
        bg.Update(16);
        QPainter canvas(&buffer);
        bg.Draw(canvas);
    }
}

BENCHMARK(BM_ComposeTintWhileZooming)
    ->Args({ 1024, 768 })
    ->Args({ 1920, 1080 })
    ->Unit(benchmark::kMicrosecond);

void BM_UpdateFrameUnchanged(benchmark::State &state)
{
    TManualClock clock;
    TAppOptions options;
    options.SettingsPath = QStringLiteral("/nonexistent/qivparser.ini");
    TForm_Main form(options, &clock);
    form.FBgControl->LoadPicture(JpegBackground());
    form.show();
    QCoreApplication::processEvents();
    form.UpdateFrame();
    form.RepaintNow();
    if (!form.FFrameValid)
        state.SkipWithError("the first frame was not composed");
    for (auto _ : state) {
        clock.Advance(2);
        form.UpdateFrame();
    }
    if (!form.FFrameValid)
        state.SkipWithError("an unchanged frame was invalidated");
}

BENCHMARK(BM_UpdateFrameUnchanged)->Unit(benchmark::kNanosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Frame composition: a fitted JPEG background, the same with a tint while a zoom runs,
// and a frame update when nothing changed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include "BgControl.h"
#include "QivParser_Form_Main.h"
#include "QtBenchmarkMain.h"
#include "ViewportBox.h"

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
        for (int i = 0; i < 40; ++i) {
            painter.fillRect(
                QRect(i * 25, 300 + (i % 7) * 20, 20, 200), QColor(i * 6, 90, 200 - i * 4));
        }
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
    if (!form.FFrameValid) {
        state.SkipWithError("the first frame was not composed");
    }
    for (auto _ : state) {
        clock.Advance(2);
        form.UpdateFrame();
    }
    if (!form.FFrameValid) {
        state.SkipWithError("an unchanged frame was invalidated");
    }
}

BENCHMARK(BM_UpdateFrameUnchanged)->Unit(benchmark::kNanosecond);

// A whole frame at full HD: fitted background, a pose picture, 20 images and buttons, the
// text window with text and an open menu.
void BM_FullFrame(benchmark::State &state)
{
    static QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("images")));
    QImage strip(400, 50, QImage::Format_ARGB32);
    strip.fill(QColor(200, 80, 40, 220));
    strip.save(dir.filePath(QStringLiteral("images/button.png")));
    QImage pose(300, 500, QImage::Format_ARGB32);
    pose.fill(QColor(30, 160, 60, 255));
    pose.save(dir.filePath(QStringLiteral("images/pose.png")));
    QFile::copy(JpegBackground(), dir.filePath(QStringLiteral("images/room.jpg")));
    QString script = QStringLiteral("@bg room\n@char Anna\n@pose Anna, , pose.png\n");
    for (int i = 0; i < 20; ++i) {
        script += QStringLiteral("@%1 b%2, button.png, %3, %4%5\n")
                      .arg(i % 2 ? QStringLiteral("button") : QStringLiteral("img"))
                      .arg(i)
                      .arg(40 + (i % 5) * 190)
                      .arg(40 + (i / 5) * 120)
                      .arg(i % 2 ? QStringLiteral(", there") : QString());
    }
    script
        += QStringLiteral("Anna: The lamp must be lit at **sunset** and trimmed every four hours.\n"
                          "@item Light the lamp, there\n@item Wait for Tom, there\n"
                          "@item Go down to the harbour, there\n@menu\n#there\n");
    QFile file(dir.filePath(QStringLiteral("story.qiv")));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(script.toUtf8());
    }
    file.close();

    TManualClock clock;
    TAppOptions options;
    options.SettingsPath = QStringLiteral("/nonexistent/qivparser.ini");
    TForm_Main form(options, &clock);
    form.pbViewport->setFixedSize(1920, 1080);
    form.show();
    QCoreApplication::processEvents();
    form.OpenScript(file.fileName());
    for (int i = 0; i < 10 && form.FRunState != rsWaitMenu; ++i) {
        form.RunPass();
        if (form.FRunState == rsWaitClick) {
            form.ClickAdvance();
        }
    }
    clock.Advance(10000);
    form.UpdateFrame();
    if (form.FRunState != rsWaitMenu || form.FBackBuffer.size() != QSize(1920, 1080)) {
        state.SkipWithError(
            qPrintable(QStringLiteral("the scene was not set up: state %1, buffer %2x%3, %4")
                           .arg(form.FRunState)
                           .arg(form.FBackBuffer.width())
                           .arg(form.FBackBuffer.height())
                           .arg(form.ConsoleText().right(300))));
    }
    for (auto _ : state) {
        QPainter canvas(&form.FBackBuffer);
        form.RenderFrame(canvas);
    }
}

BENCHMARK(BM_FullFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    return RunQtBenchmarks<QApplication>(argc, argv);
}

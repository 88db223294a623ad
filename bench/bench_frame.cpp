// Frame composition: a fitted JPEG background, the same with a tint while a zoom runs,
// a frame update when nothing changed, a whole frame at full HD, and the frames that only
// part of the screen changes at full HD: typing, a cursor frame, a hovered button.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include "BgControl.h"
#include "QtBenchmarkMain.h"
#include "StoryPlayer.h"

namespace {

// The picture is drawn and saved on the first call alone; later calls return the stored path. The
// directory is static too, so the file stays in place for the benchmarks that run afterwards.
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
            // Bar i starts at x = i * 25 and is 20 wide, so the last, at 975, ends inside the 1024
            // pixels. Its colour parts stay within 0 to 255: red climbs to 234 and blue falls from
            // 200 to 44.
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

// Writes script as story.qiv into dir, with the JPEG background as images/room.jpg; returns
// the script's path.
QString WriteStory(const QTemporaryDir &dir, const QString &script)
{
    QDir().mkpath(dir.filePath(QStringLiteral("images")));
    // QFile::copy does not overwrite: when a benchmark calls this again with the same directory,
    // the copy already there stays. The script below, opened with WriteOnly, is truncated and
    // written anew.
    QFile::copy(JpegBackground(), dir.filePath(QStringLiteral("images/room.jpg")));
    QFile file(dir.filePath(QStringLiteral("story.qiv")));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(script.toUtf8());
    }
    // The file is closed, and its buffered bytes written out, as this function returns, so the
    // caller can open the script at once.
    return file.fileName();
}

// Reads the two numbers of an Args entry as width and height; a benchmark that uses it must be
// registered with both.
QSize SizeOf(const benchmark::State &state)
{
    return QSize(int(state.range(0)), int(state.range(1)));
}

// Sets up a 1024 x 768 picture, positioned at its half-way point 512, 384, for a screen of the
// given size. At 1920 x 1080 the scale factors are 1.875 across and 1.40625 down, so the two
// directions stretch differently.
void Prepare(TBgControl &bg, QSize size)
{
    bg.SetFit(true);
    bg.LoadPicture(JpegBackground());
    bg.SetPosition(512, 384);
    bg.SetZoom(100);
    bg.SetScreenSize(size);
    bg.SetScale(MakeScaleFactors(size.width() / 1024.0, size.height() / 768.0));
}

// Loading and setting up happen before the loop, so the time covers only opening a painter on the
// buffer and drawing into it.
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
    // The duration is huge beside the 16 that each Update adds: it would take 6,250,000 iterations
    // to use it up, so the zoom does not settle while frames are being timed.
    bg.ZoomTo(400, 100000000);
    QImage buffer(size, QImage::Format_RGB32);
    for (auto _ : state) {
        // Moves the zoom on before each drawing, so that the background is not drawn twice in the
        // same state.
        bg.Update(16);
        QPainter canvas(&buffer);
        bg.Draw(canvas);
    }
}

BENCHMARK(BM_ComposeTintWhileZooming)
    ->Args({ 1024, 768 })
    ->Args({ 1920, 1080 })
    ->Unit(benchmark::kMicrosecond);

// Times UpdateFrame alone on a story that rests at @waitclk. The render count taken before the
// loop must still hold after it, which proves that the cheap path was measured.
void BM_UpdateFrameUnchanged(benchmark::State &state)
{
    static QTemporaryDir dir;
    const QString story = WriteStory(dir, QStringLiteral("@bg room\n@waitclk\n"));
    TManualClock clock;
    // The player keeps using the clock through this pointer, so the clock is declared first and
    // destroyed last.
    TStoryPlayer player(&clock);
    player.Start();
    player.Composer().SetScreenSize(QSize(1024, 768));
    player.Runtime().OpenScript(story);
    player.RunPass();
    clock.Advance(100);
    player.Composer().UpdateFrame();
    player.Composer().Frame();
    const int composed = player.Composer().RenderCount();
    for (auto _ : state) {
        clock.Advance(2);
        player.Composer().UpdateFrame();
    }
    // Asking for the frame once more lets a composition put off until now show in the count. A
    // count of 0 fails as well, since it would match trivially if nothing had ever been drawn.
    player.Composer().Frame();
    if (composed == 0 || player.Composer().RenderCount() != composed) {
        state.SkipWithError("an unchanged frame was composed again");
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
    QString script = QStringLiteral("@bg room\n@char Anna\n@pose Anna, , pose.png\n");
    // Fills five columns and four rows, even numbers as images and odd ones as buttons with a
    // target label. For i = 7 the line is "@button b7, button.png, 420, 160, there".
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
    const QString story = WriteStory(dir, script);

    TManualClock clock;
    TStoryPlayer player(&clock);
    QStringList log;
    QObject::connect(
        &player, &TStoryPlayer::LogLine, [&](const QString &line) { log.append(line); });
    player.Start();
    player.Composer().SetScreenSize(QSize(1920, 1080));
    player.Runtime().OpenScript(story);
    // Clicks past the spoken line until the menu is open. The limit of ten passes keeps a script
    // that never gets there from hanging the benchmark; the check below reports it instead.
    for (int i = 0; i < 10 && player.Runtime().RunState() != rsWaitMenu; ++i) {
        player.RunPass();
        if (player.Runtime().RunState() == rsWaitClick) {
            player.Runtime().ClickAdvance();
        }
    }
    clock.Advance(10000);
    player.Composer().UpdateFrame();
    // QImage shares its pixels until one side writes, so painting into this copy leaves the
    // composer's own frame alone.
    QImage buffer = player.Composer().Frame();
    if (player.Runtime().RunState() != rsWaitMenu || buffer.size() != QSize(1920, 1080)) {
        // After SkipWithError the timing loop below does not run, so a scene that was set up
        // wrongly yields an error and no figure.
        state.SkipWithError(
            qPrintable(QStringLiteral("the scene was not set up: state %1, buffer %2x%3, %4")
                           .arg(player.Runtime().RunState())
                           .arg(buffer.width())
                           .arg(buffer.height())
                           .arg(log.join('\n').right(300))));
    }
    for (auto _ : state) {
        QPainter canvas(&buffer);
        // Draws directly, without going through UpdateFrame, so the scene is painted on each
        // iteration even though the clock stands still.
        player.Composer().RenderFrame(canvas);
    }
}

BENCHMARK(BM_FullFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// One frame of typing at full HD over a fitted background: the letters typed in 16 ms are
// composed into the back buffer, and only where they changed it.
void BM_TypingFrame(benchmark::State &state)
{
    static QTemporaryDir dir;
    QString script = QStringLiteral("@bg room\n#top\n:-\n");
    for (int i = 0; i < 40; ++i) {
        script += QStringLiteral(
            "The keeper climbs the tower at dusk and trims the wick by lamplight, then winds "
            "the clockwork forty turns and watches the **beam** sweep the water.\n");
    }
    // The jump back to the label makes the text endless, so the loop can run for as many
    // iterations as the library asks for.
    script += QStringLiteral("-:\n@goto top\n");
    const QString story = WriteStory(dir, script);

    TManualClock clock;
    TStoryPlayer player(&clock);
    player.Start();
    player.Composer().SetScreenSize(QSize(1920, 1080));
    player.Runtime().OpenScript(story);
    player.RunPass();
    player.Composer().Frame();
    const int whole = player.Composer().RenderCount();
    int pages = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        if (!player.Runtime().Scene().TextBox().IsTyping()) {
            // The next page is a new text: its first frame is a whole one, not timed.
            state.PauseTiming();
            // Leaves the finished text and runs the script round to the block again. Composing its
            // first frame here, while the timer is paused, keeps that cost out of the next timed
            // frame.
            player.Runtime().ClickAdvance();
            player.RunPass();
            clock.Advance(TStoryPlayer::FrameIntervalMs);
            player.Composer().UpdateFrame();
            player.Composer().Frame();
            ++pages;
            state.ResumeTiming();
        }
        clock.Advance(TStoryPlayer::FrameIntervalMs);
        player.Composer().UpdateFrame();
        benchmark::DoNotOptimize(player.Composer().Frame().constBits());
        ++frames;
    }
    state.counters["pages"] = pages;
    // A loose lower bound: 1000 timed frames need at least 500 compositions. Runs of 100 frames or
    // fewer are not judged, and the untimed page frames count towards the total too.
    if (frames > 100 && player.Composer().RenderCount() - whole < frames / 2) {
        state.SkipWithError("typing composed too few frames");
    }
}

BENCHMARK(BM_TypingFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A player on a story with one more picture in its images folder, at full HD, run until
// its text is typed out and shown.
struct TTypedOutStory
{
    TTypedOutStory(const QTemporaryDir &dir, const QString &script, const QString &pictureName,
        const QImage &picture)
    {
        // WriteStory comes first because it creates the images folder that the picture is saved
        // into; both must be on disk before the script is opened.
        const QString story = WriteStory(dir, script);
        picture.save(dir.filePath(QStringLiteral("images/") + pictureName));
        Player.Start();
        Player.Composer().SetScreenSize(QSize(1920, 1080));
        Player.Runtime().OpenScript(story);
        Player.RunPass();
        // The first pass brings up the text, the long step of the clock lets it finish, and the
        // second pass acts on that. Taking the frame then leaves nothing pending, so the first
        // timed change starts from a settled screen.
        Clock.Advance(10000);
        Player.RunPass();
        Player.Composer().Frame();
    }

    // Must stay above Player: members are initialised in the order of declaration, and Player
    // takes this clock's address.
    TManualClock Clock;
    TStoryPlayer Player { &Clock };
};

// Times the frames that change() brings about, one per iteration; the benchmark fails
// when a change composed nothing or the whole screen.
template <typename Change>
void TimePartialFrames(benchmark::State &state, TStoryPlayer &player, Change change)
{
    // Owns the connection below. When it is destroyed on return the connection goes too, so the
    // lambda cannot be called later with references to locals that are gone, although the player
    // lives on.
    QObject listener;
    bool whole = false;
    int64_t largest = 0;
    QObject::connect(&player, &TStoryPlayer::FrameChanged, &listener, [&](bool, const QRect &area) {
        // An empty area stands for the whole screen. It adds nothing to the pixel figure, so it is
        // remembered separately and fails the run at the end.
        whole = whole || area.isEmpty();
        largest = std::max<int64_t>(largest, int64_t(area.width()) * area.height());
    });
    const int before = player.Composer().RenderCount();
    int64_t frames = 0;
    for (auto _ : state) {
        change(frames);
        player.Composer().UpdateFrame();
        benchmark::DoNotOptimize(player.Composer().Frame().constBits());
        ++frames;
    }
    state.counters["pixels"] = double(largest);
    // The counts must be equal, so change() has to cause exactly one composition per call: a call
    // without effect fails the run, and so does one that composes twice.
    if (whole || player.Composer().RenderCount() - before != frames) {
        state.SkipWithError("a change was composed whole, or not at all");
    }
}

// The animated cursor after a typed-out text, one frame of its strip at a time.
void BM_CursorFrame(benchmark::State &state)
{
    static QTemporaryDir dir;
    QImage strip(8 * 24, 24, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so it is cleared before the squares are drawn.
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    for (int i = 0; i < 8; ++i) {
        // Cell i gets a square of side 2 * i + 1 around its centre: for i = 3, side 7 from x = 81,
        // y = 9. Neighbouring cells thus differ, also when the strip wraps from the last to the
        // first.
        painter.fillRect(QRect(i * 24 + 12 - i, 12 - i, 2 * i + 1, 2 * i + 1), Qt::white);
    }
    painter.end();
    TTypedOutStory story(dir,
        QStringLiteral("@bg room\n@cursor cursor.png, 24, 24, 80\n:-\nThe lamp is lit.\n-:\n"
                       "@waitclk\n"),
        QStringLiteral("cursor.png"), strip);
    // The step equals the 80 given to @cursor in the script, so each iteration moves on by one
    // cell; a shorter step would leave some iterations with nothing to compose.
    TimePartialFrames(state, story.Player, [&](int64_t) { story.Clock.Advance(80); });
}

BENCHMARK(BM_CursorFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The pointer moving onto a button and off it again: the button's hover frame and back.
void BM_HoverFrame(benchmark::State &state)
{
    static QTemporaryDir dir;
    QImage strip(3 * 200, 60, QImage::Format_ARGB32);
    strip.fill(QColor(40, 80, 160, 230));
    QPainter painter(&strip);
    // Recolours only the last third of the strip, x from 400 to 599; the other two keep the blue
    // fill.
    painter.fillRect(QRect(400, 0, 200, 60), QColor(240, 200, 60, 230));
    painter.end();
    TTypedOutStory story(dir,
        QStringLiteral("@bg room\n@button go, go.png, 700, 300, there\n:-\nChoose.\n-:\n"
                       "@waitclk\n#there\n"),
        QStringLiteral("go.png"), strip);
    TimePartialFrames(state, story.Player, [&](int64_t frame) {
        // Even frames go to the button and odd ones away from it. Starting with the button
        // matters: a first move to empty screen would change nothing and break the count of one
        // composition per frame.
        story.Player.MouseMove(frame % 2 ? QPoint(100, 100) : QPoint(800, 330));
        story.Clock.Advance(TStoryPlayer::FrameIntervalMs);
    });
}

BENCHMARK(BM_HoverFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

// The scenes draw text, and Qt's fonts need a QGuiApplication; no widgets are used here, so a full
// QApplication is not required.
int main(int argc, char **argv)
{
    return RunQtBenchmarks<QGuiApplication>(argc, argv);
}

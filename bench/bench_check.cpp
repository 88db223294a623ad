// Checking a script without playing it (qivparser --check): a story of a million lines with
// its includes and resource folders, read from disk and checked whole, and the worst case of
// a million lines that are each a problem.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "DoublingIncludes.h"
#include "ScriptCheck.h"

namespace {

constexpr int StoryLines = 1'000'000;

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
    }
}

// A WAV of 100 silent 16-bit samples at 8 kHz: a sound the check's header reading accepts,
// whatever the file's extension says.
QByteArray TinyWav()
{
    const auto le = [](quint32 v, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i) {
            out += char((v >> (8 * i)) & 0xFF);
        }
        return out;
    };
    const quint32 data = 200;
    return "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4)
        + le(16000, 4) + le(2, 2) + le(16, 2) + "data" + le(data, 4) + QByteArray(data, '\0');
}

// Sections of ten lines: a label, jumps, pictures, music and sounds of which half exist,
// speech and narration with markup, a condition and a comment; every 10,000th line includes
// a small chapter file.
class TStory
{
public:
    TStory()
    {
        QDir().mkpath(FDir.filePath(QStringLiteral("images")));
        QImage pixel(1, 1, QImage::Format_RGB32);
        pixel.fill(Qt::gray);
        for (int i = 0; i < 500; ++i) {
            pixel.save(FDir.filePath(QStringLiteral("images/room_%1.jpg").arg(i)), "JPG");
        }
        const QByteArray sound = TinyWav();
        for (int i = 0; i < 100; ++i) {
            WriteFile(FDir.filePath(QStringLiteral("music/theme_%1.ogg").arg(i)), sound);
            WriteFile(FDir.filePath(QStringLiteral("sound/click_%1.wav").arg(i)), sound);
        }
        WriteFile(FDir.filePath(QStringLiteral("chapter.qiv")),
            "#chapter_start\n@set chapter, 1\nAnna: In the chapter.\n@return\n");
        QByteArray text;
        for (int i = 0; i < StoryLines; ++i) {
            const int n = i / 10;
            switch (i % 10) {
            case 0:
                text += QStringLiteral("#label_%1\n").arg(n).toUtf8();
                break;
            case 1:
                text += QStringLiteral("@if gold > %1, goto label_%2\n")
                            .arg(n % 7)
                            .arg((n * 7) % 100'000)
                            .toUtf8();
                break;
            case 2:
                text += QStringLiteral("@bg room_%1\n").arg(n % 1000).toUtf8();
                break;
            case 3:
                text += QStringLiteral("@bgmusic theme_%1, fade, 120\n").arg(n % 200).toUtf8();
                break;
            case 4:
                text += QStringLiteral("@sound click_%1, , 200, nowait\n").arg(n % 200).toUtf8();
                break;
            case 5:
                text += "Anna(happy): Hello **there**, /c:red:friend/c::!\n";
                break;
            case 6:
                text += n % 1000 == 0 ? "@include chapter.qiv\n" : "@bgtint black, 100, 500\n";
                break;
            case 7:
                text += ":-\n";
                break;
            case 8:
                text += "Waves on the ~~rocks~~ and /s:Large:gulls/= above.\n";
                break;
            default:
                text += "-:\n";
                break;
            }
        }
        FPath = FDir.filePath(QStringLiteral("story.qiv"));
        WriteFile(FPath, text);
        WriteFile(FDir.filePath(QStringLiteral("problems.qiv")),
            QByteArray("@goto nowhere\n").repeated(StoryLines));
    }

    QString Path(const char *name) const { return FDir.filePath(QLatin1String(name)); }

private:
    QTemporaryDir FDir;
    QString FPath;
};

const TStory &Story()
{
    static const TStory story;
    return story;
}

// name: the story, or the million lines that are each a problem.
void BM_Check(benchmark::State &state, const char *name)
{
    const QString path = Story().Path(name);
    qsizetype problems = 0;
    for (auto _ : state) {
        problems = CheckScript(path).size();
        benchmark::DoNotOptimize(problems);
    }
    state.counters["problems"] = static_cast<double>(problems);
    state.SetItemsProcessed(state.iterations() * StoryLines);
}

BENCHMARK_CAPTURE(BM_Check, story, "story.qiv")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Check, millionProblems, "problems.qiv")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Checking a tree of files that include each other twice over, 28 and 33 levels deep.
void BM_CheckDoublingIncludes(benchmark::State &state)
{
    const TDoublingIncludes tree(static_cast<int>(state.range(0)));
    qsizetype problems = 0;
    for (auto _ : state) {
        problems = CheckScript(tree.Script()).size();
        benchmark::DoNotOptimize(problems);
    }
    state.counters["problems"] = static_cast<double>(problems);
}

BENCHMARK(BM_CheckDoublingIncludes)->Arg(28)->Arg(33)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// Dependency scan speed: every report type over a story of a million lines with its resource
// folders, the files read by the script check's walk, and the worst cases: a million labels
// that all differ, and a million pictures that all differ and are all missing.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FilenameUtils.h"
#include "QivEngine.h"
#include "ScriptCheck.h"
#include "ScriptScans.h"

namespace {

// Lines in each generated story and the items counted per iteration, so the reported items per
// second are story lines per second.
constexpr int StoryLines = 1'000'000;

// Ten kinds of line in turn: 100,000 labels (10,000 of them defined twice), jumps of which
// some lead nowhere, and commands naming 1,000 pictures, 200 pieces of music, 300 sounds and
// 50 fonts, of which half the files exist, written in another case than the script's.
QStringList TypicalStory()
{
    QStringList lines;
    lines.reserve(StoryLines);
    for (int i = 0; i < StoryLines; ++i) {
        const int n = i / 10;
        switch (i % 10) {
        case 0:
            lines << QStringLiteral("#label_%1").arg(n % 90'000);
            break;
        case 1:
            // 7 and 120,000 share no factor, so the 100,000 jumps all name different targets;
            // those numbered 90,000 and up have no label. The product stays below 700,000, well
            // within int.
            lines << QStringLiteral("@goto LABEL_%1").arg((n * 7) % 120'000);
            break;
        case 2:
            // n from 90,000 to 94,999 names a label that is never defined, which makes 5,000 dead
            // conditional jumps.
            lines << QStringLiteral("@gotoif flag, 3, label_%1").arg(n % 95'000);
            break;
        case 3:
            lines << QStringLiteral("@bg room_%1, 500").arg(n % 1000);
            break;
        case 4:
            lines << QStringLiteral("@bgmusic theme_%1").arg(n % 200);
            break;
        case 5:
            lines << QStringLiteral("@sound click_%1").arg(n % 300);
            break;
        case 6:
            lines << QStringLiteral("@font face_%1").arg(n % 50);
            break;
        case 7:
            lines << QStringLiteral("Anna(happy): Hello there, line %1").arg(i);
            break;
        case 8:
            lines << QStringLiteral("@set counter, %1").arg(i);
            break;
        default:
            lines << QStringLiteral("// a comment");
            break;
        }
    }
    return lines;
}

class TStoryFolder
{
public:
    TStoryFolder()
    {
        // The files are numbered from 0, so room_0 to room_499 have a picture and room_500 to
        // room_999 have none; music and sounds are split in the same way at 100 and 150.
        MakeFiles(QStringLiteral("images/ROOM_%1.jpg"), 500);
        MakeFiles(QStringLiteral("music/Theme_%1.ogg"), 100);
        MakeFiles(QStringLiteral("sound/click_%1.wav"), 150);
        FFolders = { FDir.filePath(QStringLiteral("images/")),
            FDir.filePath(QStringLiteral("music/")), FDir.filePath(QStringLiteral("sound/")) };
    }

    const TResourceFolders &Folders() const { return FFolders; }

    QString Script() const { return FDir.filePath(QStringLiteral("story.qiv")); }

private:
    void MakeFiles(const QString &pattern, int count)
    {
        for (int i = 0; i < count; ++i) {
            const QString path = FDir.filePath(pattern.arg(i));
            // QFile does not create missing folders, so the folder must exist before the open; for
            // the later files of a folder this call changes nothing.
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                file.write("x");
            }
        }
    }

    // Deletes the folder and its files when destroyed, so the paths in FFolders and from Script()
    // hold only as long as this object.
    QTemporaryDir FDir;
    TResourceFolders FFolders;
};

const QStringList &Story()
{
    static const QStringList lines = TypicalStory();
    return lines;
}

const TStoryFolder &Folder()
{
    static const TStoryFolder folder;
    return folder;
}

// A story written into the folder and loaded, whose commands the reports read.
class TLoadedStory
{
public:
    // Every instance writes to the same path, so a later story replaces the earlier one's script
    // on disk.
    explicit TLoadedStory(const QStringList &lines)
    {
        const QString path = Folder().Script();
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(lines.join(QLatin1Char('\n')).toUtf8());
        }
        // Closing flushes what QFile still buffers; without it the parser could read a script with
        // its end cut off.
        file.close();
        FDoc.LoadScript(path);
    }

    // The reference is valid only while this object lives.
    const TQivParser &Document() const { return FDoc; }

private:
    TQivParser FDoc;
};

const TQivParser &StoryDocument()
{
    // Loading calls Folder() during construction, so the folder is finished first and, as a
    // static, destroyed after this story.
    static const TLoadedStory story(Story());
    return story.Document();
}

QStringList StoryJumpTargets()
{
    return JumpTargets(StoryDocument());
}

QList<TNamedFile> StoryFiles()
{
    return NamedFiles(StoryDocument());
}

// Fits stories without jumps, and spares loading a document just to find none.
QStringList NoJumpTargets()
{
    return {};
}

QList<TNamedFile> NoFiles()
{
    return {};
}

void BM_Report(benchmark::State &state)
{
    // One index picks both the label and the report, so the registered range must stay within
    // DepReportNames.
    const int index = static_cast<int>(state.range(0));
    state.SetLabel(DepReportNames.at(index).toStdString());
    qsizetype entries = 0;
    for (auto _ : state) {
        // Inside the loop, so that no iteration gains from folder contents an earlier one looked
        // up.
        ClearFolderCache();
        const QStringList report
            = DependencyReport(index, Story(), Folder().Folders(), &StoryJumpTargets, &StoryFiles);
        entries = report.size();
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.SetItemsProcessed(state.iterations() * StoryLines);
}

BENCHMARK(BM_Report)->DenseRange(0, 11)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MillionLabels(benchmark::State &state)
{
    const int index = static_cast<int>(state.range(0));
    state.SetLabel(DepReportNames.at(index).toStdString());
    QStringList lines;
    lines.reserve(StoryLines);
    for (int i = 0; i < StoryLines; ++i) {
        // No name repeats, where the typical story has 90,000 different labels among its 100,000.
        lines << QStringLiteral("#Label_%1").arg(i);
    }
    qsizetype entries = 0;
    for (auto _ : state) {
        entries
            = DependencyReport(index, lines, Folder().Folders(), &NoJumpTargets, &NoFiles).size();
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.SetItemsProcessed(state.iterations() * StoryLines);
}

BENCHMARK(BM_MillionLabels)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MillionMissingPictures(benchmark::State &state)
{
    QStringList lines;
    lines.reserve(StoryLines);
    for (int i = 0; i < StoryLines; ++i) {
        lines << QStringLiteral("@bg picture_%1").arg(i);
    }
    // Loaded before the timed loop, so writing and parsing the script are not measured.
    const TLoadedStory story(lines);
    // Holds story by reference, so story must outlive the calls below; collecting the names is
    // left to the report and falls within its time.
    const auto files = [&story] { return NamedFiles(story.Document()); };
    qsizetype entries = 0;
    for (auto _ : state) {
        ClearFolderCache();
        entries = DependencyReport(5, lines, Folder().Folders(), &NoJumpTargets, files).size();
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.SetItemsProcessed(state.iterations() * StoryLines);
}

BENCHMARK(BM_MillionMissingPictures)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// Supplies a plain main that creates no Qt application object, so the code measured here must do
// without one.
BENCHMARK_MAIN();

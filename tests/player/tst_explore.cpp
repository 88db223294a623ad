// The explorer: each kind of finding behind a particular choice, with its line and its path;
// endings, path counts and globals across playthroughs; the same report for any number of
// jobs; the limits and the random playthroughs past them; what a state costs.
#include <malloc.h>
#include <sched.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "ExploreOutput.h"
#include "ExploreStories.h"
#include "FilenameUtils.h"
#include "GlobalsStore.h"
#include "QivEngine.h"
#include "QivErrors.h"
#include "QivVariables.h"
#include "StoryExplorer.h"
#include "TestHelpers.h"
#include "WorkerPool.h"
#include "bench/ProcessStatus.h"

namespace {

// "LINE kind path" for each finding, lines from 1, sorted.
QStringList Findings(const TQivParser &doc, const TExploreReport &report)
{
    // Origin() turns a document line into its place in the source file, counted from 0, hence the
    // + 1.
    QStringList list;
    for (const TExploreFinding &f : report.Findings) {
        list.append(QStringLiteral("%1 %2 %3")
                        .arg(doc.Origin(f.Line).Line + 1)
                        .arg(FindingKindName(f.Kind), FormatChoicePath(f.Path)));
    }
    // Sorted as text, not by number: "11 error 1" comes before "5 dead-end 1". Expected lists have
    // to be written in that order.
    list.sort();
    return list;
}

// Everything a report says but the time it took.
QString Whole(const TQivParser &doc, TExploreReport report)
{
    // The report is a copy, so clearing the time leaves the caller's report alone. Without this,
    // two equal explorations would differ by their speed.
    report.Seconds = 0;
    QString text = ExploreSummary(doc, report, false);
    // The run count of every line is added, so two reports match only if each line ran equally
    // often in both.
    for (const uint32_t runs : report.LinesRun) {
        text += QString::number(runs) + QLatin1Char(' ');
    }
    return text;
}

// Twenty questions in a row whose answers add to a score.
QByteArray ScoreStory(int questions)
{
    // Yes jumps to y, adds 1 to score and goes to q; No lands on n and falls through to q. Both
    // routes meet there, so playthroughs with the same score become the same state.
    QByteArray story;
    for (int i = 0; i < questions; ++i) {
        story += QStringLiteral("Question %1.\n@item Yes, y%1\n@item No, n%1\n@menu\n#y%1\n"
                                "@inc score\n@goto q%1\n#n%1\n#q%1\n")
                     .arg(i)
                     .toUtf8();
    }
    // Setting gTop takes at least 8 Yes answers, so a story with fewer questions never does it.
    return story + "@if score > 7, set gTop, 1\nThe end.\n@exit\n";
}

// Gives the memory freed so far back to the system, so that what follows grows the resident
// size rather than reusing it, and sets the peak resident size back to the present one, so
// that VmHWM then tells the peak of what follows; false where the kernel does not allow it.
bool ResetPeakMemory()
{
    malloc_trim(0);
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1 && refs.flush();
}

} // namespace

class TstExplore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void findings_data();
    void findings();
    void choiceOfButtons();
    void endingsCountPathsAndGlobals();
    void savedGlobalsAreReadNeverWritten();
    void sameReportForAnyJobs();
    void limitsThenRandomPlaythroughs();
    void exampleStoryExploresClean();
    void growingStoryStopsAtEachLimit_data();
    void growingStoryStopsAtEachLimit();
    void statesCostLittle_data();
    void statesCostLittle();
    void longScriptHeldOnceForAnyJobs();
    void oneScriptForAnyJobs_data();
    void oneScriptForAnyJobs();
    void choicePaths_data();
    void choicePaths();
    void jobsDefaultToTheCoresGiven_data();
    void jobsDefaultToTheCoresGiven();

private:
    QString Write(const QString &name, const QByteArray &bytes);
    TExploreReport Explore(TStoryExplorer &explorer);

    QTemporaryDir FDir;
};

// Runs once, before any test. Pointing XDG_DATA_HOME into the temporary folder keeps globals saved
// by the tests out of the user's own data on systems that follow it, so it has to be set before a
// store looks up its folder.
void TstExplore::initTestCase()
{
    QVERIFY(FDir.isValid());
    qputenv("XDG_DATA_HOME", FDir.filePath(QStringLiteral("data")).toUtf8());
}

// Ends the whole program on failure, because QVERIFY returns without a value and cannot be used in
// a function that returns one.
QString TstExplore::Write(const QString &name, const QByteArray &bytes)
{
    const QString path = FDir.filePath(name);
    if (!WriteFileAt(path, bytes)) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

// The script is loaded here, not by the constructor call, so a test reads Document() for its
// checks after this. The explorer is passed in by reference for that reason.
TExploreReport TstExplore::Explore(TStoryExplorer &explorer)
{
    explorer.Load();
    return explorer.Explore();
}

void TstExplore::findings_data()
{
    QTest::addColumn<QByteArray>("story");
    QTest::addColumn<int>("runs");
    QTest::addColumn<QStringList>("expected");

    QTest::addRow("a failure and a missing file only on path 2,3")
        << QByteArray("@item Left, left\n@item Right, right\n@menu\n#left\nLeft.\n@exit\n"
                      "#right\n@item Up, up\n@item Down, down\n@item Deep, deep\n@menu\n"
                      "#up\n@exit\n#down\n@exit\n#deep\n@bg nosuchpicture\n@goto nowhere\n"
                      "@exit\n#orphan\nNobody comes here.\n")
        << 1 << QStringList { "17 missing-file 2,3", "18 error 2,3", "20 unreached none" };
    QTest::addRow("a menu without items and a choose without buttons")
        << QByteArray(
               "@item Empty, empty\n@item Fine, fine\n@menu\n#empty\n@menu\n#fine\n@choose\n")
        << 1 << QStringList { "5 dead-end 1", "7 dead-end 2" };
    // n grows on every round, so the variables never repeat and the loop must be recognised
    // without that.
    QTest::addRow("a loop without a wait behind the first item") << QByteArray(
        "@item Stay, stay\n@item Leave, leave\n@menu\n#stay\n@inc n\n@goto stay\n"
        "#leave\nBye.\n") << 1 << QStringList { "4 endless-loop 1" };
    // The wait ends by itself and no choice was made on the way, so the path is none.
    QTest::addRow("a timed loop nothing leaves")
        << QByteArray("Start.\n#idle\n@wait 500\n@goto idle\n") << 1
        << QStringList { "2 endless-loop none" };
    QTest::addRow("a page that comes back for ever")
        << QByteArray("@item On, on\n@menu\n#on\n:-\nAgain and again\n-:\n@goto on\n") << 1
        << QStringList { "5 endless-loop 1" };
    QTest::addRow("a menu item whose label is missing")
        << QByteArray("@item Good, good\n@item Bad, nosuch\n@menu\n#good\n@exit\n") << 1
        << QStringList { "3 error 2" };
    QTest::addRow("a pose defined on the other route")
        << QByteArray("@item A, a\n@item B, b\n@menu\n#a\n@char Mira\n@pose Mira, calm, "
                      "mira.png\n@goto talk\n#b\n@char Mira\n#talk\nMira(calm): Hello.\n")
        << 1 << QStringList { "11 error 1", "11 missing-pose 2" };
    // The second playthrough meets what the first one's ending left.
    QTest::addRow("an ending that needs an earlier ending's global, one playthrough") << QByteArray(
        "@if gEnd > 0, goto second\nFirst time.\n@set gEnd, 1\n@exit\n#second\n"
        "@goto missing_in_second\n") << 1 << QStringList { "5 unreached none" };
    QTest::addRow("an ending that needs an earlier ending's global, two playthroughs")
        << QByteArray("@if gEnd > 0, goto second\nFirst time.\n@set gEnd, 1\n@exit\n#second\n"
                      "@goto missing_in_second\n")
        << 2 << QStringList { "6 error none / none" };
}

void TstExplore::findings()
{
    QFETCH(QByteArray, story);
    QFETCH(int, runs);
    QFETCH(QStringList, expected);
    TExploreOptions options;
    // The row's name becomes the file name, so rows don't overwrite each other's story and names
    // must be valid in a path.
    options.Script = Write(QStringLiteral("findings/%1.qiv").arg(QTest::currentDataTag()), story);
    options.Runs = runs;
    options.MaxLines = 20'000;
    TStoryExplorer explorer(options);
    const TExploreReport report = Explore(explorer);
    QCOMPARE(Findings(explorer.Document(), report), expected);
    // Unreached lines alone count as findings only when HasFindings is passed true. As every row
    // expects at least one finding, the check with true holds for all of them.
    const bool failing = std::any_of(expected.cbegin(), expected.cend(),
        [](const QString &f) { return !f.contains(QLatin1String("unreached")); });
    QCOMPARE(HasFindings(report, false), failing);
    QVERIFY(HasFindings(report, true));
}

void TstExplore::choiceOfButtons()
{
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(QDir().mkpath(FDir.filePath(QStringLiteral("buttons/images"))));
    // The picture has to exist, or the buttons would add findings about a missing file to the one
    // expected.
    QVERIFY(picture.save(FDir.filePath(QStringLiteral("buttons/images/go.png"))));
    TExploreOptions options;
    options.Script = Write(QStringLiteral("buttons/story.qiv"),
        "@button left, go.png, 10, 10, left\n@button shown, go.png, 40, 10, \"\"\n"
        "@button right, go.png, 70, 10, nowhere\n@choose\n#left\n@drop\n@exit\n");
    TStoryExplorer explorer(options);
    const TExploreReport report = Explore(explorer);
    // The button without a label is no choice; the second choice is the third button, whose
    // missing label leaves the story going on after the choose.
    QCOMPARE(Findings(explorer.Document(), report), QStringList { "4 error 2" });
    // Choice 1 jumps to left, while choice 2 fails and runs on into the same label. Both reach the
    // one @exit, which makes a single ending with two paths.
    QCOMPARE(report.Endings.size(), 1);
    QCOMPARE(report.Endings.first().Paths, 2u);
}

void TstExplore::endingsCountPathsAndGlobals()
{
    TExploreOptions options;
    options.Script = Write(QStringLiteral("score/story.qiv"), ScoreStory(10));
    TStoryExplorer explorer(options);
    const TExploreReport report = Explore(explorer);
    QVERIFY(report.Findings.isEmpty());
    // Ten questions with two answers give 2^10 = 1024 paths, but far fewer states: question k,
    // counted from 0, can be met with k + 1 scores, and 1 + 2 + ... + 10 = 55.
    QCOMPARE(report.Paths, 1024u);
    // A state per score after each question, and the start.
    QCOMPARE(report.States, 1 + 55);
    QCOMPARE(report.Endings.size(), 1);
    const TExploreEnding &ending = report.Endings.first();
    QVERIFY(ending.Exit);
    QCOMPARE(ending.Paths, 1024u);
    QCOMPARE(ending.Path.size(), 10);
    // One ending holds both outcomes: scores 8 to 10 leave gTop at 1, and scores 0 to 7 leave no
    // global.
    QCOMPARE(ending.Globals.size(), 2);
    QVERIFY(ending.Globals.contains(QList<TQivVariable> { { "gTop", 1 } }));
    QVERIFY(ending.Globals.contains(QList<TQivVariable> {}));
}

void TstExplore::savedGlobalsAreReadNeverWritten()
{
    TQivVariables vars;
    TGlobalsStore store(vars, [](const QString &) {});
    store.SetProduct(QStringLiteral("Tests"), QStringLiteral("Explore"));
    vars.SetVar(QStringLiteral("gEnd"), 1);
    store.Save();
    // Where README says a product's globals are kept.
    const QString file = AppDataFolder() + QStringLiteral("/Tests/Explore/globals.dat");
    store.CloseProduct();
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray before = saved.readAll();
    saved.close();

    const QString script = Write(QStringLiteral("saved/story.qiv"),
        "@product Tests, Explore\n@if gEnd > 0, goto second\n@set gEnd, 5\n@saveglobals\n"
        "@exit\n#second\n@goto missing\n");
    for (const bool savedGlobals : { false, true }) {
        TExploreOptions options;
        options.Script = script;
        options.SavedGlobals = savedGlobals;
        TStoryExplorer explorer(options);
        const TExploreReport report = Explore(explorer);
        const QStringList expected = savedGlobals
            ? QStringList { "3 unreached none", "7 error none" }
            : QStringList { "6 unreached none" };
        QCOMPARE(Findings(explorer.Document(), report), expected);
    }
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), before);
}

void TstExplore::sameReportForAnyJobs()
{
    const QStringList scripts { QStringLiteral(QIV_SOURCE_DIR "/examples/story/story.qiv"),
        Write(QStringLiteral("jobs/score.qiv"), ScoreStory(12)),
        Write(QStringLiteral("jobs/fail.qiv"),
            "@item A, a\n@item B, b\n@menu\n#a\n@item C, c\n@item D, d\n@menu\n#b\n@bg none2\n"
            "#c\n@goto lost\n#d\n@exit\n") };
    for (const QString &script : scripts) {
        QString first;
        // One job must come first, since its report is the one the other is measured against.
        for (const int jobs : { 1, 4 }) {
            TExploreOptions options;
            options.Script = script;
            options.Jobs = jobs;
            options.Runs = 2;
            TStoryExplorer explorer(options);
            const QString whole = Whole(explorer.Document(), Explore(explorer));
            if (jobs == 1) {
                first = whole;
            } else {
                QCOMPARE(whole, first);
            }
        }
    }
}

void TstExplore::limitsThenRandomPlaythroughs()
{
    const QString script
        = Write(QStringLiteral("limits/story.qiv"), ScoreStory(16) + "#never\n@goto never_there\n");
    QStringList reports;
    for (int i = 0; i < 2; ++i) {
        TExploreOptions options;
        options.Script = script;
        // Far too few on purpose: sixteen questions need 1 + 136 states, counted as in
        // endingsCountPathsAndGlobals.
        options.MaxStates = 20;
        options.Random = 50;
        options.Seed = 1234;
        // More than one job, so the comparison after the loop also shows that sharing out the work
        // doesn't change what a seed plays.
        options.Jobs = 2;
        TStoryExplorer explorer(options);
        const TExploreReport report = Explore(explorer);
        QVERIFY(report.Partial);
        QCOMPARE(report.RandomRuns, 50);
        QCOMPARE(report.States, 20);
        const QString summary = ExploreSummary(explorer.Document(), report, false);
        QVERIFY2(summary.contains(QLatin1String("partial: it stopped at the limit of 20 states")),
            qPrintable(summary));
        QVERIFY(summary.contains(QLatin1String("50 random playthroughs with seed 1234")));
        // The random playthroughs reach the end: every question was played.
        QVERIFY(report.LinesRun.at(static_cast<size_t>(explorer.Document().FindLabel("q15"))) > 0);
        reports.append(Whole(explorer.Document(), report));
    }
    // The same seed plays the same playthroughs.
    QCOMPARE(reports.at(1), reports.at(0));

    // A story whose states never repeat stops at the time limit.
    TExploreOptions options;
    options.Script = Write(
        QStringLiteral("limits/endless.qiv"), "#q\n@inc n\n@item A, q\n@item B, q\n@menu\n");
    // Zero means no limit on states, which leaves time as the limit that ends this exploration.
    // Every round adds 1 to n, so there is always a new state.
    options.MaxStates = 0;
    options.MaxSeconds = 0.2;
    TStoryExplorer explorer(options);
    const TExploreReport report = Explore(explorer);
    QVERIFY(report.Partial);
    QCOMPARE(report.PartialReason, QStringLiteral("the limit of 0.2 s"));
    QVERIFY(report.States > 1);
}

void TstExplore::exampleStoryExploresClean()
{
    TExploreOptions options;
    options.Script = QStringLiteral(QIV_SOURCE_DIR "/examples/story/story.qiv");
    for (const int runs : { 1, 2 }) {
        options.Runs = runs;
        TStoryExplorer explorer(options);
        const TExploreReport report = Explore(explorer);
        // Unreached lines are let through here for both values of runs; after two playthroughs the
        // stricter check below allows none.
        QVERIFY2(!HasFindings(report, false),
            qPrintable(ExploreSummary(explorer.Document(), report, false)));
        QVERIFY(!report.Partial);
        QVERIFY(!report.Endings.isEmpty());
        if (runs == 2) {
            // The second crossing is told only to a reader who has made the first.
            QVERIFY2(report.Findings.isEmpty(),
                qPrintable(ExploreSummary(explorer.Document(), report, false)));
        }
    }
}

void TstExplore::growingStoryStopsAtEachLimit_data()
{
    QTest::addColumn<QByteArray>("story");
    QTest::addColumn<int>("memoryAboveNow");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("jobs");
    // Ten times the states at each menu.
    QTest::addRow("memory") << MenuStory(30, 10) << 24 << 0.0 << 2;
    // Eight threads each in a loop of slow lines (a missing picture is looked for each time)
    // that would run for seconds before it counts as endless.
    QByteArray spin = "#top\n";
    for (int i = 1; i <= 8; ++i) {
        spin += QStringLiteral("@item Way %1, spin\n").arg(i).toUtf8();
    }
    QTest::addRow("time, eight jobs in long steps")
        << spin + "@menu\n#spin\n@bg nosuch\n@goto spin\n"
        << 0 << 1.0 << 8;
}

void TstExplore::growingStoryStopsAtEachLimit()
{
    QFETCH(QByteArray, story);
    QFETCH(int, memoryAboveNow);
    QFETCH(double, seconds);
    QFETCH(int, jobs);
    TExploreOptions options;
    options.Script = Write(QStringLiteral("limits/%1.qiv").arg(QTest::currentDataTag()), story);
    options.MaxStates = 0;
    options.Jobs = jobs;
    // What a first player makes once for the process (fonts, the sound system) is not the
    // exploration's to count.
    TStoryExplorer(options).Load();
    const bool peakKnown = ResetPeakMemory();
    const qint64 limitMb = StatusKb("VmRSS:") / 1024 + memoryAboveNow;
    if (memoryAboveNow > 0) {
        options.MaxMemoryMB = limitMb;
        // Only so that a faulty limit fails rather than hangs.
        options.MaxSeconds = 120;
    } else {
        options.MaxSeconds = seconds;
    }
    TStoryExplorer explorer(options);
    const TExploreReport report = Explore(explorer);
    QVERIFY(report.Partial);
    const QString reason = memoryAboveNow > 0 ? QStringLiteral("the limit of %1 MB").arg(limitMb)
                                              : QStringLiteral("the limit of %1 s").arg(seconds);
    QCOMPARE(report.PartialReason, reason);
    QVERIFY(ExploreSummary(explorer.Document(), report, false)
                .contains(QStringLiteral("partial: it stopped at %1, after %2 states")
                              .arg(reason)
                              .arg(report.States)));
    if (memoryAboveNow > 0) {
        QVERIFY(report.States > 1000);
        // The memory is read every few dozen branches, and a batch's outcomes (4,096 whole
        // states, some 6 MB) come at once: it stops a little past the limit.
        if (peakKnown) {
            QVERIFY2(StatusKb("VmHWM:") / 1024 < limitMb + 16,
                qPrintable(QStringLiteral("peak %1 MB, limit %2 MB")
                               .arg(StatusKb("VmHWM:") / 1024)
                               .arg(limitMb)));
        }
    } else {
        // The limit is one of wall time, so this is too; a loaded machine may take a little
        // longer to wind up, never a second.
        QVERIFY2(report.Seconds < seconds + 1, qPrintable(QString::number(report.Seconds)));
    }
}

void TstExplore::statesCostLittle_data()
{
    QTest::addColumn<QByteArray>("story");
    QTest::addColumn<int>("states");
    QTest::addColumn<int>("bytesPerState");
    // Measured: about 400 and 1,150 bytes a state. Before, the call stacks made the first
    // grow with the depth (19 kB a state at this depth), and the second took 17 kB: a whole
    // state is kept only while its branches remain, and it is over 1,100 bytes before its
    // lists and strings.
    QTest::addRow("each choice a call deeper") << DeeperCalls << 3000 << 4096;
    QTest::addRow("thirty menus of ten") << MenuStory(30, 10) << 20000 << 4096;
}

void TstExplore::statesCostLittle()
{
    QFETCH(QByteArray, story);
    QFETCH(int, states);
    QFETCH(int, bytesPerState);
    TExploreOptions options;
    options.Script = Write(QStringLiteral("cost/%1.qiv").arg(QTest::currentDataTag()), story);
    options.MaxStates = states;
    if (AddressSanitized) {
        QSKIP("AddressSanitizer keeps freed memory: the resident size tells nothing of a state");
    }
    TStoryExplorer explorer(options);
    explorer.Load();
    if (!ResetPeakMemory()) {
        QSKIP("the kernel does not let the peak memory be measured (/proc/self/clear_refs)");
    }
    const qint64 before = StatusKb("VmRSS:");
    const TExploreReport report = explorer.Explore();
    const qint64 grownKb = StatusKb("VmHWM:") - before;
    QVERIFY(report.Partial);
    QCOMPARE(report.PartialReason, QStringLiteral("the limit of %1 states").arg(states));
    QCOMPARE(report.States, states);
    QVERIFY2(grownKb * 1024 / states < bytesPerState,
        qPrintable(QStringLiteral("%1 bytes a state").arg(grownKb * 1024 / states)));
}

// Sixteen ways into a script of 300,000 labels, for sixteen jobs: they hold it once between
// them, not once each.
void TstExplore::longScriptHeldOnceForAnyJobs()
{
    const int labels = 300'000;
    QByteArray story;
    for (int i = 0; i < 16; ++i) {
        story += QStringLiteral("@item Way %1, l%2\n").arg(i).arg(labels - 16 + i).toUtf8();
    }
    story += "@menu\n";
    for (int i = 0; i < labels; ++i) {
        story += "#l" + QByteArray::number(i) + '\n';
    }
    const QString script = Write(QStringLiteral("long/story.qiv"), story + "@exit\n");
    qint64 grownKb[2] = {};
    for (const int jobs : { 1, 16 }) {
        TExploreOptions options;
        options.Script = script;
        options.Jobs = jobs;
        if (!ResetPeakMemory()) {
            QSKIP("the kernel does not let the peak memory be measured (/proc/self/clear_refs)");
        }
        const qint64 before = StatusKb("VmRSS:");
        {
            TStoryExplorer explorer(options);
            const TExploreReport report = Explore(explorer);
            QCOMPARE(report.Paths, 16u);
        }
        grownKb[jobs == 1 ? 0 : 1] = StatusKb("VmHWM:") - before;
    }
    // Each job still counts the lines it plays, four bytes a line.
    QVERIFY2(grownKb[1] < 2 * grownKb[0],
        qPrintable(QStringLiteral("%1 kB, %2 kB").arg(grownKb[0]).arg(grownKb[1])));
}

void TstExplore::oneScriptForAnyJobs_data()
{
    QTest::addColumn<int>("jobs");
    QTest::addRow("one job") << 1;
    QTest::addRow("eight jobs") << 8;
}

// However many jobs play it, the script is read and made once, and the report names that very
// script.
void TstExplore::oneScriptForAnyJobs()
{
    QFETCH(int, jobs);
    TExploreOptions options;
    options.Script = Write(QStringLiteral("shared/story.qiv"), MenuStory(3, 4));
    options.Jobs = jobs;
    const quint64 made = TScript::Made();
    TStoryExplorer explorer(options);
    explorer.Load();
    const TScript::TPtr loaded = explorer.Document().Script();
    const TExploreReport report = explorer.Explore();
    QCOMPARE(report.Paths, 64u);
    QCOMPARE(TScript::Made() - made, 1u);
    QCOMPARE(explorer.Document().Script(), loaded);
}

void TstExplore::choicePaths_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("path");
    QTest::addColumn<QString>("formatted");
    QTest::addRow("one playthrough") << "2,1,3" << QList<int> { 2, 1, 3 } << "2,1,3";
    QTest::addRow("blanks") << " 2 , 1 " << QList<int> { 2, 1 } << "2,1";
    // A 0 in the list parts two playthroughs, which is possible because choices count from 1. In
    // the next row the leading 0 stands for a first playthrough without a choice.
    QTest::addRow("two playthroughs") << "1,2 / 3" << QList<int> { 1, 2, 0, 3 } << "1,2 / 3";
    QTest::addRow("no choice, then one") << "none / 1" << QList<int> { 0, 1 } << "none / 1";
    // Empty text gives an empty path, which is written back as "none", so text and formatted
    // differ here.
    QTest::addRow("no choice") << "" << QList<int> {} << "none";
}

void TstExplore::choicePaths()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, path);
    QFETCH(QString, formatted);
    QCOMPARE(ParseChoicePath(text), path);
    QCOMPARE(FormatChoicePath(path), formatted);
    // A typed 0 is refused although lists use it as the divider; in text only the slash divides.
    // These checks don't depend on the row and simply repeat for each.
    for (const QString &bad : { QStringLiteral("2,x"), QStringLiteral("0"), QStringLiteral("1,,2"),
             QStringLiteral("-1") }) {
        QVERIFY_THROWS_EXCEPTION(EQivError, ParseChoicePath(bad));
    }
}

void TstExplore::jobsDefaultToTheCoresGiven_data()
{
    QTest::addColumn<int>("cores");
    QTest::addRow("one") << 1;
    QTest::addRow("two") << 2;
    QTest::addRow("all the test was given") << 0;
}

// As taskset narrows them: the processors this thread may run on, not the machine's count.
void TstExplore::jobsDefaultToTheCoresGiven()
{
    QFETCH(int, cores);
    cpu_set_t given;
    CPU_ZERO(&given);
    QCOMPARE(sched_getaffinity(0, sizeof given, &given), 0);
    const int had = CPU_COUNT(&given);
    if (cores > had) {
        QSKIP("the test runs on fewer cores");
    }
    const int wanted = cores > 0 ? cores : had;
    cpu_set_t narrowed;
    CPU_ZERO(&narrowed);
    int kept = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && kept < wanted; ++cpu) {
        if (CPU_ISSET(cpu, &given)) {
            CPU_SET(cpu, &narrowed);
            ++kept;
        }
    }
    QCOMPARE(sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
    const int found = CoresGiven();
    QCOMPARE(sched_setaffinity(0, sizeof given, &given), 0);
    QCOMPARE(found, wanted);
}

QTEST_MAIN(TstExplore)
#include "tst_explore.moc"

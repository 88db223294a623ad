// The explorer and --path read a story through one automatic reader: the path each finding
// reports, played as --path plays it, leads to the very line the finding names, and where a
// story loops the two say so alike.
#include <QTest>

#include "FindingKinds.h"
#include "PlayerFixture.h"
#include "QivErrors.h"
#include "StoryDebugger.h"
#include "StoryDriver.h"
#include "StoryExplorer.h"

class TstStoryDriver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reportedPathLeadsToTheFinding_data();
    void reportedPathLeadsToTheFinding();
    void loopBetweenTheOldLimitsIsOneLoop();

private:
    // The first finding of kind that exploring the story reports.
    static std::optional<TExploreFinding> Explored(const QString &script, TFindingKind kind);
};

namespace {

// Behind the second choice of a menu, after a page, so that the path is not empty and the
// reader clicks on the way: the fault the row is named for.
QByteArray Behind(const QByteArray &fault)
{
    return "@char Anna\n@item Calm, calm\n@item Trouble, trouble\n@menu\n#calm\n@exit\n"
           "#trouble\nAnna: Here it comes.\n"
        + fault + "@exit\n";
}

// The stories that make the explorer report each kind that carries a path, by the kind's
// name. A kind without one here fails the test until it has one.
const QMultiHash<QString, std::pair<const char *, QByteArray>> &Stories()
{
    static const QMultiHash<QString, std::pair<const char *, QByteArray>> stories {
        { "error", { "a failing command", Behind("@wait soon\n") } },
        { "missing-file", { "a missing background", Behind("@bg gone\n") } },
        { "missing-pose", { "a pose Anna lacks", Behind("Anna(sad): Hello.\n") } },
        { "dead-end", { "a menu with no items", Behind("@menu\n") } },
        { "endless-loop", { "lines without a wait", Behind("#again\n@inc n\n@goto again\n") } },
        { "endless-loop", { "the same page again", Behind("#again\nAgain.\n@goto again\n") } },
    };
    return stories;
}

QString Lines(const QList<int> &lines)
{
    QStringList text;
    for (const int line : lines) {
        text.append(QString::number(line));
    }
    return text.join(QLatin1Char(' '));
}

// Kinds reported of the story as a whole, behind no choice.
bool CarriesPath(TFindingKind kind)
{
    return kind != TFindingKind::Unreached;
}

} // namespace

std::optional<TExploreFinding> TstStoryDriver::Explored(const QString &script, TFindingKind kind)
{
    TExploreOptions options;
    options.Script = script;
    TStoryExplorer explorer(options);
    const TExploreReport report = explorer.Explore();
    for (const TExploreFinding &finding : report.Findings) {
        if (finding.Kind == kind) {
            return finding;
        }
    }
    return std::nullopt;
}

void TstStoryDriver::reportedPathLeadsToTheFinding_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("story");
    for (const TFindingRow &row : FindingRows()) {
        if (row.Tool != TFindingTool::Explore || !CarriesPath(row.Kind)) {
            continue;
        }
        const auto stories = Stories().values(QLatin1String(row.Name));
        if (stories.isEmpty()) {
            QTest::addRow("%s: no story", row.Name) << int(row.Kind) << QByteArray();
        }
        for (const auto &[name, story] : stories) {
            QTest::addRow("%s: %s", row.Name, name) << int(row.Kind) << story;
        }
    }
}

// Played as --path plays it, then read on by the same reader to its next stop: the line the
// finding names is met on the way, or is where the reader stops. A loop makes a path that
// goes on past it fail as looping, at the loop's line.
void TstStoryDriver::reportedPathLeadsToTheFinding()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, story);
    QVERIFY2(!story.isEmpty(), "no story makes the explorer report this kind");
    TPlayerFixture fixture;
    fixture.Prepare();
    const QString script = fixture.WriteFile(QStringLiteral("story.qiv"), story);
    const std::optional<TExploreFinding> finding = Explored(script, TFindingKind(kind));
    QVERIFY(finding);
    QCOMPARE(finding->Path, TChoicePath { 2 });

    fixture.MakePlayer();
    TStoryPlayer &player = *fixture.FPlayer;
    player.Runtime().OpenScript(script);
    QList<int> met;
    // Files and poses missed on the path count; its failures are the window's to show.
    bool reading = false;
    std::function<void(const TStoryReport &)> shown;
    shown = player.Runtime().SetReportListener([&](const TStoryReport &report) {
        if (report.Kind != TFindingKind::Error || reading) {
            met.append(report.Line);
        }
        if (shown && !reading) {
            shown(report);
        }
    });
    player.PlayPath(finding->Path);
    // On from the pause, as Continue goes on, in story time as the explorer plays.
    player.Runtime().SetStoryTime(true);
    player.Debugger().EndPause();
    reading = true;
    TStoryDriver driver(player.Runtime(), {});
    const TDriveResult at = driver.Advance();
    if (at.Stop == TDriveStop::Loop || at.Stop == TDriveStop::DeadEnd) {
        met.append(at.Line);
    }
    QVERIFY2(met.contains(finding->Line),
        qPrintable(QStringLiteral("finding at %1, met at %2, stopped at %3")
                       .arg(finding->Line)
                       .arg(Lines(met))
                       .arg(at.Line)));
    QCOMPARE(at.Stop == TDriveStop::Loop, TFindingKind(kind) == TFindingKind::EndlessLoop);

    if (TFindingKind(kind) == TFindingKind::EndlessLoop) {
        fixture.MakePlayer();
        fixture.FPlayer->Runtime().OpenScript(script);
        const QString where = fixture.FPlayer->Debugger().DescribeLine(finding->Line);
        try {
            fixture.FPlayer->PlayPath(finding->Path + TChoicePath { 1 });
            QFAIL("the path goes on past the loop");
        } catch (const EQivError &e) {
            QVERIFY2(e.Message().contains(where) && e.Message().endsWith("it loops."),
                qPrintable(e.Message()));
        }
    }
}

// Lines between the explorer's limit and ten times it without a wait: --path used to play
// through them where the explorer reported a loop; now both stop at the same line, and --path
// says so with the one limit.
void TstStoryDriver::loopBetweenTheOldLimitsIsOneLoop()
{
    TPlayerFixture fixture;
    fixture.Prepare();
    // Three lines a round, 500,000 rounds.
    const QString script = fixture.WriteFile(QStringLiteral("story.qiv"),
        "@set n, 0\n#count\n@inc n\n@if n < 500000, goto count\n@item On, on\n@menu\n#on\n"
        "@exit\n");
    const std::optional<TExploreFinding> finding = Explored(script, TFindingKind::EndlessLoop);
    QVERIFY(finding);
    QVERIFY(finding->Path.isEmpty());
    fixture.MakePlayer();
    fixture.FPlayer->Runtime().OpenScript(script);
    const QString expected = QStringLiteral("The path runs more than %1 lines without waiting for "
                                            "the reader, at %2: it loops.")
                                 .arg(TStoryDriver::DefaultMaxLines)
                                 .arg(fixture.FPlayer->Debugger().DescribeLine(finding->Line));
    try {
        fixture.FPlayer->PlayPath({ 1 });
        QFAIL("the path plays through the loop");
    } catch (const EQivError &e) {
        QCOMPARE(e.Message(), expected);
    }
}

QTEST_MAIN(TstStoryDriver)
#include "tst_storydriver.moc"

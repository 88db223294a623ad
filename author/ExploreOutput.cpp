/*
 * Turns a finished exploration report into output: findings for the stretches no path played, a
 * summary for the terminal, a JSON document and a graph for dot. The public functions only read
 * the parsed script and the report, and keep nothing between calls. UnreachedFindings returns its
 * findings without storing them, so the summary, the JSON and HasFindings see them only if they
 * are put into the report's Findings first. Lines are handled as indices from 0 into the parsed
 * script and become a file and a line from 1 only when written out.
 */
#include "ExploreOutput.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "Coverage.h"
#include "QivEngine.h"
#include "ScriptCheck.h"

namespace {

struct TPlace
{
    QString File;
    // From 1.
    int Line = 0;
};

TPlace PlaceOf(const TQivParser &doc, int line)
{
    if (line < 0) {
        return TPlace { doc.ScriptPath(), 1 };
    }
    const TLineOrigin origin = doc.Origin(line);
    return TPlace { origin.File.isEmpty() ? doc.ScriptPath() : origin.File, origin.Line + 1 };
}

QString Where(const TQivParser &doc, int line)
{
    const TPlace place = PlaceOf(doc, line);
    return QStringLiteral("%1:%2").arg(place.File).arg(place.Line);
}

// Sorts a copy, so the report keeps its own order. Files compare by name, not by where they come
// in the script, and the stable sort leaves findings at one place in the order they were reported.
QList<TExploreFinding> Sorted(const TQivParser &doc, QList<TExploreFinding> findings)
{
    std::stable_sort(
        findings.begin(), findings.end(), [&](const TExploreFinding &a, const TExploreFinding &b) {
            const TPlace pa = PlaceOf(doc, a.Line);
            const TPlace pb = PlaceOf(doc, b.Line);
            if (pa.File != pb.File) {
                return pa.File < pb.File;
            }
            return pa.Line < pb.Line;
        });
    return findings;
}

QString GlobalsText(const QList<TQivVariable> &globals)
{
    // An empty set still gets a word, so that it shows among the sets the summary joins with bars.
    if (globals.isEmpty()) {
        return QStringLiteral("none");
    }
    QStringList parts;
    for (const TQivVariable &var : globals) {
        parts.append(QStringLiteral("%1=%2").arg(var.Name).arg(var.Value));
    }
    return parts.join(QStringLiteral(", "));
}

QString PathsText(const TExploreEnding &ending)
{
    // Tested before the count, because the count of an endless ending holds only what could be
    // counted outside the loops. A count that has reached PathCap is no longer exact and is given
    // as a bound.
    if (ending.Endless) {
        return QStringLiteral("endless paths (through a loop)");
    }
    if (ending.Paths >= TStoryExplorer::PathCap) {
        return QStringLiteral("over %1 paths").arg(TStoryExplorer::PathCap);
    }
    return ending.Paths == 1 ? QStringLiteral("1 path")
                             : QStringLiteral("%1 paths").arg(ending.Paths);
}

// A 0 in the path separates playthroughs, as choices count from 1: the path 1, 2, 0, 3 becomes
// [[1, 2], [3]]. The last run has no 0 after it and is appended after the loop, so an empty path
// gives one empty run, [[]].
QJsonArray PathJson(const TChoicePath &path)
{
    // Playthroughs are arrays of their own: [[1, 2], [3]].
    QJsonArray runs;
    QJsonArray run;
    for (const int choice : path) {
        if (choice == 0) {
            runs.append(run);
            run = QJsonArray();
        } else {
            run.append(choice);
        }
    }
    runs.append(run);
    return runs;
}

// A line outside LinesRun, negative or past its end, counts as not played. The sign is tested
// first, since a negative line cast to size_t would become a huge index.
bool Played(const TExploreReport &report, int line)
{
    return line >= 0 && static_cast<size_t>(line) < report.LinesRun.size()
        && report.LinesRun[static_cast<size_t>(line)] > 0;
}

// The lines that can be played, and those of them that were.
std::pair<int, int> LinesPlayed(const TQivParser &doc, const TExploreReport &report)
{
    int covered = 0;
    int played = 0;
    for (int i = 0; i < doc.LineCount(); ++i) {
        if (IsCoveredLine(doc.Lines().at(i))) {
            ++covered;
            played += Played(report, i) ? 1 : 0;
        }
    }
    return { covered, played };
}

QString Quoted(const QString &text)
{
    QString escaped = text;
    // Backslashes go first: done later, the ones added before quotes and for line breaks would be
    // doubled in turn. A line break becomes a backslash and an n, which dot draws as a new line in
    // the label.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    escaped.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

QList<TExploreFinding> UnreachedFindings(const TQivParser &doc, const TExploreReport &report)
{
    QList<TExploreFinding> findings;
    const QStringList &lines = doc.Lines();
    int first = -1;
    int count = 0;
    QStringList labels;
    QString file;
    // Reports the open stretch and clears it for the next one. With no stretch open it does
    // nothing, so it can be called at every played line.
    auto close = [&] {
        if (first < 0) {
            return;
        }
        QString message;
        if (labels.isEmpty()) {
            message = count == 1 ? QStringLiteral("1 line is reached by no path.")
                                 : QStringLiteral("%1 lines are reached by no path.").arg(count);
        } else {
            QStringList quoted;
            for (const QString &label : std::as_const(labels)) {
                quoted.append(QLatin1Char('"') + label + QLatin1Char('"'));
            }
            // Labels are counted among the lines too: two labels with three other lines give
            // "labels "a", "b" are reached by no path (5 lines)."
            message
                = QStringLiteral("%1 %2 %3 reached by no path (%4 %5).")
                      .arg(labels.size() == 1 ? QStringLiteral("label") : QStringLiteral("labels"),
                          quoted.join(QStringLiteral(", ")),
                          labels.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"))
                      .arg(count)
                      .arg(count == 1 ? QStringLiteral("line") : QStringLiteral("lines"));
        }
        findings.append(TExploreFinding { TFindingKind::Unreached, first, message, {} });
        first = -1;
        count = 0;
        labels.clear();
    };
    for (int i = 0; i < doc.LineCount(); ++i) {
        const QString &line = lines.at(i);
        if (!IsCoveredLine(line)) {
            continue;
        }
        const QString lineFile = doc.Origin(i).File;
        const bool played = static_cast<size_t>(i) < report.LinesRun.size()
            && report.LinesRun[static_cast<size_t>(i)] > 0;
        // A stretch must close before the current line is counted, so that an unplayed line in
        // another file opens a stretch of its own. Stretches thus never span two files, and the
        // one place a finding names holds for all its lines.
        if (played || lineFile != file) {
            close();
        }
        file = lineFile;
        if (played) {
            continue;
        }
        if (first < 0) {
            first = i;
        }
        ++count;
        if (line.front() == QLatin1Char('#')) {
            labels.append(line.mid(1));
        }
    }
    // A stretch that runs to the end of the script has no played line after it to close it.
    close();
    return findings;
}

bool HasFindings(const TExploreReport &report, bool strict)
{
    return std::any_of(report.Findings.cbegin(), report.Findings.cend(),
        [&](const TExploreFinding &f) { return strict || !IsWarning(f.Kind); });
}

QString FormatFinding(const TQivParser &doc, const TExploreFinding &finding, bool strict)
{
    // Strict drops only the word "warning"; the name of the kind stays, so the same finding can
    // still be recognised in both modes.
    const bool warning = IsWarning(finding.Kind) && !strict;
    QString text
        = QStringLiteral("%1: %2%3: %4")
              .arg(Where(doc, finding.Line), warning ? QStringLiteral("warning: ") : QString(),
                  FindingKindName(finding.Kind), finding.Message);
    // What no path reaches has no path to name.
    if (finding.Kind != TFindingKind::Unreached) {
        text += QStringLiteral(" [path: %1]").arg(FormatChoicePath(finding.Path));
    }
    return text;
}

QString ExploreSummary(const TQivParser &doc, const TExploreReport &report, bool strict)
{
    QString out;
    for (const TExploreFinding &finding : Sorted(doc, report.Findings)) {
        out += FormatFinding(doc, finding, strict) + QLatin1Char('\n');
    }
    if (!report.Endings.isEmpty()) {
        out += QStringLiteral("Endings:\n");
    }
    // Endings are listed in the report's order, unlike the findings above, which are sorted by
    // place.
    for (const TExploreEnding &ending : report.Endings) {
        QStringList globals;
        for (const QList<TQivVariable> &set : ending.Globals) {
            globals.append(GlobalsText(set));
        }
        out += QStringLiteral("  %1: %2%3, %4; globals: %5 [path: %6]\n")
                   .arg(Where(doc, ending.Line),
                       ending.Exit ? QStringLiteral("exit") : QStringLiteral("end of the script"),
                       report.Runs > 1 ? QStringLiteral(" (playthrough %1)").arg(ending.Run)
                                       : QString(),
                       PathsText(ending), globals.join(QStringLiteral(" | ")),
                       FormatChoicePath(ending.Path));
    }
    const auto [covered, played] = LinesPlayed(doc, report);
    int errors = 0;
    int warnings = 0;
    // The condition picks which counter to raise. Two errors and one warning give "2 findings, 1
    // warnings", but with strict "3 findings, 0 warnings".
    for (const TExploreFinding &finding : report.Findings) {
        (IsWarning(finding.Kind) && !strict ? warnings : errors) += 1;
    }
    // Endless comes before the number, because the total leaves out the rounds through loops and
    // would read as exact.
    const QString paths = report.PathsEndless
        ? QStringLiteral("endless")
        : (report.Paths >= TStoryExplorer::PathCap ? QStringLiteral("over %1").arg(report.Paths)
                                                   : QString::number(report.Paths));
    out += QStringLiteral("Explored %1: %2 states, %3 paths, %4 branches played, %5 endings; "
                          "%6 findings, %7 warnings; %8 of %9 lines played; %10 s.\n")
               .arg(doc.ScriptPath())
               .arg(report.States)
               .arg(paths)
               .arg(report.Branches)
               .arg(report.Endings.size())
               .arg(errors)
               .arg(warnings)
               .arg(played)
               .arg(covered)
               .arg(report.Seconds, 0, 'f', 2);
    if (report.Partial) {
        out += QStringLiteral("The exploration is partial: it stopped at %1, after %2 states.")
                   .arg(report.PartialReason)
                   .arg(report.States);
        // Random playthroughs are mentioned only for a partial exploration, with the seed they
        // were run with.
        if (report.RandomRuns > 0) {
            out += QStringLiteral(" Then %1 random playthroughs with seed %2.")
                       .arg(report.RandomRuns)
                       .arg(report.Seed);
        }
        out += QLatin1Char('\n');
    }
    return out;
}

// The same figures as the summary, with findings in the same sorted order, but numbers stay plain:
// a capped or endless count is written as it stands, and readers must look at pathsEndless beside
// it.
QByteArray ExploreJson(const TQivParser &doc, const TExploreReport &report, bool strict)
{
    QJsonObject root;
    root.insert(QStringLiteral("script"), doc.ScriptPath());
    root.insert(QStringLiteral("complete"), !report.Partial);
    if (report.Partial) {
        root.insert(QStringLiteral("partialReason"), report.PartialReason);
    }
    // QJsonValue has no unsigned 64-bit form, so the counts go in as qint64.
    root.insert(QStringLiteral("states"), static_cast<qint64>(report.States));
    root.insert(QStringLiteral("paths"), static_cast<qint64>(report.Paths));
    root.insert(QStringLiteral("pathsEndless"), report.PathsEndless);
    root.insert(QStringLiteral("branches"), static_cast<qint64>(report.Branches));
    root.insert(QStringLiteral("playthroughs"), report.Runs);
    root.insert(QStringLiteral("randomPlaythroughs"), report.RandomRuns);
    if (report.RandomRuns > 0) {
        // Written as text because many JSON readers hold numbers as doubles, which are exact only
        // up to 2^53; a larger seed would come back changed and not repeat the runs.
        root.insert(QStringLiteral("seed"), QString::number(report.Seed));
    }
    root.insert(QStringLiteral("seconds"), report.Seconds);
    QJsonArray findings;
    for (const TExploreFinding &finding : Sorted(doc, report.Findings)) {
        const TPlace place = PlaceOf(doc, finding.Line);
        QJsonObject f;
        f.insert(QStringLiteral("file"), place.File);
        f.insert(QStringLiteral("line"), place.Line);
        f.insert(QStringLiteral("kind"), FindingKindName(finding.Kind));
        // Follows strict as FormatFinding does, so the flag here agrees with the word in the
        // terminal.
        f.insert(QStringLiteral("warning"), IsWarning(finding.Kind) && !strict);
        f.insert(QStringLiteral("message"), finding.Message);
        f.insert(QStringLiteral("path"), PathJson(finding.Path));
        findings.append(f);
    }
    root.insert(QStringLiteral("findings"), findings);
    QJsonArray endings;
    for (const TExploreEnding &ending : report.Endings) {
        const TPlace place = PlaceOf(doc, ending.Line);
        QJsonObject e;
        e.insert(QStringLiteral("file"), place.File);
        e.insert(QStringLiteral("line"), place.Line);
        e.insert(
            QStringLiteral("kind"), ending.Exit ? QStringLiteral("exit") : QStringLiteral("end"));
        e.insert(QStringLiteral("playthrough"), ending.Run);
        e.insert(QStringLiteral("paths"), static_cast<qint64>(ending.Paths));
        e.insert(QStringLiteral("pathsEndless"), ending.Endless);
        // One object for each set of globals the ending was reached with. Within a set the names
        // are keys, so a name that came twice would keep its later value.
        QJsonArray sets;
        for (const QList<TQivVariable> &set : ending.Globals) {
            QJsonObject globals;
            for (const TQivVariable &var : set) {
                globals.insert(var.Name, var.Value);
            }
            sets.append(globals);
        }
        e.insert(QStringLiteral("globals"), sets);
        e.insert(QStringLiteral("path"), PathJson(ending.Path));
        endings.append(e);
    }
    root.insert(QStringLiteral("endings"), endings);
    const auto [covered, played] = LinesPlayed(doc, report);
    QJsonObject coverage;
    coverage.insert(QStringLiteral("lines"), covered);
    coverage.insert(QStringLiteral("played"), played);
    root.insert(QStringLiteral("coverage"), coverage);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Works in two passes. The first goes through the lines, writes the nodes for labels and exits and
// notes the section of each line; the second draws the jumps, whose edges start from those
// sections, so it has to come after. Nodes are named by a letter and a line index: l for a label,
// x for an exit, m for a missing label.
QByteArray ExploreDot(const TQivParser &doc, const TExploreReport &report)
{
    const auto played = [&](int line) { return Played(report, line); };
    QString out = QStringLiteral("digraph story {\n"
                                 "  node [shape=box, style=rounded, fontname=\"DejaVu Sans\"];\n"
                                 "  edge [fontname=\"DejaVu Sans\", fontsize=10];\n"
                                 "  start [shape=circle, label=\"start\"];\n");
    // Starts with a comma because it is put inside the brackets after the label. It repeats
    // "rounded", since a node's own style replaces the default one.
    const QString grey = QStringLiteral(", color=grey, fontcolor=grey, style=\"rounded,dashed\"");
    // The section each line belongs to: the node of the label above it.
    std::vector<QString> section(static_cast<size_t>(doc.LineCount()));
    QString current = QStringLiteral("start");
    // Whether play can run on from the current section into whatever comes next. It starts true,
    // so a script without labels or commands still gets an edge from start to end.
    bool fallsThrough = true;
    QSet<QString> edges;
    // Compares the whole text of the edge: two plain jumps from one section to the same label are
    // drawn once, while two items with different captions remain two edges.
    auto edge = [&](const QString &from, const QString &to, const QString &attributes) {
        const QString text = QStringLiteral("  %1 -> %2%3;\n").arg(from, to, attributes);
        if (!edges.contains(text)) {
            edges.insert(text);
            out += text;
        }
    };
    for (int i = 0; i < doc.LineCount(); ++i) {
        const QString &line = doc.Lines().at(i);
        if (!line.isEmpty() && line.front() == QLatin1Char('#')) {
            const QString node = QStringLiteral("l%1").arg(i);
            out += QStringLiteral("  %1 [label=%2%3];\n")
                       .arg(node, Quoted(line.mid(1) + QLatin1Char('\n') + Where(doc, i)),
                           played(i) ? QString() : grey);
            // Drawn before current changes, so that the edge leaves the section above. Dotted
            // marks running on into a label without a jump.
            if (fallsThrough) {
                edge(current, node, QStringLiteral(" [style=dotted]"));
            }
            current = node;
            fallsThrough = true;
        }
        // Set after the label has become current, so a label's own line belongs to its section and
        // not to the one above.
        section[static_cast<size_t>(i)] = current;
        if (!line.startsWith(QLatin1Char('@'))) {
            // A covered line of text lets play run on again after a jump; lines that are not
            // covered leave the flag as it was.
            if (IsCoveredLine(line) && line.front() != QLatin1Char('#')) {
                fallsThrough = true;
            }
            continue;
        }
        TCmdData cmd;
        ParseCommand(line, cmd);
        const QString name = cmd.Name.toCaseFolded();
        // Only a command standing on its own stops the section. In a conditional jump such as "@if
        // a, goto b" the name is "if", and play still runs on when the condition fails.
        fallsThrough = name != QLatin1String("goto") && name != QLatin1String("exit")
            && name != QLatin1String("return") && name != QLatin1String("menu")
            && name != QLatin1String("choose");
        if (name == QLatin1String("exit")) {
            const QString node = QStringLiteral("x%1").arg(i);
            out += QStringLiteral("  %1 [shape=doubleoctagon, label=%2%3];\n")
                       .arg(node, Quoted(QStringLiteral("exit\n") + Where(doc, i)),
                           played(i) ? QString() : grey);
            edge(current, node,
                played(i) ? QString() : QStringLiteral(" [style=dashed, color=grey]"));
        }
    }
    // The end node exists only if the last section can run off the end of the script, so a script
    // closing with a plain goto or exit has none.
    if (fallsThrough) {
        out += QStringLiteral("  end [shape=doubleoctagon, label=\"end of the script\"];\n");
        edge(current, QStringLiteral("end"), QStringLiteral(" [style=dotted]"));
    }
    for (const TJumpTarget &target : LineJumpTargets(doc)) {
        const int labelLine = doc.FindLabel(target.Label);
        QString to = QStringLiteral("l%1").arg(labelLine);
        // A jump to a label that does not exist still gets an edge, to a red node made for it and
        // named after the jump's line, as there is no label line to name it by.
        if (labelLine < 0) {
            to = QStringLiteral("m%1").arg(target.Line);
            out += QStringLiteral("  %1 [label=%2, color=red, fontcolor=red];\n")
                       .arg(to, Quoted(QStringLiteral("missing: ") + target.Label));
        }
        // The target gives only the line and the label, so the command is parsed again for its
        // name and caption.
        TCmdData cmd;
        ParseCommand(doc.Lines().at(target.Line), cmd);
        QString name = cmd.Name.toCaseFolded();
        QString condition;
        // A condition's command stands in its parameters: «@if a > 1, item "Go on", go».
        if ((name == QLatin1String("if") || name == QLatin1String("ifdef")
                || name == QLatin1String("ifndef"))
            && cmd.Params.size() >= 2) {
            // The first parameter is the condition; the rest are joined back into a command and
            // parsed. In the example above, name becomes "item" and condition "if", so the edge is
            // styled as an item and its caption starts with "if: ".
            condition = name;
            TCmdData tail;
            ParseCommand(QLatin1Char('@') + cmd.Params.mid(1).join(QStringLiteral(", ")), tail);
            cmd = tail;
            name = cmd.Name.toCaseFolded();
        }
        const QString prefix = condition.isEmpty() ? QString() : condition + QStringLiteral(": ");
        QStringList attributes;
        if (name == QLatin1String("item")) {
            // value(0) yields an empty caption when the command has no parameters, where at(0)
            // would be out of range. The thicker line marks the player's choices, here and for
            // buttons.
            attributes.append(QStringLiteral("label=%1").arg(Quoted(prefix + cmd.Params.value(0))));
            attributes.append(QStringLiteral("penwidth=2"));
        } else if (name == QLatin1String("button")) {
            attributes.append(
                QStringLiteral("label=%1")
                    .arg(Quoted(QLatin1Char('[') + cmd.Params.value(0) + QLatin1Char(']'))));
            attributes.append(QStringLiteral("penwidth=2"));
        } else if (name == QLatin1String("call")) {
            attributes.append(
                QStringLiteral("label=%1").arg(Quoted(prefix + QStringLiteral("call"))));
            attributes.append(QStringLiteral("style=dashed"));
        } else if (name != QLatin1String("goto") || !condition.isEmpty()) {
            // A plain goto needs no caption and is left bare. A conditional one shows its
            // condition, so "@if a, goto b" is labelled "if", and other commands without a
            // condition show their own name.
            attributes.append(
                QStringLiteral("label=%1").arg(Quoted(condition.isEmpty() ? name : condition)));
        }
        // Grey depends on whether the jump's line was played, not on whether the jump was taken: a
        // condition that was played but never held is drawn in the normal colour.
        if (!played(target.Line)) {
            attributes.append(QStringLiteral("color=grey"));
            attributes.append(QStringLiteral("fontcolor=grey"));
        }
        // The edge starts from the section the jump's line stands in, so all the jumps of a
        // section leave from its label's node, or from start when no label comes before them.
        edge(section[static_cast<size_t>(target.Line)], to,
            attributes.isEmpty()
                ? QString()
                : QStringLiteral(" [%1]").arg(attributes.join(QStringLiteral(", "))));
    }
    out += QStringLiteral("}\n");
    // Captions may hold any script's letters, and dot reads its input as UTF-8 by default.
    return out.toUtf8();
}

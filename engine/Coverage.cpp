/*
 * Maps the expanded lines of a loaded script back to the files they came from, and uses that map
 * to turn play counts into lcov records and lcov records into counts. Writing and reading both
 * start from SourceLines, so they agree on paths and on which lines count. File lines are numbered
 * from 0 in the map and from 1 in the tracefile. One file line can stand for several expanded
 * lines: writing adds their counts together, while reading gives each of them the whole count.
 */
#include "Coverage.h"

#include <limits>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>

#include "QivEngine.h"
#include "QivErrors.h"

// The line is tested as it stands, untrimmed: a single space, or a // after an indent, makes it a
// covered line.
bool IsCoveredLine(const QString &line)
{
    return !line.isEmpty() && !line.startsWith(QLatin1String("//"));
}

QString SourceFilePath(const TQivParser &doc, const QString &originFile)
{
    if (originFile == doc.ScriptPath()) {
        return QFileInfo(originFile).absoluteFilePath();
    }
    return QFileInfo(QDir(doc.ScriptFolder()).filePath(originFile)).absoluteFilePath();
}

namespace {

// The expanded lines of each source file: file -> (line from 0 in the file -> expanded
// lines), the files in the order the script first reaches them.
struct TSourceLines
{
    QStringList Files;
    QHash<QString, QMap<int, QList<int>>> Lines;
};

TSourceLines SourceLines(const TQivParser &doc)
{
    TSourceLines r;
    const QList<TOriginRun> &runs = doc.Origins();
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const TOriginRun &run = runs.at(i);
        // A run stores no length: it ends where the next one starts, the last at LineCount. Runs
        // starting at 0, 3 and 8 in a script of 10 lines cover 0-2, 3-7 and 8-9.
        const int end = i + 1 < runs.size() ? runs.at(i + 1).First : doc.LineCount();
        const QString file = SourceFilePath(doc, run.File);
        // Must come before the operator[] below, which creates the entry. A file without covered
        // lines is listed too, and gets a record with LF:0.
        if (!r.Lines.contains(file)) {
            r.Files.append(file);
        }
        QMap<int, QList<int>> &lines = r.Lines[file];
        for (int line = run.First; line < end; ++line) {
            if (IsCoveredLine(doc.Lines().at(line))) {
                lines[run.FileLine + (line - run.First)].append(line);
            }
        }
    }
    return r;
}

} // namespace

QByteArray CoverageToLcov(
    const TQivParser &doc, const std::vector<uint32_t> &runs, const QString &testName)
{
    const TSourceLines source = SourceLines(doc);
    QByteArray out;
    out += "TN:" + testName.toUtf8() + '\n';
    for (const QString &file : source.Files) {
        const QMap<int, QList<int>> &lines = source.Lines.value(file);
        out += "SF:" + file.toUtf8() + '\n';
        int hit = 0;
        for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
            uint64_t count = 0;
            for (const int line : it.value()) {
                // A line beyond the end of runs counts as not played, so a shorter vector is
                // accepted.
                count += line < static_cast<int>(runs.size()) ? runs[static_cast<size_t>(line)] : 0;
            }
            hit += count > 0 ? 1 : 0;
            out += "DA:" + QByteArray::number(it.key() + 1) + ',' + QByteArray::number(count)
                + '\n';
        }
        out += "LF:" + QByteArray::number(lines.size()) + '\n';
        out += "LH:" + QByteArray::number(hit) + '\n';
        out += "end_of_record\n";
    }
    return out;
}

std::vector<int64_t> CoverageFromLcov(
    const TQivParser &doc, const QByteArray &lcov, TCoverageFit *fit)
{
    const TSourceLines source = SourceLines(doc);
    std::vector<int64_t> counts(static_cast<size_t>(doc.LineCount()), -1);
    // Points into source; null outside a record and in the record of a file the script does not
    // use, whose counts are then skipped.
    const QMap<int, QList<int>> *file = nullptr;
    // The lines of the script's files that the tracefile counts, by file.
    QHash<QString, QSet<int>> counted;
    // Inserting into counted can move its sets, so this is taken anew at each SF line.
    QSet<int> *countedHere = nullptr;
    int strays = 0;
    bool sawRecord = false;
    int number = 0;
    // Line by line where they stand: a list of every line would hold ten times the file.
    for (qsizetype start = 0; start < lcov.size();) {
        qsizetype end = lcov.indexOf('\n', start);
        if (end < 0) {
            end = lcov.size();
        }
        const QByteArray line = lcov.sliced(start, end - start).trimmed();
        start = end + 1;
        ++number;
        if (line.startsWith("SF:")) {
            sawRecord = true;
            const QString path = QFileInfo(QString::fromUtf8(line.mid(3))).absoluteFilePath();
            const auto found = source.Lines.constFind(path);
            file = found == source.Lines.constEnd() ? nullptr : &found.value();
            countedHere = file ? &counted[path] : nullptr;
        } else if (line.startsWith("DA:")) {
            const QList<QByteArray> fields = line.mid(3).split(',');
            bool lineOk = false;
            bool countOk = false;
            const int at = fields.value(0).toInt(&lineOk);
            const qlonglong count = fields.value(1).toLongLong(&countOk);
            // A missing field reads as empty and fails its conversion; fields after the second are
            // ignored. Records of other files are checked as well.
            if (fields.size() < 2 || !lineOk || !countOk || at < 1 || count < 0) {
                throw EQivError(
                    QStringLiteral("Not a coverage line: line %1 of the file.").arg(number));
            }
            if (!file) {
                continue;
            }
            countedHere->insert(at - 1);
            if (!file->contains(at - 1)) {
                ++strays;
            }
            for (const int expanded : file->value(at - 1)) {
                int64_t &slot = counts[static_cast<size_t>(expanded)];
                // Counts of one line in several records add up, and stop at the largest.
                const int64_t before = std::max<int64_t>(slot, 0);
                // Compared by subtraction, as the sum itself could overflow. A slot still at -1
                // starts from 0, so a count of 0 leaves 0, not -1.
                slot = count > std::numeric_limits<int64_t>::max() - before
                    ? std::numeric_limits<int64_t>::max()
                    : before + count;
            }
        } else if (line == "end_of_record") {
            file = nullptr;
            countedHere = nullptr;
        }
    }
    if (!sawRecord) {
        throw EQivError(QStringLiteral("Not an lcov coverage file: it names no source file."));
    }
    if (fit) {
        *fit = TCoverageFit();
        fit->Strays = strays;
        for (const QString &name : source.Files) {
            const auto found = counted.constFind(name);
            if (found == counted.constEnd()) {
                continue;
            }
            // A file whose record holds no DA line is still named here, and all its played lines
            // then count as Unnamed.
            fit->Files.append(name);
            const QMap<int, QList<int>> &lines = source.Lines.value(name);
            for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
                fit->Unnamed += found->contains(it.key()) ? 0 : 1;
            }
        }
    }
    return counts;
}

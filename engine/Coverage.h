// Line coverage of a loaded script: which lines of the script and of its includes were
// played, written as an lcov tracefile (which genhtml turns into pages) and read back.
#pragma once

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

class TQivParser;

// Whether a line is played at all: every line but empty lines and comments (labels count,
// so a label no path reaches shows as such).
bool IsCoveredLine(const QString &line);

// The path of the file that a line's origin names, made absolute: the main script as it was
// loaded, an include against the script's folder.
QString SourceFilePath(const TQivParser &doc, const QString &originFile);

// One record per file, in the order the script first reaches each; runs holds how often
// each expanded line was played (lines of a file included twice add up). testName names the
// run in the tracefile.
QByteArray CoverageToLcov(
    const TQivParser &doc, const std::vector<uint32_t> &runs, const QString &testName);

// How a tracefile fits the loaded script: the script's files it names, the lines it counts
// that are no played line of their file (a line since emptied, or past the file's end), and
// the played lines of those files that it does not count (lines written since).
struct TCoverageFit
{
    QStringList Files;
    int Strays = 0;
    int Unnamed = 0;
};

// The counts of a tracefile for the lines of the loaded script: -1 for a line the tracefile
// says nothing of (another file, or a line that is not played). Fails with the reason when
// the text is not an lcov tracefile.
std::vector<int64_t> CoverageFromLcov(
    const TQivParser &doc, const QByteArray &lcov, TCoverageFit *fit = nullptr);

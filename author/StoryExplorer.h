// The explorer: plays a story in story time along every path a reader could take. At each
// choice it takes the story's state, plays each branch from it and puts the state back;
// states that decide the same future are explored once, so loops and merging branches end.
// What it finds on the way (failures, missing files, dead ends, endless loops), the endings
// it reaches and the lines it plays make a report.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QList>
#include <QString>

#include "FileKinds.h"
#include "FindingKinds.h"
#include "GlobalsStore.h"
#include "QivVariables.h"
#include "StoryDriver.h"

class TQivParser;

struct TExploreOptions
{
    QString Script;
    // Where the story starts; empty: its first line.
    QString Label;
    // Start from the globals each product saved, rather than from none.
    bool SavedGlobals = false;
    // Playthroughs in a row, each from the globals an ending of the last one left.
    int Runs = 1;
    // Distinct choice states explored at the most, and seconds spent from the start of the
    // load; 0: no limit.
    int64_t MaxStates = 100'000;
    double MaxSeconds = 0;
    // The resident memory, in MB of 2^20 bytes, past which the exploration stops; 0: half
    // of what the machine gives the process (DefaultExploreMemoryMB).
    int64_t MaxMemoryMB = 0;
    // Past a limit: this many random playthroughs, seeded by Seed.
    int Random = 0;
    uint64_t Seed = 0;
    // Lines a path may play without waiting for the reader before it counts as endless.
    int64_t MaxLines = TStoryDriver::DefaultMaxLines;
    int Jobs = 1;
};

// A path: the choices made, each counted from 1; 0 separates playthroughs.
using TChoicePath = QList<int>;

struct TExploreFinding
{
    // One of --explore's rows.
    TFindingKind Kind = TFindingKind::Error;
    // Expanded line, from 0.
    int Line = 0;
    QString Message;
    TChoicePath Path;
    // A missing file: its kind, as the command that names it declares.
    std::optional<TFileKind> FileKind = std::nullopt;
};

struct TExploreEnding
{
    // Expanded line, from 0: the exit, or the script's last line.
    int Line = 0;
    bool Exit = false;
    // The playthrough (from 1) that reached it.
    int Run = 1;
    // Distinct paths that reach it, at most PathCap; Endless: more, through a loop.
    uint64_t Paths = 0;
    bool Endless = false;
    // The different globals it leaves, at most MaxGlobalSets of them.
    QList<QList<TQivVariable>> Globals;
    TChoicePath Path;
};

struct TExploreReport
{
    QList<TExploreFinding> Findings;
    QList<TExploreEnding> Endings;
    // How often each expanded line was played.
    std::vector<uint32_t> LinesRun;
    int64_t States = 0;
    // Distinct complete paths: to an ending or to where the story stops.
    uint64_t Paths = 0;
    bool PathsEndless = false;
    // Branches played, random playthroughs included.
    int64_t Branches = 0;
    // A limit ended the exploration before every state was explored.
    bool Partial = false;
    QString PartialReason;
    int RandomRuns = 0;
    uint64_t Seed = 0;
    double Seconds = 0;
    int Runs = 1;
};

class TStoryExplorer
{
public:
    static constexpr uint64_t PathCap = 1'000'000'000;
    static constexpr int MaxGlobalSets = 8;

    explicit TStoryExplorer(TExploreOptions options);
    ~TStoryExplorer();

    // Loads the script once, for every job; fails with the reason when it cannot be read or
    // the label is missing.
    void Load();
    // Loads first when Load was not called.
    TExploreReport Explore();

    // The script as loaded, for naming the report's lines.
    const TQivParser &Document() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// "2,1,3", "1,2 / 3"; "none" for no choice.
QString FormatChoicePath(const TChoicePath &path);
// Reads "2,1,3" or "1,2 / 3"; fails with the reason.
TChoicePath ParseChoicePath(const QString &text);

// The program's command line: qivparser [options] [SCRIPT [LABEL]].
#pragma once

#include <QString>
#include <QStringList>

#include "StoryDriver.h"

struct TAppOptions
{
    QString Script;
    QString Label;
    bool HasScript = false;
    bool HasLabel = false;
    // Every console line is also written to standard error.
    bool LogToStderr = false;
    // Failures are logged as "Error: ..." instead of opening the error box.
    bool NoErrorBox = false;
    // As if the settings file turned Debug and the three Show...OnStartup keys on.
    bool Debug = false;
    // Check the script without playing it, print its problems and exit.
    bool Check = false;
    // With Check or Explore: warnings count as problems for the exit status.
    bool Strict = false;
    // Explore every path of the story without playing it in a window.
    bool Explore = false;
    bool Globals = false;
    int Runs = 1;
    QString JsonPath;
    QString LcovPath;
    QString DotPath;
    qint64 MaxStates = 100'000;
    double MaxSeconds = 0;
    // 0: half of what the machine gives the program.
    qint64 MaxMemoryMB = 0;
    qint64 MaxLines = TStoryDriver::DefaultMaxLines;
    int Random = 0;
    bool HasSeed = false;
    quint64 Seed = 0;
    // 0: the cores the process may run on.
    int Jobs = 0;
    // Play these choices by themselves, then pause ("2,1,3"; playthroughs split by "/").
    QString Path;
    // Breakpoints to set before the story starts: "FILE:LINE", lines counted from 1. Any of
    // them turns Debug on, so that the pause can be continued.
    QStringList Breaks;
    // Start at the place kept when the window last closed on this story.
    bool Continue = false;
    // A window of its own, even when another window could take the story.
    bool NewWindow = false;
    bool ShowHelp = false;
    bool ShowVersion = false;
    // Empty when the arguments were understood.
    QString Error;
    // The settings file; empty means the one the program finds (beside it, or in the
    // configuration folder).
    QString SettingsPath;
};

// Arguments without the program name.
TAppOptions ParseAppOptions(const QStringList &args);
// Whether the start only opens its story, so that a window already open can take it over:
// a label, a place to continue from, breakpoints, a path or the debugger ask for a window
// of its own, as does --new-window.
bool HandsStoryOver(const TAppOptions &options);
QString UsageText();
QString ExploreHelpText();

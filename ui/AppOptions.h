// The program's command line: qivparser [options] [SCRIPT [LABEL]].
#pragma once

#include <QString>
#include <QStringList>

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
    // With Check: warnings count as problems for the exit status.
    bool Strict = false;
    // Breakpoints to set before the story starts: "FILE:LINE", lines counted from 1. Any of
    // them turns Debug on, so that the pause can be continued.
    QStringList Breaks;
    // Start at the place kept when the window last closed on this story.
    bool Continue = false;
    bool ShowHelp = false;
    bool ShowVersion = false;
    // Empty when the arguments were understood.
    QString Error;
    // The settings file; empty means the one beside the program.
    QString SettingsPath;
};

// Arguments without the program name.
TAppOptions ParseAppOptions(const QStringList &args);
QString UsageText();

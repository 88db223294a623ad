// Checking a script without playing it: its includes, its labels, the files its commands
// name, every command's parameters, the text blocks and the markup of its text lines. Each
// problem is worded as playing would report it.
#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "FileKinds.h"
#include "FindingKinds.h"

struct TScriptProblem
{
    // The file as the script names it.
    QString File;
    // Counted from 1 in that file.
    int Line = 0;
    QString Message;
    // One of the check's rows.
    TFindingKind Kind = TFindingKind::BadParameter;

    // Something playing passes over in silence rather than refuses.
    bool Warning() const { return IsWarning(Kind); }

    // What a file the line names gave: the kind its command declares for it.
    std::optional<TFileKind> FileKind = std::nullopt;
};

// Reads the script with its includes and returns its problems and warnings, sorted by file
// and line. Fails with the reason when the script itself cannot be read.
QList<TScriptProblem> CheckScript(const QString &path);

// "FILE:LINE: message", "FILE:LINE: warning: message"
QString FormatProblem(const TScriptProblem &problem);

class TQivParser;

// Every label that a command of the loaded script can jump to, in script order, found as the
// check finds them: goto, gotoif, call, item, button, the command of a condition, ...
QStringList JumpTargets(const TQivParser &doc);

// A label that the command of a line (from 0) can jump to.
struct TJumpTarget
{
    int Line = 0;
    QString Label;
};

// JumpTargets with the line of each.
QList<TJumpTarget> LineJumpTargets(const TQivParser &doc);

struct TNamedFile;

// Every file and font face that a command of the loaded script names, in script order, read
// as the check reads each command, with whether playing would find it. jumpTargets, when
// given, gets what JumpTargets gives, from the same reading.
QList<TNamedFile> NamedFiles(const TQivParser &doc, QStringList *jumpTargets = nullptr);

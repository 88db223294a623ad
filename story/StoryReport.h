// What a running story reports besides its log lines: a failure, a file it misses (of the
// kind its command names, when known) or a pose a character line names that its character
// lacks. The window shows failures, the explorer makes findings of all three.
#pragma once

#include <optional>

#include <QString>

#include "FileKinds.h"
#include "FindingKinds.h"

struct TStoryReport
{
    // Error, MissingFile or MissingPose.
    TFindingKind Kind = TFindingKind::Error;
    std::optional<TFileKind> File = std::nullopt;
    // The line played last when it came (from 0; -1 before any).
    int Line = -1;
    // In the words the console shows.
    QString Text;
};

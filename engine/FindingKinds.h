// Every kind of problem, warning and finding that --check and --explore report, one row each:
// the word the reports and the help use, whether it is a warning, and its line of help. The
// reports name a row rather than a free word, and the help texts list the rows.
#pragma once

#include <span>

#include <QString>

enum class TFindingKind
{
    // --check's problems.
    LabelNotFound,
    DuplicateLabel,
    FileNotFound,
    OutsideStory,
    UnreadableFile,
    BadPicture,
    BadSound,
    Unregistered,
    UnknownCommand,
    BadParameter,
    Include,
    BlockClose,
    CharacterLine,
    Markup,
    // --check's warnings.
    DroppedMarkup,
    NearName,
    UndefinedPose,
    FontFace,
    UnclosedBlock,
    IgnoredVolume,
    OtherExtension,
    DamagedPicture,
    // --explore's findings.
    // A failure that playing shows in its error box.
    Error,
    MissingFile,
    // A character line names a pose its character lacks (playing logs it and shows none).
    MissingPose,
    // A choice with nothing to choose.
    DeadEnd,
    EndlessLoop,
    // Lines and labels no path reaches: a warning.
    Unreached,
};

enum class TFindingTool
{
    Check,
    Explore,
};

// A problem fails the check, a finding the exploration; a warning only with --strict.
enum class TFindingSeverity
{
    Problem,
    Finding,
    Warning,
};

struct TFindingRow
{
    TFindingKind Kind;
    TFindingTool Tool;
    TFindingSeverity Severity;
    const char *Name;
    const char *Help;
};

// What a report says, under its row; an empty text says nothing.
struct TFindingText
{
    TFindingKind Kind = TFindingKind::Error;
    QString Text;
};

// Every row, in the order of TFindingKind, which is the order of the help.
std::span<const TFindingRow> FindingRows();

const TFindingRow &FindingRow(TFindingKind kind);
// "label-not-found", "missing-file", "unreached", ...
QString FindingKindName(TFindingKind kind);
bool IsWarning(TFindingKind kind);

// The rows of the tool with this severity, one a line: "  name   help", the help wrapped
// under itself.
QString FindingsHelp(TFindingTool tool, TFindingSeverity severity);
// Every row of the tool, whatever its severity.
QString FindingsHelp(TFindingTool tool);

// The script document and the command-line splitter: a loaded script is its lines with
// includes expanded, a cursor, a call stack and the folder it came from. It executes
// nothing itself; the host's interpreter step reads it and moves the cursor.
#pragma once

#include <algorithm>
#include <functional>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "StateFields.h"

using TStringArray = QStringList;

// One parsed command line: the name as written and its parameters.
struct TCmdData
{
    QString Name;
    TStringArray Params;
};

// The interpreter's state, and the result of every command handler.
enum TRunState : int
{
    rsRunning = 0,
    rsWaitClick = 1,
    rsWaitMenu = 2,
    rsWaitDelay = 3,
    rsWaitSound = 4,
    rsQuit = 5,
    rsWaitButton = 6,
};

// Splits «@name p1, p2, "p, 3"»; fails when the line does not begin with "@".
void ParseCommand(const QString &line, TCmdData &cmd);
// The first index at or after pos whose character is in chars; text.size() when none is.
qsizetype ScanTo(const QString &text, qsizetype pos, QStringView chars);
// The characters from first up to, not including, last; empty when last is not after first.
QString CopyRange(const QString &text, qsizetype first, qsizetype last);
// Removes a pair of double quotes that encloses the whole text.
void Unquote(QString &text);

// Where a line of the expanded script comes from.
struct TLineOrigin
{
    // The file as the script names it: the main script as it was given to LoadScript, an
    // include as its directive writes it. Empty for lines set without a file.
    QString File;
    // Counted from 0 in that file.
    int Line = 0;
};

// Expanded lines First, First + 1, ... are lines FileLine, FileLine + 1, ... of File, up to
// the next run: one record per stretch, however long the script.
struct TOriginRun
{
    int First = 0;
    int FileLine = 0;
    QString File;
};

// An include directive that could not be expanded, where it stands.
struct TIncludeProblem
{
    TLineOrigin Where;
    QString Message;
};

extern const QStringList ImageExts;
extern const QStringList MusicExts;
extern const QStringList SoundExts;

// Where the story stands in its document: the next line and the open calls' return lines
// (the bottom of the stack first).
struct TDocPlace
{
    int Line = 0;
    QList<int> Stack;

    template <typename S, typename V> static void Fields(S &s, V &v)
    {
        v("line", s.Line, fdDecides);
        v("stack", s.Stack, fdDecides);
    }

    // Qt 6.4 compares two empty lists with memcmp on a null pointer, which the sanitizers
    // refuse; std::equal does not.
    friend bool operator==(const TDocPlace &a, const TDocPlace &b)
    {
        return a.Line == b.Line
            && std::equal(a.Stack.cbegin(), a.Stack.cend(), b.Stack.cbegin(), b.Stack.cend());
    }
};

class TQivParser
{
public:
    using TEvent = std::function<void(TQivParser *)>;

    // Includes nest at most this deep.
    static constexpr int MaxIncludeDepth = 32;
    // Includes may make a script at most this long.
    static constexpr qint64 MaxScriptLines = 10'000'000;

    // problems: when given, a directive that cannot be expanded is noted there and left out,
    // and the load goes on; otherwise it fails the load. The script itself must be readable.
    void LoadScript(const QString &path, QList<TIncludeProblem> *problems = nullptr);

    // How long includes may make a script, and how often directives may be followed to
    // expand it; MaxScriptLines unless set otherwise.
    void SetMaxScriptLines(qint64 lines) { FMaxScriptLines = lines; }

    // The work of the last load's includes, failed or not: the lines of the files read and
    // the directives followed.
    qint64 LoadWork() const { return FLoadWork; }

    // Expands include directives; names resolve against the script folder.
    void ExpandIncludes(QStringList &lines);
    // Replaces the lines without reading a file (the labels are indexed again).
    void SetLines(const QStringList &lines);
    // Takes the script that fresh loaded, with its folder, origins and labels; the cursor, the
    // stack and the events stay this document's. Nothing is fired.
    void TakeScript(TQivParser &&fresh);
    // Takes a script loaded elsewhere as a load of it here would: the cursor on its first
    // line, no open calls, and the load's events fired. A copy shares the lines and their
    // label index.
    void TakeLoaded(TQivParser loaded);
    // Replaces the return lines of the open calls, the bottom of the stack first.
    void SetStackFrames(const QList<int> &returnLines);

    TLineOrigin Origin(int line) const;
    // The expanded line that is line fileLine (from 0) of file, where file is either the name
    // the script uses for it or that name's last part; the first one when the file is
    // included more than once; -1 when there is none.
    int FindSourceLine(const QString &file, int fileLine) const;
    // Whether some line of the expanded script comes from file, named as FindSourceLine
    // takes it.
    bool HasSourceFile(const QString &file) const;

    const QList<TOriginRun> &Origins() const { return FOrigins; }

    // The path the script was loaded from, as it was given; empty before a load.
    const QString &ScriptPath() const { return FScriptPath; }

    int FindLabel(const QString &name) const;
    void Call(int line);
    void Return();
    void ClearStack();
    void Restart();

    void NextLine() { SetCursor(FCurrentLine + 1); }

    // Moves the cursor to line; the debugger hears of it as of any other move, once when
    // an update batch is open.
    void SetCursor(int line)
    {
        FCurrentLine = line;
        if (FUpdateCount <= 0) {
            Fire(FOnCursorChanged);
        }
    }

    // The cursor: index of the next line to execute.
    int CurrentLine() const { return FCurrentLine; }

    void BeginUpdate() { ++FUpdateCount; }

    void EndUpdate();

    QString ImagesFolder() const { return FScriptFolder + QStringLiteral("images/"); }

    QString MusicFolder() const { return FScriptFolder + QStringLiteral("music/"); }

    QString SoundFolder() const { return FScriptFolder + QStringLiteral("sound/"); }

    QString FontsFolder() const { return FScriptFolder + QStringLiteral("fonts/"); }

    const QStringList &Lines() const { return FLines; }

    int LineCount() const { return static_cast<int>(FLines.size()); }

    // Changes whenever the lines do, so that what is kept for each line is known to be stale.
    quint64 Generation() const { return FGeneration; }

    const QString &ScriptFolder() const { return FScriptFolder; }

    // Return lines of the active calls, the top of the stack first.
    QList<int> StackFrames() const;

    int StackDepth() const { return static_cast<int>(FStack.size()); }

    TDocPlace Place() const { return TDocPlace { FCurrentLine, FStack }; }

    // Moves the cursor and replaces the stack, each told as its own change.
    void SetPlace(const TDocPlace &place);

    TEvent FOnLoaded;
    TEvent FOnStackChanged;
    TEvent FOnCursorChanged;

private:
    // Called whenever FLines changes: labels are indexed anew and the generation moves on.
    void IndexLabels();
    void Fire(const TEvent &event);

    QStringList FLines;
    QList<TOriginRun> FOrigins;
    QString FScriptPath;
    QString FScriptFolder;
    qint64 FMaxScriptLines = MaxScriptLines;
    qint64 FLoadWork = 0;
    int FCurrentLine = 0;
    QList<int> FStack; // return lines, top at the back
    int FUpdateCount = 0;
    quint64 FGeneration = 0;
    // Case-folded label name -> first line that carries it.
    QHash<QString, int> FLabels;
};

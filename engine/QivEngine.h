// The script document and the command-line splitter: the document is where the story stands
// in its script (a cursor and a call stack) and points at the script, which it shares with
// every other document of it. It executes nothing itself; the host's interpreter step reads
// it and moves the cursor.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "Script.h"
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

    static constexpr int MaxIncludeDepth = TScript::MaxIncludeDepth;
    static constexpr qint64 MaxScriptLines = TScript::MaxScriptLines;

    // Reads the script at path and opens it as OpenScript does. problems: as TScript::Load
    // takes them. A load that fails leaves an empty script of that path, and those who show
    // the lines hear of it as of a load.
    void LoadScript(const QString &path, QList<TIncludeProblem> *problems = nullptr);

    // How long includes may make a script, and how often directives may be followed to
    // expand it; MaxScriptLines unless set otherwise.
    void SetMaxScriptLines(qint64 lines) { FMaxScriptLines = lines; }

    // The work of the last load's includes, failed or not: the lines of the files read and
    // the directives followed.
    qint64 LoadWork() const { return FLoadWork; }

    // Replaces the script with lines of no file, in the same folder; the cursor and the stack
    // stay.
    void SetLines(const QStringList &lines);
    // Takes another script as a reload does: the cursor, the stack and the events stay this
    // document's. Nothing is fired.
    void SetScript(TScript::TPtr script);
    // Takes a script as a load of it would: the cursor on its first line, no open calls, and
    // the load's events fired.
    void OpenScript(TScript::TPtr script);
    // Replaces the return lines of the open calls, the bottom of the stack first.
    void SetStackFrames(const QList<int> &returnLines);

    // Never null; shared with whoever else plays it, and whole for as long as they hold it.
    const TScript::TPtr &Script() const { return FScript; }

    TLineOrigin Origin(int line) const { return FScript->Origin(line); }

    int FindSourceLine(const QString &file, int fileLine) const
    {
        return FScript->FindSourceLine(file, fileLine);
    }

    bool HasSourceFile(const QString &file) const { return FScript->HasSourceFile(file); }

    const QList<TOriginRun> &Origins() const { return FScript->Origins(); }

    // The path the script was loaded from, as it was given; empty before a load.
    const QString &ScriptPath() const { return FScript->Path(); }

    int FindLabel(const QString &name) const { return FScript->FindLabel(name); }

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

    QString ImagesFolder() const { return ScriptFolder() + QStringLiteral("images/"); }

    QString MusicFolder() const { return ScriptFolder() + QStringLiteral("music/"); }

    QString SoundFolder() const { return ScriptFolder() + QStringLiteral("sound/"); }

    QString FontsFolder() const { return ScriptFolder() + QStringLiteral("fonts/"); }

    const QStringList &Lines() const { return FScript->Lines(); }

    int LineCount() const { return FScript->LineCount(); }

    // Changes whenever the script does.
    quint64 Generation() const { return FGeneration; }

    const QString &ScriptFolder() const { return FScript->Folder(); }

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
    void Fire(const TEvent &event);

    TScript::TPtr FScript = TScript::Empty();
    qint64 FMaxScriptLines = MaxScriptLines;
    qint64 FLoadWork = 0;
    int FCurrentLine = 0;
    QList<int> FStack; // return lines, top at the back
    int FUpdateCount = 0;
    quint64 FGeneration = 0;
};

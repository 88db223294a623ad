/*
 * Splits command lines into a name and parameters, and keeps a story's place in its script: a
 * cursor and a stack of return lines. Every replacement of the script goes through SetScript,
 * which fires no event, while loading and opening also reset the place and tell the listeners.
 * Calls push the cursor and returns pop it; both end in SetCursor, whose event waits while an
 * update batch is open.
 */
#include "QivEngine.h"

#include <algorithm>

#include "QivErrors.h"

const QStringList ImageExts = { QStringLiteral("jpg"), QStringLiteral("jpeg"),
    QStringLiteral("png"), QStringLiteral("bmp") };
const QStringList MusicExts = { QStringLiteral("mp3"), QStringLiteral("ogg") };
const QStringList SoundExts = { QStringLiteral("wav"), QStringLiteral("mp3"),
    QStringLiteral("flac"), QStringLiteral("aif"), QStringLiteral("ogg") };

// For example, @show a b, "x, y",,c gives the name show and the parameters a b, then x, y without
// its quotes, then an empty one, then c. A comma at the very end adds no parameter, and an
// unclosed quote keeps later commas as text.
void ParseCommand(const QString &line, TCmdData &cmd)
{
    cmd.Name.clear();
    cmd.Params.clear();
    if (line.isEmpty() || line.front() != QLatin1Char('@')) {
        throw EQivError(QStringLiteral("\"%1\" - not a command, missing \"@\" symbol").arg(line));
    }

    const qsizetype n = line.size();
    qsizetype nameEnd = line.indexOf(QLatin1Char(' '), 1);
    if (nameEnd < 0) {
        nameEnd = n;
    }
    cmd.Name = line.mid(1, nameEnd - 1);

    // Blanks outside quotes are dropped at both ends of a parameter and kept inside it, so a
    // parameter is the text from its first kept character to its last, quotes and all; then
    // a pair of quotes that encloses it is removed.
    qsizetype first = -1;
    qsizetype last = -1;
    bool inQuotes = false;
    auto take = [&] {
        // A lone quote has first equal to last and stays; for "" the range becomes empty.
        if (last > first && line.at(first) == QLatin1Char('"')
            && line.at(last) == QLatin1Char('"')) {
            ++first;
            --last;
        }
        cmd.Params.append(line.mid(first, last - first + 1));
        first = -1;
    };
    for (qsizetype i = nameEnd; i < n; ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('"')) {
            // The quote falls through to be kept, so that take can see whether a pair encloses the
            // parameter.
            inQuotes = !inQuotes;
        } else if (!inQuotes && c == QLatin1Char(',')) {
            if (first >= 0) {
                take();
            } else {
                cmd.Params.append(QString());
            }
            continue;
        } else if (!inQuotes && c == QLatin1Char(' ')) {
            continue;
        }
        if (first < 0) {
            first = i;
        }
        last = i;
    }
    if (first >= 0) {
        take();
    }
}

qsizetype ScanTo(const QString &text, qsizetype pos, QStringView chars)
{
    const qsizetype n = text.size();
    for (qsizetype i = qMax<qsizetype>(pos, 0); i < n; ++i) {
        if (chars.contains(text.at(i))) {
            return i;
        }
    }
    return n;
}

QString CopyRange(const QString &text, qsizetype first, qsizetype last)
{
    // The guard matters: mid takes a length of -1 as everything to the end.
    if (last <= first) {
        return QString();
    }
    return text.mid(first, last - first);
}

void Unquote(QString &text)
{
    if (text.size() >= 2 && text.front() == QLatin1Char('"') && text.back() == QLatin1Char('"')) {
        text = text.mid(1, text.size() - 2);
    }
}

void TQivParser::LoadScript(const QString &path, QList<TIncludeProblem> *problems)
{
    // A load tells the debugger through its own events, not through cursor moves.
    FStack.clear();
    FCurrentLine = 0;
    Fire(FOnStackChanged);
    FLoadWork = 0;
    TScript::TPtr loaded;
    try {
        loaded = TScript::Load(path, problems, FMaxScriptLines, &FLoadWork);
    } catch (const EQivError &) {
        // Those who show the lines hear that there are none now.
        SetScript(TScript::FromLines(QStringList(), path, ScriptFolder()));
        Fire(FOnLoaded);
        throw;
    }
    OpenScript(std::move(loaded));
}

void TQivParser::SetLines(const QStringList &lines)
{
    SetScript(TScript::FromLines(lines, ScriptPath(), ScriptFolder()));
}

void TQivParser::SetScript(TScript::TPtr script)
{
    Q_ASSERT(script);
    FScript = std::move(script);
    // Rises even when the same script is set again.
    ++FGeneration;
}

void TQivParser::OpenScript(TScript::TPtr script)
{
    FStack.clear();
    // The place and the script are all set before the first event, so handlers see the new state.
    FCurrentLine = 0;
    SetScript(std::move(script));
    Fire(FOnLoaded);
    Fire(FOnStackChanged);
}

void TQivParser::SetStackFrames(const QList<int> &returnLines)
{
    FStack = returnLines;
    Fire(FOnStackChanged);
}

void TQivParser::Call(int line)
{
    // The cursor is already the next line to execute: with it at 11, Call(40) pushes 11 and Return
    // resumes there.
    FStack.append(FCurrentLine);
    Fire(FOnStackChanged);
    SetCursor(line);
}

void TQivParser::Return()
{
    if (FStack.isEmpty()) {
        throw EQivError(QStringLiteral("At the top stack level, nowhere to return."));
    }
    const int line = FStack.takeLast();
    Fire(FOnStackChanged);
    SetCursor(line);
}

void TQivParser::SetPlace(const TDocPlace &place)
{
    // Not !=: see TDocPlace's comparison.
    if (!std::equal(FStack.cbegin(), FStack.cend(), place.Stack.cbegin(), place.Stack.cend())) {
        FStack = place.Stack;
        Fire(FOnStackChanged);
    }
    SetCursor(place.Line);
}

void TQivParser::ClearStack()
{
    FStack.clear();
    Fire(FOnStackChanged);
    SetCursor(0);
}

void TQivParser::Restart()
{
    ClearStack();
}

void TQivParser::EndUpdate()
{
    const int before = FUpdateCount--;
    // Only the end of the outermost batch fires, once, whether or not the cursor moved.
    if (before == 1 && FUpdateCount <= 0) {
        Fire(FOnCursorChanged);
    }
}

QList<int> TQivParser::StackFrames() const
{
    QList<int> frames;
    frames.reserve(FStack.size());
    for (auto it = FStack.crbegin(); it != FStack.crend(); ++it) {
        frames.append(*it);
    }
    return frames;
}

void TQivParser::Fire(const TEvent &event)
{
    // Calling an empty std::function would throw.
    if (event) {
        event(this);
    }
}

/*
 * Decides before each line whether the story halts there. The set of breakpoints and the step
 * recorded by Resume are the two grounds for a pause, and PauseBefore weighs both. A pause is only
 * a flag that others can query: nothing blocks here, and the listener is told when it begins and
 * ends. Resume marks the line the story goes on from, and the next PauseBefore uses that mark up.
 * Console words end in the same public calls.
 */
#include "StoryDebugger.h"

#include <algorithm>

#include "QivErrors.h"
#include "StoryLines.h"

// The document is held by reference and must outlive the debugger. Log, BreakpointsChanged and
// PauseChanged are called without a test, so the listener must supply them: an empty std::function
// throws when called.
TStoryDebugger::TStoryDebugger(TQivParser &document, TListener listener)
    : FDoc(document)
    , FListener(std::move(listener))
{ }

QString TStoryDebugger::DescribeLine(int line) const
{
    const TLineOrigin where = FDoc.Origin(line);
    if (where.File.isEmpty()) {
        return QStringLiteral("line %1").arg(line + 1);
    }
    return QStringLiteral("line %1 (%2:%3)")
        .arg(QString::number(line + 1), where.File, QString::number(where.Line + 1));
}

void TStoryDebugger::ToggleBreakpoint(int line)
{
    SetBreakpoint(line, !HasBreakpoint(line));
}

void TStoryDebugger::SetBreakpoint(int line, bool on)
{
    if (line < 0 || line >= FDoc.LineCount()) {
        throw EQivError(QStringLiteral("Line %1 is not a line of the script.").arg(line + 1));
    }
    // Setting a breakpoint to the state it already has neither logs nor notifies.
    if (HasBreakpoint(line) == on) {
        return;
    }
    if (on) {
        FBreakpoints.insert(line);
        FListener.Log(QStringLiteral("Breakpoint set at %1.").arg(DescribeLine(line)));
    } else {
        FBreakpoints.remove(line);
        FListener.Log(QStringLiteral("Breakpoint removed at %1.").arg(DescribeLine(line)));
    }
    FListener.BreakpointsChanged();
}

QList<int> TStoryDebugger::Breakpoints() const
{
    // A QSet has no order of its own, hence the sort.
    QList<int> lines(FBreakpoints.cbegin(), FBreakpoints.cend());
    std::sort(lines.begin(), lines.end());
    return lines;
}

int TStoryDebugger::FindBreakpointLine(const QString &where) const
{
    // A file name may hold a colon of its own: the number follows the last one.
    const qsizetype colon = where.lastIndexOf(QLatin1Char(':'));
    bool isNumber = false;
    // Without a colon the index is -1, so the slice starts at 0 and takes the whole text.
    // "a:b.qiv:7" splits at index 7 into file "a:b.qiv" and number 7.
    const int number = where.sliced(colon + 1).trimmed().toInt(&isNumber);
    if (colon >= 0) {
        const QString file = where.left(colon).trimmed();
        if (!FDoc.HasSourceFile(file)) {
            throw EQivError(QStringLiteral("No such file in the script: \"%1\".").arg(file));
        }
    }
    int line = -1;
    // Text that is not a number, zero and negatives leave line at -1 and end in the error below.
    if (isNumber && number > 0) {
        if (colon < 0) {
            line = number <= FDoc.LineCount() ? number - 1 : -1;
        } else {
            line = FDoc.FindSourceLine(where.left(colon).trimmed(), number - 1);
        }
    }
    if (line < 0) {
        throw EQivError(QStringLiteral("No such line in the script: %1").arg(where));
    }
    return line;
}

bool TStoryDebugger::PauseBefore(int line, bool inTextBlock)
{
    if (line == FResumeLine) {
        FResumeLine = -1;
        return false;
    }
    // The mark serves one call only, even when a different line comes up, so a later return to the
    // marked line can pause at its breakpoint.
    FResumeLine = -1;
    // Breakpoints skip the line-kind test below, so one on a comment or label still pauses.
    bool pause = FBreakpoints.contains(line);
    // Steps stop only where something happens, not on comments, labels or empty lines.
    if (!pause && FStepMode != TStepMode::None
        && LineKind(FDoc.Lines().at(line), inTextBlock) != TLineKind::Skip) {
        // For a step begun at depth 1, Over passes lines at depth 2 and stops at 1 or 0, Out stops
        // only at 0, and Into stops at any depth.
        const int depth = FDoc.StackDepth();
        pause = FStepMode == TStepMode::Into
            || (FStepMode == TStepMode::Over && depth <= FStepDepth)
            || (FStepMode == TStepMode::Out && depth < FStepDepth);
    }
    if (!pause) {
        return false;
    }
    // Any pause ends the step, even one caused by a breakpoint on the way. The state is settled
    // before the listener is called, so it already sees Paused() as true.
    FStepMode = TStepMode::None;
    FPaused = true;
    FListener.Log(QStringLiteral("Paused before %1.").arg(DescribeLine(line)));
    FListener.PauseChanged(line);
    return true;
}

void TStoryDebugger::Resume(TStepMode mode)
{
    // Overwrites any step still pending, so Continue without a pause cancels one.
    FStepMode = mode;
    FStepDepth = FDoc.StackDepth();
    // Out of the story's first level there is nothing to return from: it runs on.
    if (mode == TStepMode::Out && FStepDepth == 0) {
        FStepMode = TStepMode::None;
    }
    if (FPaused) {
        FPaused = false;
        // Without this mark a breakpoint on the current line would pause again before the line
        // could run.
        FResumeLine = FDoc.CurrentLine();
        FListener.PauseChanged(-1);
    }
}

// Unlike Resume, this leaves no resume mark and drops the kept click; breakpoints stay.
void TStoryDebugger::EndPause()
{
    FStepMode = TStepMode::None;
    FResumeLine = -1;
    FKeptClick = false;
    if (FPaused) {
        FPaused = false;
        FListener.PauseChanged(-1);
    }
}

void TStoryDebugger::Continue()
{
    Resume(TStepMode::None);
}

void TStoryDebugger::StepOver()
{
    Resume(TStepMode::Over);
}

void TStoryDebugger::StepInto()
{
    Resume(TStepMode::Into);
}

void TStoryDebugger::StepOut()
{
    Resume(TStepMode::Out);
}

bool TStoryDebugger::KeepClick(TRunState state)
{
    if (!FPaused || state != rsRunning) {
        return false;
    }
    // A flag, not a count: several clicks during a pause leave one. Resume does not clear it, so
    // it can still be taken once the story goes on.
    FKeptClick = true;
    return true;
}

bool TStoryDebugger::TakeKeptClick()
{
    const bool kept = FKeptClick;
    FKeptClick = false;
    return kept;
}

void TStoryDebugger::Forget()
{
    EndPause();
    if (!FBreakpoints.isEmpty()) {
        FBreakpoints.clear();
        FListener.BreakpointsChanged();
    }
}

// The words begin with "." so that no script command can be taken for one; an entry
// beginning with "." is a word or a mistake.
void TStoryDebugger::Word(const QString &entry)
{
    // ".break story.qiv:12" gives the word ".break" and the argument "story.qiv:12".
    const qsizetype blank = entry.indexOf(QLatin1Char(' '));
    const QString word = blank < 0 ? entry : entry.left(blank);
    const QString argument = blank < 0 ? QString() : entry.sliced(blank + 1).trimmed();
    static const QStringList plainWords { QStringLiteral(".breaks"), QStringLiteral(".continue"),
        QStringLiteral(".step"), QStringLiteral(".stepin"), QStringLiteral(".stepout") };
    const bool isBreak = word == QLatin1String(".break");
    const bool isHelp = word == QLatin1String(".help");
    if (!isBreak && !isHelp && !plainWords.contains(word)) {
        throw EQivError(QStringLiteral("Unknown debugger word \"%1\". Words: .break, %2, .help.")
                            .arg(word, plainWords.join(QStringLiteral(", "))));
    }
    if (!isBreak && !isHelp && !argument.isEmpty()) {
        throw EQivError(QStringLiteral("%1 takes nothing after it.").arg(word));
    }
    // Unknown words and stray arguments have failed before this echo; a missing help or a bad
    // .break line fails after it.
    FListener.Log(QStringLiteral(">> ") + entry);
    if (isHelp) {
        if (!FHelp) {
            throw EQivError(QStringLiteral("This program has no reference to show."));
        }
        for (const QString &line : FHelp(argument)) {
            FListener.Log(line);
        }
        return;
    }
    if (isBreak) {
        if (argument.isEmpty()) {
            throw EQivError(QStringLiteral(".break needs a line: .break LINE or .break FILE:LINE"));
        }
        // Toggles, so giving the same line twice removes the breakpoint.
        ToggleBreakpoint(FindBreakpointLine(argument));
    } else if (word == QLatin1String(".breaks")) {
        const QList<int> lines = Breakpoints();
        if (lines.isEmpty()) {
            FListener.Log(QStringLiteral("No breakpoints."));
        }
        for (int line : lines) {
            FListener.Log(QStringLiteral("Breakpoint at %1: %2")
                              .arg(DescribeLine(line), FDoc.Lines().at(line)));
        }
    } else if (word == QLatin1String(".continue")) {
        Continue();
    } else if (word == QLatin1String(".step")) {
        StepOver();
    } else if (word == QLatin1String(".stepin")) {
        StepInto();
    } else {
        // Only .stepout is left here: a word added to plainWords without its own branch would step
        // out.
        StepOut();
    }
}

// Reading the script again while the story plays: the story goes on from the same line of
// text in the edited script, found by a line diff, and so do the returns of open calls and
// the breakpoints. Variables, product, characters and screen stay as they are.
#include <algorithm>

#include "LineMap.h"
#include "QivErrors.h"
#include "StoryDebugger.h"

void TStoryDebugger::ReloadScript()
{
    if (FDoc.ScriptPath().isEmpty()) {
        throw EQivError(QStringLiteral("No script is loaded."));
    }
    // Read whole first: a script that cannot be read leaves the story where it is.
    // Another script: whoever still plays the old one keeps it whole.
    TScript::TPtr fresh = TScript::Load(FDoc.ScriptPath());

    const TLineMap map(FDoc.Lines(), fresh->Lines());
    const int cursor = FDoc.CurrentLine();
    QList<int> returns = FDoc.StackFrames();
    std::reverse(returns.begin(), returns.end());
    const QList<int> breakpoints = Breakpoints();

    FDoc.SetScript(std::move(fresh));
    FListener.ScriptLoaded(FDoc.Lines());

    for (int &line : returns) {
        QString label;
        const int mapped = map.PlaceOf(line, &label);
        if (map.LineOf(line) < 0) {
            FListener.Log(
                QStringLiteral("Reloaded: line %1, where a call was to return, is gone; it returns "
                               "to %2.")
                    .arg(QString::number(line + 1), TLineMap::FallbackText(label, mapped)));
        }
        line = mapped;
    }
    FDoc.SetStackFrames(returns);

    FBreakpoints.clear();
    for (int line : breakpoints) {
        const int mapped = map.LineOf(line);
        if (mapped >= 0 && mapped < FDoc.LineCount()) {
            FBreakpoints.insert(mapped);
        } else {
            FListener.Log(
                QStringLiteral("Reloaded: the breakpoint at line %1 is gone with its line.")
                    .arg(line + 1));
        }
    }
    FListener.BreakpointsChanged();

    QString label;
    const int newCursor = map.PlaceOf(cursor, &label);
    if (map.LineOf(cursor) < 0) {
        FListener.Log(
            QStringLiteral("Reloaded: line %1 is gone; the story goes on from %2.")
                .arg(QString::number(cursor + 1), TLineMap::FallbackText(label, newCursor)));
    } else {
        FListener.Log(QStringLiteral("Reloaded: line %1 is now line %2.")
                          .arg(QString::number(cursor + 1), QString::number(newCursor + 1)));
    }
    if (FResumeLine >= 0) {
        FResumeLine = newCursor;
    }
    FDoc.SetCursor(newCursor);
    if (FPaused) {
        FListener.PauseChanged(newCursor);
    }
}

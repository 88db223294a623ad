// Reading the script again while the story plays: the story goes on from the same place in
// the edited script, found from the label above it, and so do the returns of open calls and
// the breakpoints. Variables, product, characters and screen stay as they are.
#include <algorithm>

#include <QHash>

#include "QivErrors.h"
#include "StoryDebugger.h"

namespace {

// A place in a script: so many lines after a label line, or after the start when no label
// comes before it. Occurrence tells equal labels apart: the second "#harbour" is 1.
struct TAnchor
{
    bool HasLabel = false;
    QString Label;
    int Occurrence = 0;
    int Offset = 0;

    QString Describe() const
    {
        return (HasLabel ? QLatin1Char('#') + Label : QStringLiteral("start"))
            + QStringLiteral(" + ") + QString::number(Offset);
    }
};

// The label lines of a script, indexed both ways.
class TLabelLines
{
public:
    explicit TLabelLines(const QStringList &lines)
    {
        for (int i = 0; i < lines.size(); ++i) {
            const QString &line = lines.at(i);
            if (line.startsWith(QLatin1Char('#'))) {
                FLines.append(i);
                FByName[line.sliced(1).toCaseFolded()].append(i);
            }
        }
        FLineCount = static_cast<int>(lines.size());
    }

    TAnchor AnchorOf(int line, const QStringList &lines) const
    {
        auto after = std::upper_bound(FLines.cbegin(), FLines.cend(), line);
        TAnchor anchor;
        anchor.Offset = line;
        if (after == FLines.cbegin()) {
            return anchor;
        }
        const int labelLine = *(after - 1);
        anchor.HasLabel = true;
        anchor.Label = lines.at(labelLine).sliced(1);
        const QList<int> &same = FByName.value(anchor.Label.toCaseFolded());
        anchor.Occurrence
            = static_cast<int>(std::find(same.cbegin(), same.cend(), labelLine) - same.cbegin());
        anchor.Offset = line - labelLine;
        return anchor;
    }

    // The line of the anchor here; -1 when its label is gone. A label left with fewer
    // copies than before is taken at its last one.
    int LineOf(const TAnchor &anchor) const
    {
        int base = 0;
        if (anchor.HasLabel) {
            const QList<int> same = FByName.value(anchor.Label.toCaseFolded());
            if (same.isEmpty()) {
                return -1;
            }
            base = same.at(std::min<qsizetype>(anchor.Occurrence, same.size() - 1));
        }
        return std::min(base + anchor.Offset, FLineCount);
    }

private:
    QList<int> FLines;
    QHash<QString, QList<int>> FByName;
    int FLineCount = 0;
};

} // namespace

void TStoryDebugger::ReloadScript()
{
    if (FDoc.ScriptPath().isEmpty()) {
        throw EQivError(QStringLiteral("No script is loaded."));
    }
    // Read whole first: a script that cannot be read leaves the story where it is.
    TQivParser fresh;
    fresh.LoadScript(FDoc.ScriptPath());

    const QStringList &oldLines = FDoc.Lines();
    const TLabelLines before(oldLines);
    const TLabelLines after(fresh.Lines());
    const int cursor = FDoc.CurrentLine();
    const TAnchor place = before.AnchorOf(cursor, oldLines);
    QList<int> returns = FDoc.StackFrames();
    std::reverse(returns.begin(), returns.end());
    QList<TAnchor> returnPlaces;
    for (int line : std::as_const(returns)) {
        returnPlaces.append(before.AnchorOf(line, oldLines));
    }
    QList<TAnchor> breakPlaces;
    for (int line : Breakpoints()) {
        breakPlaces.append(before.AnchorOf(line, oldLines));
    }

    FDoc.TakeScript(std::move(fresh));
    FListener.ScriptLoaded(FDoc.Lines());

    for (qsizetype i = 0; i < returns.size(); ++i) {
        const int line = after.LineOf(returnPlaces.at(i));
        if (line < 0) {
            FListener.Log(
                QStringLiteral("Reloaded: %1 is gone; a call that was to return to line %2 returns "
                               "to the start.")
                    .arg(QLatin1Char('#') + returnPlaces.at(i).Label,
                        QString::number(returns.at(i) + 1)));
        }
        returns[i] = std::max(line, 0);
    }
    FDoc.SetStackFrames(returns);

    FBreakpoints.clear();
    for (const TAnchor &anchor : std::as_const(breakPlaces)) {
        const int line = after.LineOf(anchor);
        if (line >= 0 && line < FDoc.LineCount()) {
            FBreakpoints.insert(line);
        } else {
            FListener.Log(QStringLiteral("Reloaded: the breakpoint at %1 is gone with its line.")
                              .arg(anchor.Describe()));
        }
    }
    FListener.BreakpointsChanged();

    const int line = after.LineOf(place);
    if (line < 0) {
        FListener.Log(QStringLiteral("Reloaded: #%1 is gone; the story goes on from the start.")
                          .arg(place.Label));
    } else {
        FListener.Log(
            QStringLiteral("Reloaded: line %1 is now line %2 (%3).")
                .arg(QString::number(cursor + 1), QString::number(line + 1), place.Describe()));
    }
    const int newCursor = std::max(line, 0);
    if (FResumeLine >= 0) {
        FResumeLine = newCursor;
    }
    FDoc.SetCursor(newCursor);
    if (FPaused) {
        FListener.PauseChanged(newCursor);
    }
}

// Where the lines of a script went after it was edited: a line diff between the text a place
// was taken in and the text it is used in, so that a saved place, a return line or a
// breakpoint stays on its own line of text when lines are inserted or removed anywhere.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TLineMap
{
public:
    TLineMap(const QStringList &before, const QStringList &after);

    // Whether the two texts are the same.
    bool Unchanged() const { return FUnchanged; }

    // The line of the new text that line (of the old text) became; -1 when it is gone. A
    // line edited in place (a changed line where no more lines were removed than inserted)
    // stays where it was; the line past the end maps to the new end.
    int LineOf(int line) const;

    // Where a place at line goes on: the line itself, or when it is gone the nearest label
    // above it that is still there, or else the start. label comes back with the label's
    // name (without "#") when the place fell back to one, and empty otherwise.
    int PlaceOf(int line, QString *label = nullptr) const;

    // How messages name where a place fell back to: "#label (line N)" (line from 0 here,
    // from 1 in the text), or "the start" without a label.
    static QString FallbackText(const QString &label, int line);

private:
    QStringList FBefore;
    QList<int> FMap;
    int FAfterCount = 0;
    bool FUnchanged = false;
};

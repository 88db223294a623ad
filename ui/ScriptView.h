// The script view: the lines of the loaded script, read-only, in a fixed-pitch face with
// line numbers and colour classes. It draws only the lines on screen straight from the
// document's line list, so a script of a million lines opens and scrolls at once. The
// line the story runs next is scrolled to the top and highlighted, in another colour while
// the story is paused there; a click picks a line, and its pop-up menu jumps there. The
// gutter marks breakpoints, and a click in it asks for one to be set or removed; a thin bar
// beside the numbers marks the lines played, or those of a coverage run.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QAbstractScrollArea>
#include <QFont>
#include <QSet>
#include <QStringList>

class QMenu;

// The colour classes of a script line: comments, labels, command names, numbers,
// quoted strings, symbols and the text-block markers.
enum class TScriptClass
{
    Plain,
    Comment,
    Label,
    Command,
    Number,
    String,
    Symbol,
    Block,
};

struct TScriptSpan
{
    int Start = 0;
    int Length = 0;
    TScriptClass Class = TScriptClass::Plain;

    friend bool operator==(const TScriptSpan &, const TScriptSpan &) = default;
};

// The spans of one line that are not plain text, in order.
QList<TScriptSpan> ClassifyScriptLine(const QString &line);

// The bar in the gutter beside a line: played, or covered by a coverage run and never played.
enum class TLineMark
{
    None,
    Played,
    NotPlayed,
};

class TScriptView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit TScriptView(QWidget *parent = nullptr);

    void SetLines(const QStringList &lines);

    const QStringList &Lines() const { return FLines; }

    // The line the story runs next: scrolled to the top row and highlighted.
    void SetCurrentLine(int line);

    int CurrentLine() const { return FCurrentLine; }

    // The lines marked in the gutter.
    void SetBreakpoints(const QList<int> &lines);

    bool HasBreakpoint(int line) const { return FBreakpoints.contains(line); }

    // The story is paused before the current line.
    void SetPaused(bool paused);

    bool Paused() const { return FPaused; }

    // The line picked last with the mouse (-1 before any).
    int CaretLine() const { return FCaretLine; }

    void SetCaretLine(int line);

    // The line shown in the top row.
    int TopLine() const;

    int LineHeight() const { return FLineHeight; }

    int GutterWidth() const;

    // The line at a point of the viewport, or -1 below the last one.
    int LineAt(QPoint viewportPos) const;

    // How often a line was played. Asked only for the rows on screen as they are drawn, so
    // nothing is copied as the story goes on; the owner repaints when it has played more.
    using TPlayCounts = std::function<uint32_t(int line)>;
    void SetPlayCounts(TPlayCounts counts);
    void SetShowPlayed(bool show);

    bool ShowPlayed() const { return FShowPlayed; }

    // The counts of a coverage run per line, -1 where it says nothing: shown in place of the
    // played lines until cleared or until other lines are set.
    void SetCoverage(std::vector<int64_t> counts);
    void ClearCoverage();

    bool HasCoverage() const { return FHasCoverage; }

    TLineMark Mark(int line) const;

    // Where a line's bar and breakpoint are drawn in the viewport, while it is on screen.
    QRect MarkRect(int line) const;
    QRect BreakpointRect(int line) const;

Q_SIGNALS:
    // "Jump" was chosen in the pop-up menu for the caret line.
    void JumpRequested(int line);
    // The gutter was clicked beside the line.
    void BreakpointToggled(int line);
    // A coverage run is shown, or no longer.
    void CoverageShown(bool shown);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateScrollBars();
    void PaintLine(QPainter &painter, int line, int y, int textLeft);

    QStringList FLines;
    QFont FFont;
    int FLineHeight = 13;
    int FCharWidth = 8;
    int FCurrentLine = -1;
    int FCaretLine = -1;
    QSet<int> FBreakpoints;
    bool FPaused = false;
    TPlayCounts FPlayCounts;
    bool FShowPlayed = true;
    std::vector<int64_t> FCoverage;
    bool FHasCoverage = false;
    QMenu *pmScript = nullptr;
};

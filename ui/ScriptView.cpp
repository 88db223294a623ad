/*
 * Draws a script and turns mouse presses into picks and requests. The vertical scroll bar counts
 * in lines, not pixels, so its value is the top line, and painting, hit tests and the gutter marks
 * are all worked out from it. Setters store their state and ask for a repaint; the paint pass then
 * reads that state row by row and has each line classified afresh, with nothing cached.
 * Breakpoints are not changed by a click here: the click emits a signal, and the mark appears once
 * SetBreakpoints is called. Lines are counted from 0 throughout and from 1 only in the painted
 * numbers.
 */
#include "ScriptView.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include "GraphicControls.h"

namespace {

// Colours as the script view has always shown them.
QColor ClassColor(TScriptClass cls, const QPalette &palette)
{
    // Commands and block markers share the plain text colour; PaintLine sets them apart with bold
    // type.
    switch (cls) {
    case TScriptClass::Comment:
        return ToQColor(0x008080);
    case TScriptClass::Label:
        return ToQColor(0x008000);
    case TScriptClass::Number:
        return ToQColor(0x800000);
    case TScriptClass::String:
        return ToQColor(0x000080);
    case TScriptClass::Symbol:
        return ToQColor(0xFF0000);
    default:
        return palette.color(QPalette::Text);
    }
}

bool IsSymbol(QChar c)
{
    return c == QLatin1Char(',') || c == QLatin1Char('(') || c == QLatin1Char(')')
        || c == QLatin1Char(':') || c == QLatin1Char('.');
}

const QColor BreakpointColor(0xC0, 0x20, 0x20);
// Softer than the breakpoints, so that a long run of played lines does not shout.
const QColor PlayedColor(0x4C, 0xB0, 0x50);
const QColor NotPlayedColor(0xE0, 0x60, 0x60);
// The bar beside the numbers: thin, and apart from the text and from the breakpoint mark.
constexpr int MarkWidth = 3;
// Apart from the highlight of a story that runs on.
const QColor PausedLineColor(0xFF, 0xE0, 0x80);

// Lines past this length are drawn cut: nothing of a script is that wide on a screen.
constexpr int MaxDrawnChars = 2000;

} // namespace

QList<TScriptSpan> ClassifyScriptLine(const QString &line)
{
    // Spans never reach past the drawn part of a line, so a huge line costs no more than 2000
    // characters of scanning.
    const int n = static_cast<int>(std::min<qsizetype>(line.size(), MaxDrawnChars));
    if (n == 0) {
        return {};
    }
    // Only a line that begins with the slashes is a comment; slashes after other text or after a
    // leading space stay plain.
    if (line.startsWith(QLatin1String("//"))) {
        return { { 0, n, TScriptClass::Comment } };
    }
    if (line.front() == QLatin1Char('#')) {
        return { { 0, n, TScriptClass::Label } };
    }
    // The marker must be the whole line. With a trailing space it falls through to the scan below,
    // where the colon becomes a Symbol.
    if (line == QLatin1String(":-") || line == QLatin1String("-:")) {
        return { { 0, n, TScriptClass::Block } };
    }
    QList<TScriptSpan> spans;
    int i = 0;
    // The command name runs to the first space. For "@jump 12" this gives the span 0 to 5 as
    // Command; the scan goes on at 5, skips the space and adds a Number at 6 of length 2.
    if (line.front() == QLatin1Char('@')) {
        int end = 1;
        while (end < n && line.at(end) != QLatin1Char(' ')) {
            ++end;
        }
        spans.append({ 0, end, TScriptClass::Command });
        i = end;
    }
    while (i < n) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('"')) {
            int end = i + 1;
            while (end < n && line.at(end) != QLatin1Char('"')) {
                ++end;
            }
            // Takes in the closing quote, or stops at the end of the line when there is none: an
            // unclosed "ab of three characters has end 3, and min(4, 3) keeps the span at length
            // 3.
            end = std::min(end + 1, n);
            spans.append({ i, end - i, TScriptClass::String });
            i = end;
        } else if (c.isDigit() && (i == 0 || !line.at(i - 1).isLetter())) {
            int end = i + 1;
            while (end < n && line.at(end).isDigit()) {
                ++end;
            }
            spans.append({ i, end - i, TScriptClass::Number });
            i = end;
        } else if (IsSymbol(c)) {
            spans.append({ i, 1, TScriptClass::Symbol });
            ++i;
        } else {
            ++i;
        }
    }
    return spans;
}

TScriptView::TScriptView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    FFont = QFont(QStringLiteral("Courier New"));
    FFont.setPixelSize(13);
    FFont.setStyleHint(QFont::TypeWriter);
    const QFontMetrics metrics(FFont);
    // Rows are found by dividing by the line height, so it must never be zero.
    FLineHeight = std::max(13, metrics.height());
    FCharWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::ClickFocus);
    pmScript = new QMenu(this);
    pmScript->setObjectName(QStringLiteral("pmScript"));
    // The caret line is read when the action fires, not when the menu is built, so one menu serves
    // every line.
    pmScript->addAction(QStringLiteral("Jump"), this, [this] {
        if (FCaretLine >= 0) {
            Q_EMIT JumpRequested(FCaretLine);
        }
    });
}

// Breakpoints, the paused flag and the play counts survive a change of lines; the caller has to
// replace them if they no longer fit. The new lines must be stored before UpdateScrollBars, which
// takes the range from their count.
void TScriptView::SetLines(const QStringList &lines)
{
    // A coverage run belongs to the lines it was read for.
    ClearCoverage();
    FLines = lines;
    FCurrentLine = -1;
    FCaretLine = -1;
    UpdateScrollBars();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

void TScriptView::SetCurrentLine(int line)
{
    FCurrentLine = line;
    // The bar clamps the value, so -1 scrolls to the top and highlights nothing. The repaint below
    // is still needed, because an unchanged value causes no scrolling.
    verticalScrollBar()->setValue(line);
    viewport()->update();
}

void TScriptView::SetBreakpoints(const QList<int> &lines)
{
    FBreakpoints = QSet<int>(lines.cbegin(), lines.cend());
    viewport()->update();
}

void TScriptView::SetPaused(bool paused)
{
    FPaused = paused;
    viewport()->update();
}

void TScriptView::SetCaretLine(int line)
{
    FCaretLine = line;
    viewport()->update();
}

void TScriptView::SetPlayCounts(TPlayCounts counts)
{
    FPlayCounts = std::move(counts);
    viewport()->update();
}

void TScriptView::SetShowPlayed(bool show)
{
    FShowPlayed = show;
    viewport()->update();
}

void TScriptView::SetCoverage(std::vector<int64_t> counts)
{
    FCoverage = std::move(counts);
    FHasCoverage = true;
    // The state is complete before the signal goes out, so a slot that asks HasCoverage or Mark
    // gets the new answer.
    viewport()->update();
    Q_EMIT CoverageShown(true);
}

void TScriptView::ClearCoverage()
{
    // Without this test every SetLines would announce the end of a coverage run that was never
    // shown.
    if (!FHasCoverage) {
        return;
    }
    FCoverage = {};
    FHasCoverage = false;
    viewport()->update();
    Q_EMIT CoverageShown(false);
}

TLineMark TScriptView::Mark(int line) const
{
    if (line < 0 || line >= FLines.size()) {
        return TLineMark::None;
    }
    if (FHasCoverage) {
        const int64_t count = static_cast<size_t>(line) < FCoverage.size()
            ? FCoverage[static_cast<size_t>(line)]
            : -1;
        return count > 0 ? TLineMark::Played : count == 0 ? TLineMark::NotPlayed : TLineMark::None;
    }
    return FShowPlayed && FPlayCounts && FPlayCounts(line) > 0 ? TLineMark::Played
                                                               : TLineMark::None;
}

QRect TScriptView::MarkRect(int line) const
{
    // With a gutter of 60 the bar fills x 56 to 58, right of the numbers, which end before 54. A
    // line above the top row gets a negative y.
    return QRect(
        GutterWidth() - MarkWidth - 1, (line - TopLine()) * FLineHeight, MarkWidth, FLineHeight);
}

QRect TScriptView::BreakpointRect(int line) const
{
    return QRect(3, (line - TopLine()) * FLineHeight + 2, FLineHeight - 4, FLineHeight - 4);
}

int TScriptView::TopLine() const
{
    return verticalScrollBar()->value();
}

int TScriptView::GutterWidth() const
{
    // An empty script still counts as one digit. With 12000 lines, a character width of 8 and a
    // line height of 16, the gutter is (5 + 1) * 8 + 6 + 16 = 70 pixels.
    const int digits
        = static_cast<int>(QString::number(std::max<qsizetype>(FLines.size(), 1)).size());
    // Room for the breakpoint mark left of the numbers.
    return std::max(32, (digits + 1) * FCharWidth + 6 + FLineHeight);
}

int TScriptView::LineAt(QPoint viewportPos) const
{
    const int line = TopLine() + viewportPos.y() / FLineHeight;
    return line >= 0 && line < FLines.size() ? line : -1;
}

void TScriptView::UpdateScrollBars()
{
    const int rows = std::max(1, viewport()->height() / FLineHeight);
    QScrollBar *bar = verticalScrollBar();
    // The current line may be scrolled to the top even near the end of the script.
    bar->setRange(0, std::max(0, static_cast<int>(FLines.size()) - 1));
    bar->setPageStep(rows);
    bar->setSingleStep(1);
}

void TScriptView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void TScriptView::scrollContentsBy(int /*dx*/, int /*dy*/)
{
    // The scroll bar already holds the new top line, so the distances are not needed and
    // everything is drawn again from it.
    viewport()->update();
}

void TScriptView::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(viewport());
    painter.setFont(FFont);
    const QPalette &pal = palette();
    const int gutter = GutterWidth();
    const int height = viewport()->height();
    painter.fillRect(QRect(0, 0, gutter, height), pal.color(QPalette::Window));
    // The right margin, eighty columns in.
    const int margin = gutter + 4 + 80 * FCharWidth;
    painter.setPen(ToQColor(0xC0C0C0));
    painter.drawLine(margin, 0, margin, height);
    const int first = TopLine();
    // A row that is only partly visible is drawn too: at height 100 and 16 pixels a row, the last
    // one starts at 96.
    for (int row = 0; row * FLineHeight < height; ++row) {
        const int line = first + row;
        if (line >= FLines.size()) {
            break;
        }
        const int y = row * FLineHeight;
        // The current line wins over the caret when both are the same line, so the paused colour
        // stays visible.
        if (line == FCurrentLine) {
            painter.fillRect(QRect(gutter, y, viewport()->width() - gutter, FLineHeight),
                FPaused ? PausedLineColor : pal.color(QPalette::Highlight).lighter(170));
        } else if (line == FCaretLine) {
            painter.fillRect(QRect(gutter, y, viewport()->width() - gutter, FLineHeight),
                pal.color(QPalette::AlternateBase));
        }
        if (const TLineMark mark = Mark(line); mark != TLineMark::None) {
            painter.fillRect(
                MarkRect(line), mark == TLineMark::Played ? PlayedColor : NotPlayedColor);
        }
        if (FBreakpoints.contains(line)) {
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(Qt::NoPen);
            painter.setBrush(BreakpointColor);
            painter.drawEllipse(BreakpointRect(line));
            painter.setBrush(Qt::NoBrush);
            painter.setRenderHint(QPainter::Antialiasing, false);
        }
        painter.setPen(pal.color(QPalette::PlaceholderText));
        painter.drawText(QRect(0, y, gutter - 6, FLineHeight), Qt::AlignRight | Qt::AlignVCenter,
            QString::number(line + 1));
        PaintLine(painter, line, y, gutter + 4);
    }
}

void TScriptView::PaintLine(QPainter &painter, int line, int y, int textLeft)
{
    const QString text = FLines.at(line).left(MaxDrawnChars);
    const QFontMetricsF metrics(FFont);
    // Centres the text in its row: with height 16, ascent 12 and descent 4 the baseline lies 12
    // pixels below y.
    const qreal baseline = y + (FLineHeight + metrics.ascent() - metrics.descent()) / 2;
    // Plain stretches and coloured spans are drawn one after another, each where the text
    // before it ends.
    qreal x = textLeft;
    int at = 0;
    auto draw = [&](int start, int length, TScriptClass cls) {
        if (length <= 0) {
            return;
        }
        QFont font = FFont;
        font.setItalic(cls == TScriptClass::Comment);
        font.setBold(cls == TScriptClass::Command || cls == TScriptClass::Block);
        painter.setFont(font);
        painter.setPen(ClassColor(cls, palette()));
        const QString part = text.mid(start, length);
        painter.drawText(QPointF(x, baseline), part);
        // Measured in the font just used, since bold or italic text can differ in width from the
        // regular face.
        x += QFontMetricsF(font).horizontalAdvance(part);
    };
    // For say "hi" the only span starts at 4 with length 4: four plain characters are drawn, then
    // the string, and the tail after it is empty and skipped.
    for (const TScriptSpan &span : ClassifyScriptLine(text)) {
        draw(at, span.Start - at, TScriptClass::Plain);
        draw(span.Start, span.Length, span.Class);
        at = span.Start + span.Length;
    }
    draw(at, static_cast<int>(text.size()) - at, TScriptClass::Plain);
    // The caller draws the next row's number with this painter, so a bold or italic font must not
    // stay behind.
    painter.setFont(FFont);
}

void TScriptView::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const int line = LineAt(at);
    // Only the left button asks for a breakpoint; another button in the gutter picks the line, as
    // a click on the text does. Below the last line neither happens.
    if (line >= 0 && at.x() < GutterWidth() && event->button() == Qt::LeftButton) {
        Q_EMIT BreakpointToggled(line);
    } else if (line >= 0) {
        SetCaretLine(line);
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void TScriptView::contextMenuEvent(QContextMenuEvent *event)
{
    // A click below the last line leaves the earlier caret in place, and Jump then applies to that
    // line.
    const int line = LineAt(viewport()->mapFromGlobal(event->globalPos()));
    if (line >= 0) {
        SetCaretLine(line);
    }
    pmScript->actions().first()->setEnabled(FCaretLine >= 0);
    // Returns at once; the choice arrives later through the action's handler.
    pmScript->popup(event->globalPos());
}

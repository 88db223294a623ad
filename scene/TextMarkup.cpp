// The text window's markup: reading it, laying words out in reading order with their styles
// and typing them in, checking it for the check, and the warnings of markup that does nothing.
#include "TextMarkup.h"

#include <algorithm>
#include <limits>

#include <QPainter>

#include "TextBidi.h"
#include "TypeUtils.h"

bool IsWordEnd(QStringView text, qsizetype index)
{
    if (index >= text.size()) {
        return true;
    }
    const QChar c = text[index];
    if (c == QLatin1Char(' ') || c == QLatin1Char('/') || c == QLatin1Char('_')) {
        return true;
    }
    const QChar next = index + 1 < text.size() ? text[index + 1] : QChar();
    return (c == QLatin1Char('~') && next == QLatin1Char('~'))
        || (c == QLatin1Char('*') && next == QLatin1Char('*'));
}

namespace {

// Stands in for fonts: only the markup can fail, never the layout, so any size will do.
class TNullCanvas : public TTextCanvas
{
public:
    QRect MeasureText(QStringView text, QPoint at) override
    {
        return QRect(at, QSize(static_cast<int>(std::min<qsizetype>(text.size(), 1 << 16)), 1));
    }

    void DrawText(QStringView /*text*/, QPoint /*at*/, const QRect & /*clip*/) override { }
};

// The gaps between words follow the size in force. A size no font has (negative, or beyond
// any screen) still lays its words out: the gaps stay within what the arithmetic can hold.
int GapSize(int deviceSize)
{
    return std::clamp(deviceSize, 0, 1 << 16);
}

struct TMarkupState
{
    TTextCanvas &Canvas;
    const QString &Whole;
    QStringView Text;
    // The font on entry and as markup changed it, sizes in points before scaling.
    TFont Entry;
    TFont Font;
    // The current size on the device, which sets the gaps.
    int Z = 0;
    bool FontChanged = false;

    TMarkupState(TTextCanvas &canvas, const QString &whole)
        : Canvas(canvas)
        , Whole(whole)
        , Entry(canvas.Font)
        , Font(canvas.Font)
    {
        // The text ends at a NUL character, as a C string would.
        const qsizetype nul = whole.indexOf(QChar(0));
        Text = QStringView(whole).left(nul < 0 ? whole.size() : nul);
        Canvas.Font.Size = ScaleLength(Canvas.SizeScale, Font.Size);
        Z = GapSize(Canvas.Font.Size);
    }
};

// Reads "/c:value:" or "/s:value:" at pos; returns the value and moves pos past it.
QString MarkupValue(TMarkupState &s, qsizetype &pos, const char *message)
{
    const qsizetype n = s.Text.size();
    const qsizetype start = pos;
    if (pos + 2 >= n || s.Text[pos + 2] != QLatin1Char(':')) {
        throw EMarkupError(QString::fromLatin1(message).arg(s.Whole), start);
    }
    qsizetype i = pos + 3;
    while (i < n && s.Text[i] == QLatin1Char(' ')) {
        ++i;
    }
    const qsizetype close = s.Text.indexOf(QLatin1Char(':'), i);
    if (close < 0) {
        throw EMarkupError(QString::fromLatin1(message).arg(s.Whole), start);
    }
    QStringView value = s.Text.mid(i, close - i);
    while (!value.isEmpty() && value.back() == QLatin1Char(' ')) {
        value.chop(1);
    }
    pos = close + 1;
    return value.toString();
}

// Applies the markup token at pos, if there is one, and moves pos past it. The canvas font
// follows: the same style and colour, the size scaled to the device.
bool ApplyMarkup(TMarkupState &s, qsizetype &pos)
{
    const QStringView t = s.Text;
    const qsizetype n = t.size();
    const QChar c = t[pos];
    const QChar next = pos + 1 < n ? t[pos + 1] : QChar();
    TFont &font = s.Font;
    bool sized = false;
    if (c == QLatin1Char('_')) {
        font.Underline = !font.Underline;
        pos += next == QLatin1Char('_') ? 2 : 1;
    } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
        font.StrikeOut = !font.StrikeOut;
        pos += 2;
    } else if (c == QLatin1Char('*') && next == QLatin1Char('*')) {
        font.Bold = !font.Bold;
        pos += 2;
    } else if (c == QLatin1Char('~') && next == QLatin1Char('~')) {
        font.Italic = !font.Italic;
        pos += 2;
    } else if (c == QLatin1Char('/')) {
        if (next == QLatin1Char('=')) {
            font.Size = s.Entry.Size;
            s.Canvas.Font.Size = ScaleLength(s.Canvas.SizeScale, font.Size);
            s.Z = GapSize(s.Canvas.Font.Size);
            pos += 2;
            return true;
        }
        if (next == QLatin1Char('+') || next == QLatin1Char('-')) {
            int steps = 0;
            qsizetype i = pos + 1;
            for (; i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')); ++i) {
                steps += t[i] == QLatin1Char('+') ? 1 : -1;
            }
            pos = i;
            if (steps == 0) {
                return true;
            }
            font.Size += 2 * steps;
            sized = true;
        } else if (next == QLatin1Char('c')) {
            const qsizetype start = pos;
            const QString value = MarkupValue(s, pos, "Invalid color markup in \"%1\".");
            try {
                font.Color = value.isEmpty() ? s.Entry.Color : StrToColor(value);
            } catch (const EQivError &e) {
                throw EMarkupError(e.Message(), start);
            }
        } else if (next == QLatin1Char('s')) {
            const qsizetype start = pos;
            const QString value = MarkupValue(s, pos, "Invalid size markup in \"%1\".");
            try {
                font.Size = value.isEmpty() ? s.Entry.Size : StrToSize(value);
            } catch (const EQivError &e) {
                throw EMarkupError(e.Message(), start);
            }
            sized = true;
        } else {
            // Any other "/" is dropped; the next character starts a new token.
            pos += 1;
            return true;
        }
    } else {
        return false;
    }
    const int deviceSize = ScaleLength(s.Canvas.SizeScale, font.Size);
    s.Canvas.Font = font;
    s.Canvas.Font.Size = deviceSize;
    if (sized) {
        s.Z = GapSize(deviceSize);
    }
    s.FontChanged = true;
    return true;
}

// The words of text in written order, each as the bidirectional algorithm places it. The
// markup is read as drawing reads it, on a canvas that draws nothing; words after faulty
// markup are never drawn, so they need no place.
TBidiParagraph ParagraphOf(const TTextCanvas &canvas, const QString &text)
{
    TNullCanvas null;
    null.Font = canvas.Font;
    TMarkupState s(null, text);
    const QStringView t = s.Text;
    TBidiParagraph paragraph;
    try {
        for (qsizetype pos = 0; pos < t.size();) {
            if (t[pos] == QLatin1Char(' ')) {
                ++pos;
                continue;
            }
            if (ApplyMarkup(s, pos)) {
                continue;
            }
            qsizetype end = pos;
            while (end < t.size() && !IsWordEnd(t, end)) {
                ++end;
            }
            paragraph.Add(t.mid(pos, end - pos));
            pos = end;
        }
    } catch (const EMarkupError &) {
        // Drawing stops there and reports it.
    }
    paragraph.Resolve();
    return paragraph;
}

// One word of a line that holds right-to-left words, kept until the line is complete and
// its order known. Words that typing has not reached yet are placed too, so that the words
// already shown keep their places while the line fills.
struct TLineWord
{
    QStringView Typed;
    // The gap before the word, the width of the whole word and of its typed part.
    int Gap = 0;
    int Width = 0;
    int TypedWidth = 0;
    int Top = 0;
    int Bottom = 0;
    int InkTop = 0;
    int InkBottom = 0;
    // How far the clip reaches past the word's right end (less than 0: cut at the edge).
    int ClipExtra = 0;
    TFont Font;
    TBidiWord Bidi;
    bool Shown = false;
};

// Draws a line of words in their visual order, from left; the pen ends at the right end of
// what was drawn, or at the line's start when nothing was.
void DrawLine(TTextCanvas &canvas, const TBidiParagraph &paragraph, QList<TLineWord> &line,
    int left, int top, int &penX, int &penY)
{
    penX = left;
    penY = top;
    if (line.isEmpty()) {
        return;
    }

    // Items in written order: each word, and before it its gap when it has one.
    struct TItem
    {
        qsizetype Word = -1;
        int Width = 0;
    };

    QList<TItem> items;
    QList<int> levels;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const TLineWord &word = line.at(i);
        if (word.Gap > 0) {
            // A wrapped line starts without a gap: only the blanks that begin the text make
            // one before the first word of a line, and they stand at the paragraph's start.
            const TBidiWord *before = i > 0 ? &line.at(i - 1).Bidi : nullptr;
            items.append(TItem { -1, word.Gap });
            levels.append(paragraph.GapLevel(before, word.Bidi));
        }
        items.append(TItem { i, word.Width });
        levels.append(word.Bidi.Level);
    }
    const TFont current = canvas.Font;
    int x = left;
    bool drawn = false;
    for (const int k : VisualOrder(levels)) {
        const TItem &item = items.at(k);
        if (item.Word >= 0) {
            const TLineWord &word = line.at(item.Word);
            if (word.Shown) {
                // A right-to-left word is typed from its right end.
                const int at = word.Bidi.Level % 2 == 1 ? x + word.Width - word.TypedWidth : x;
                const QRect clip(QPoint(x, std::min(word.Top, word.InkTop)),
                    QPoint(x + word.Width + word.ClipExtra - 1,
                        std::max(word.Bottom, word.InkBottom) - 1));
                canvas.Font = word.Font;
                canvas.DrawText(word.Typed, QPoint(at, word.Top), clip);
                const int right = at + word.TypedWidth;
                penX = drawn ? std::max(penX, right) : right;
                drawn = true;
            }
        }
        x += item.Width;
    }
    canvas.Font = current;
    line.clear();
}

} // namespace

bool DrawMarkupText(
    TTextCanvas &canvas, const QString &text, const TRect &rect, int maxChars, int &penX, int &penY)
{
    TMarkupState s(canvas, text);
    const QStringView t = s.Text;
    const qsizetype n = t.size();

    // Only a text with right-to-left words can change the order of its words; any other is
    // drawn word by word as it is laid out.
    const bool bidi = HasRightToLeft(t);
    const TBidiParagraph paragraph = bidi ? ParagraphOf(canvas, text) : TBidiParagraph {};
    QList<TLineWord> line;
    qsizetype wordIndex = -1;

    penX = rect.Left;
    penY = rect.Top;
    int lineHeight = 0;
    int blanks = 0;
    int visible = 0;
    bool wrapPending = false;
    bool result = false;
    bool typingStopped = false;
    qsizetype pos = 0;
    qsizetype typedEnd = 0;
    // Where the word that typing stopped in really ends.
    qsizetype stoppedWordEnd = -1;

    for (;;) {
        if (!wrapPending) {
            while (pos < n && t[pos] == QLatin1Char(' ') && visible <= maxChars) {
                ++pos;
                ++visible;
                ++blanks;
            }
            if (pos >= n || visible > maxChars) {
                result = pos >= n;
                typingStopped = !result;
                break;
            }
            if (ApplyMarkup(s, pos)) {
                continue;
            }
            typedEnd = pos;
            ++wordIndex;
            while (typedEnd < n && !IsWordEnd(t, typedEnd) && visible <= maxChars) {
                ++typedEnd;
                ++visible;
            }
        }

        // A partly typed word is measured whole, so it never changes lines while typed.
        qsizetype measureEnd = typedEnd;
        if (visible > maxChars) {
            while (measureEnd < n && !IsWordEnd(t, measureEnd)) {
                ++measureEnd;
            }
        }
        const QStringView whole = t.mid(pos, measureEnd - pos);
        const QRect measured = canvas.MeasureText(whole, QPoint(penX, penY));
        TRect r { penX, penY, penX + measured.width(), penY + measured.height() };
        // However many blanks came before the word, they make one gap.
        if (blanks > 0) {
            r.Right += s.Z / 2;
        }
        if (r.Bottom > rect.Bottom) {
            result = true;
            break;
        }
        // A word wider than the whole rectangle stands alone on its line, clipped.
        if (r.Right > rect.Right && !wrapPending) {
            if (bidi) {
                int x = 0, y = 0;
                DrawLine(canvas, paragraph, line, rect.Left, penY, x, y);
            }
            penX = rect.Left;
            penY += lineHeight;
            lineHeight = 0;
            blanks = 0;
            wrapPending = true;
            continue;
        }
        const int gap = blanks > 0 ? s.Z / 2 : 0;
        r.Left += gap;
        const int clipRight = r.Right > rect.Right ? rect.Right : r.Right + s.Z / 4;
        const QStringView typed = t.mid(pos, typedEnd - pos);
        const bool partly = visible > maxChars;
        const int typedWidth
            = partly ? canvas.MeasureText(typed, QPoint(r.Left, r.Top)).width() : measured.width();
        // Vertically the glyphs draw to their real bounds: accents rise above the line box.
        const QRect ink = canvas.InkRows(whole, QPoint(r.Left, r.Top));
        if (bidi) {
            line.append(TLineWord { typed, gap, measured.width(), typedWidth, r.Top, r.Bottom,
                ink.top(), ink.top() + ink.height(), clipRight - r.Right, canvas.Font,
                paragraph.Words.value(wordIndex), true });
        } else {
            canvas.DrawText(typed, QPoint(r.Left, r.Top),
                QRect(QPoint(r.Left, std::min(r.Top, ink.top())),
                    QPoint(clipRight - 1, std::max(r.Bottom, ink.top() + ink.height()) - 1)));
        }
        lineHeight = std::max(lineHeight, r.Bottom - r.Top);
        penX = partly ? r.Left + typedWidth : r.Right;
        if (partly) {
            stoppedWordEnd = measureEnd;
        }
        pos = typedEnd;
        blanks = 0;
        wrapPending = false;
    }

    if (bidi) {
        // The rest of the line is placed, not drawn, so that the words shown stand where
        // they will stay. Markup that typing has not reached fails only once it has.
        if (typingStopped) {
            qsizetype at = std::max(pos, stoppedWordEnd);
            try {
                for (;;) {
                    while (at < n && t[at] == QLatin1Char(' ')) {
                        ++at;
                        ++blanks;
                    }
                    if (at >= n) {
                        break;
                    }
                    if (ApplyMarkup(s, at)) {
                        continue;
                    }
                    qsizetype end = at;
                    while (end < n && !IsWordEnd(t, end)) {
                        ++end;
                    }
                    const QStringView word = t.mid(at, end - at);
                    const QRect measured = canvas.MeasureText(word, QPoint(penX, penY));
                    const int gap = blanks > 0 ? s.Z / 2 : 0;
                    if (penX + measured.width() + gap > rect.Right
                        || penY + measured.height() > rect.Bottom) {
                        break;
                    }
                    line.append(TLineWord { QStringView(), gap, measured.width(), 0, penY,
                        penY + measured.height(), penY, penY, s.Z / 4, canvas.Font,
                        paragraph.Words.value(++wordIndex), false });
                    penX += gap + measured.width();
                    blanks = 0;
                    at = end;
                }
            } catch (const EMarkupError &) {
                // Reported when typing reaches it; the line ends before it meanwhile.
            }
        }
        DrawLine(canvas, paragraph, line, rect.Left, penY, penX, penY);
    }

    canvas.Font = s.Entry;
    return result;
}

void CheckMarkupText(const QString &text)
{
    // Every markup that can fail begins with "/".
    if (!text.contains(QLatin1Char('/'))) {
        return;
    }
    TNullCanvas canvas;
    canvas.Font = DefaultFont();
    // Wide and tall enough that the whole text is laid out, typed to its end.
    const TRect everywhere { 0, 0, 1 << 30, 1 << 30 };
    int penX = 0;
    int penY = 0;
    DrawMarkupText(canvas, text, everywhere, std::numeric_limits<int>::max(), penX, penY);
}

namespace {

// The run of characters around index that no blank interrupts: what an author sees as the
// "word" the markup is in.
QStringView WrittenRun(QStringView text, qsizetype index)
{
    qsizetype start = index;
    while (start > 0 && text[start - 1] != QLatin1Char(' ')) {
        --start;
    }
    qsizetype end = index;
    while (end < text.size() && text[end] != QLatin1Char(' ')) {
        ++end;
    }
    return text.mid(start, end - start);
}

} // namespace

QStringList MarkupWarnings(const QString &text)
{
    // The tokens are read by the renderer's own markup reading, on a canvas that draws nothing.
    TNullCanvas canvas;
    canvas.Font = DefaultFont();
    TMarkupState s(canvas, text);
    const QStringView t = s.Text;
    const qsizetype n = t.size();
    QStringList warnings;
    // Where each style was last switched on; -1 while it is off.
    qsizetype underline = -1;
    qsizetype strike = -1;
    qsizetype bold = -1;
    qsizetype italic = -1;
    auto follow = [](qsizetype &on, bool was, bool is, qsizetype at) {
        if (was != is) {
            on = is ? at : -1;
        }
    };
    // The "_" that switched underlining on: its length and whether it stands inside a word.
    qsizetype underlineLength = 0;
    bool underlineInside = false;
    // The dropped "/" of the written run they stand in, told once for the whole run: "//"
    // drops both.
    QStringView droppedRun;
    QList<qsizetype> dropped;
    auto tellDropped = [&] {
        if (dropped.isEmpty()) {
            return;
        }
        QString shown = droppedRun.toString();
        for (qsizetype i = dropped.size() - 1; i >= 0; --i) {
            shown.remove(dropped.at(i) - (droppedRun.data() - t.data()), 1);
        }
        warnings.append(QStringLiteral("\"%1\" shows as \"%2\": a \"/\" that starts no "
                                       "markup is dropped.")
                            .arg(droppedRun.toString(), shown));
        dropped.clear();
    };
    qsizetype pos = 0;
    while (pos < n) {
        if (t[pos] == QLatin1Char(' ')) {
            ++pos;
            continue;
        }
        const qsizetype start = pos;
        const TFont before = s.Font;
        bool markup = false;
        try {
            markup = ApplyMarkup(s, pos);
        } catch (const EMarkupError &) {
            // Faulty markup is the check's problem, not a warning.
            break;
        }
        if (!markup) {
            while (pos < n && !IsWordEnd(t, pos)) {
                ++pos;
            }
            continue;
        }
        const TFont &after = s.Font;
        const qsizetype underlineOn = underline;
        follow(underline, before.Underline, after.Underline, start);
        follow(strike, before.StrikeOut, after.StrikeOut, start);
        follow(bold, before.Bold, after.Bold, start);
        follow(italic, before.Italic, after.Italic, start);
        if (before.Underline != after.Underline) {
            // Letters on both sides: a "_" written as a character, as in snake_case.
            const bool inside = start > 0 && t[start - 1].isLetterOrNumber() && pos < n
                && t[pos].isLetterOrNumber();
            if (after.Underline) {
                underlineLength = pos - start;
                underlineInside = inside;
            } else if (inside || underlineInside) {
                const QStringView first = WrittenRun(t, underlineOn);
                const QStringView last = WrittenRun(t, start);
                const qsizetype from = first.data() - t.data();
                const QStringView written = t.mid(from, last.data() + last.size() - first.data());
                const qsizetype openEnd = underlineOn + underlineLength;
                QString shown = written.left(underlineOn - from).toString();
                shown += t.mid(openEnd, start - openEnd);
                shown += t.mid(pos, from + written.size() - pos);
                warnings.append(
                    QStringLiteral("\"%1\" shows as \"%2\" with \"%3\" underlined: a "
                                   "\"_\" inside a word switches underlining on or off.")
                        .arg(
                            written.toString(), shown, t.mid(openEnd, start - openEnd).toString()));
            }
        }
        if (t[start] == QLatin1Char('/') && pos == start + 1) {
            const QStringView run = WrittenRun(t, start);
            if (run.data() != droppedRun.data()) {
                tellDropped();
                droppedRun = run;
            }
            dropped.append(start);
        }
    }
    tellDropped();

    const struct
    {
        qsizetype At;
        const char *Mark;
        const char *Style;
    } left[] = { { underline, "_", "underlining" }, { strike, "--", "strikeout" },
        { bold, "**", "bold" }, { italic, "~~", "italic" } };

    for (const auto &open : left) {
        if (open.At >= 0) {
            warnings.append(QStringLiteral("\"%1\" at \"%2\" switches %3 on for the rest of the "
                                           "text: nothing switches it off again.")
                                .arg(QLatin1String(open.Mark), WrittenRun(t, open.At).toString(),
                                    QLatin1String(open.Style)));
        }
    }
    return warnings;
}

#include "TextMarkup.h"

#include <algorithm>
#include <limits>

#include <QPainter>

#include "TypeUtils.h"

namespace {

constexpr int TextFlags = Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::AlignLeft | Qt::AlignTop;

} // namespace

const QFontMetrics &TPainterCanvas::Metrics()
{
    if (!FMetricsFont || !(*FMetricsFont == Font)) {
        FQFont = ToQFont(Font);
        FMetrics.emplace(FQFont);
        FMetricsFont = Font;
    }
    return *FMetrics;
}

TTextCache::TEntry &TTextCache::Find(const TFont &font, QStringView text)
{
    // Bounded: a story shows a limited vocabulary, but nothing may grow without end.
    if (FEntries.size() > 20000) {
        FEntries.clear();
    }
    // The key is built in a buffer kept between calls: a lookup allocates nothing.
    FKey.resize(0);
    FKey += font.Name;
    FKey += QChar(static_cast<char16_t>(font.Size & 0xFFFF));
    FKey += QChar(static_cast<char16_t>((font.Bold ? 1 : 0) | (font.Italic ? 2 : 0)
        | (font.Underline ? 4 : 0) | (font.StrikeOut ? 8 : 0)));
    FKey += QChar(0);
    FKey += text;
    auto found = FEntries.find(FKey);
    if (found == FEntries.end()) {
        // A copy of its own, so that the buffer stays unshared.
        found = FEntries.insert(QString(FKey.constData(), FKey.size()), TEntry {});
    }
    return found.value();
}

QRect TPainterCanvas::MeasureText(QStringView text, QPoint at)
{
    TTextCache::TEntry *entry = FCache ? &FCache->Find(Font, text) : nullptr;
    if (entry && entry->Size.isValid()) {
        return QRect(at, entry->Size);
    }
    const QRect r
        = Metrics().boundingRect(QRect(at, QSize(1 << 24, 1 << 16)), TextFlags, text.toString());
    if (entry) {
        entry->Size = r.size();
    }
    return QRect(at, r.size());
}

void TPainterCanvas::DrawText(QStringView text, const QRect &clip)
{
    // The word is drawn inside clip only: outside the part of the frame being composed it
    // leaves no pixel, and costs no shaping.
    if (!FPainter) {
        return;
    }
    const bool hadClip = FPainter->hasClipping();
    const QRect oldClip = hadClip ? FPainter->clipBoundingRect().toAlignedRect() : QRect();
    if (hadClip && !oldClip.intersects(clip)) {
        return;
    }
    Metrics();
    FPainter->setFont(FQFont);
    FPainter->setPen(ToQColor(Font.Color));
    FPainter->setClipRect(clip, Qt::IntersectClip);
    // A word without "&" is drawn from its prepared layout; "&" needs the mnemonic rules.
    if (FCache && !text.contains(QLatin1Char('&'))) {
        TTextCache::TEntry &entry = FCache->Find(Font, text);
        if (!entry.HasStatic) {
            entry.Static = QStaticText(text.toString());
            entry.Static.setTextFormat(Qt::PlainText);
            entry.Static.setPerformanceHint(QStaticText::AggressiveCaching);
            entry.Static.prepare(FPainter->transform(), FQFont);
            entry.HasStatic = true;
        }
        FPainter->drawStaticText(clip.topLeft(), entry.Static);
    } else {
        FPainter->drawText(clip, TextFlags, text.toString());
    }
    if (hadClip) {
        FPainter->setClipRect(oldClip);
    } else {
        FPainter->setClipping(false);
    }
}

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

struct TMarkupState
{
    TTextCanvas &Canvas;
    const QString &Whole;
    QStringView Text;
    TFont Entry;
    int Z = 0;
    bool FontChanged = false;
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

// Applies the markup token at pos, if there is one, and moves pos past it.
bool ApplyMarkup(TMarkupState &s, qsizetype &pos)
{
    const QStringView t = s.Text;
    const qsizetype n = t.size();
    const QChar c = t[pos];
    const QChar next = pos + 1 < n ? t[pos + 1] : QChar();
    TFont &font = s.Canvas.Font;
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
            s.Z = font.Size;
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
            s.Z = font.Size;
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
            s.Z = font.Size;
        } else {
            // Any other "/" is dropped; the next character starts a new token.
            pos += 1;
            return true;
        }
    } else {
        return false;
    }
    s.FontChanged = true;
    return true;
}

} // namespace

bool DrawMarkupText(
    TTextCanvas &canvas, const QString &text, const TRect &rect, int maxChars, int &penX, int &penY)
{
    // The text ends at a NUL character, as a C string would.
    const qsizetype nul = text.indexOf(QChar(0));
    TMarkupState s { canvas, text, QStringView(text).left(nul < 0 ? text.size() : nul), canvas.Font,
        canvas.Font.Size, false };
    const QStringView t = s.Text;
    const qsizetype n = t.size();

    penX = rect.Left;
    penY = rect.Top;
    int lineHeight = 0;
    int blanks = 0;
    int visible = 0;
    bool wrapPending = false;
    bool result = false;
    qsizetype pos = 0;
    qsizetype typedEnd = 0;

    for (;;) {
        if (!wrapPending) {
            while (pos < n && t[pos] == QLatin1Char(' ') && visible <= maxChars) {
                ++pos;
                ++visible;
                ++blanks;
            }
            if (pos >= n || visible > maxChars) {
                result = pos >= n;
                break;
            }
            if (ApplyMarkup(s, pos)) {
                continue;
            }
            typedEnd = pos;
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
        const QRect measured = canvas.MeasureText(t.mid(pos, measureEnd - pos), QPoint(penX, penY));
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
            penX = rect.Left;
            penY += lineHeight;
            lineHeight = 0;
            blanks = 0;
            wrapPending = true;
            continue;
        }
        if (blanks > 0) {
            r.Left += s.Z / 2;
        }
        const int clipRight = r.Right > rect.Right ? rect.Right : r.Right + s.Z / 4;
        const QStringView typed = t.mid(pos, typedEnd - pos);
        canvas.DrawText(typed, QRect(QPoint(r.Left, r.Top), QPoint(clipRight - 1, r.Bottom - 1)));
        lineHeight = std::max(lineHeight, r.Bottom - r.Top);
        if (visible > maxChars) {
            penX = r.Left + canvas.MeasureText(typed, QPoint(r.Left, r.Top)).width();
        } else {
            penX = r.Right;
        }
        pos = typedEnd;
        blanks = 0;
        wrapPending = false;
    }

    if (s.FontChanged) {
        canvas.Font.Bold = s.Entry.Bold;
        canvas.Font.Italic = s.Entry.Italic;
        canvas.Font.Underline = s.Entry.Underline;
        canvas.Font.StrikeOut = s.Entry.StrikeOut;
        canvas.Font.Size = s.Entry.Size;
        canvas.Font.Color = s.Entry.Color;
    }
    return result;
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

    void DrawText(QStringView /*text*/, const QRect & /*clip*/) override { }
};

} // namespace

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
    const qsizetype nul = text.indexOf(QChar(0));
    TMarkupState s { canvas, text, QStringView(text).left(nul < 0 ? text.size() : nul), canvas.Font,
        canvas.Font.Size, false };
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
        const TFont before = canvas.Font;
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
        const TFont &after = canvas.Font;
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

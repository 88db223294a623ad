/*
 * Lays out captions around a centre point, draws them over a panel and finds the caption under a
 * point. Most setters just store a value and mark the layout stale; the next visible Draw runs
 * Layout, which measures through FMeasure and fills the rectangles in virtual pixels. Draw scales
 * those rectangles, while HitTest reads them as they are. Moving the highlight raises a flag of
 * its own and keeps the layout.
 */
#include "SelectionBox.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

// Measuring and drawing share these flags, so that a caption takes the size measured for it,
// mnemonic "&" included.
constexpr int CaptionFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic;

QFont CaptionFont(TFont font, int size)
{
    font.Size = size;
    return ToQFont(font);
}

} // namespace

TSelectionBox::TSelectionBox()
{
    FMeasure = [](const QString &caption, const TFont &font) {
        const QFontMetrics metrics(CaptionFont(font, font.Size));
        // The huge rectangle keeps a caption from being wrapped or limited; its position there
        // means nothing, so only the size is returned.
        return metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), CaptionFlags, caption).size();
    };
}

void TSelectionBox::AddItem(const QString &caption)
{
    FItems.append(caption);
    InvalidateLayout();
}

void TSelectionBox::Clear()
{
    FItems.clear();
    FSelected = -1;
    InvalidateLayout();
}

void TSelectionBox::SetCentre(QPoint centre)
{
    FCentre = centre;
    InvalidateLayout();
}

void TSelectionBox::SetMargins(const TMargins &margins)
{
    FMargins = margins;
    InvalidateLayout();
}

void TSelectionBox::SetMaxWidth(int width)
{
    FMaxWidth = width;
    InvalidateLayout();
}

void TSelectionBox::SetHighlightColor(TColor color)
{
    FHighlightColor = color;
    InvalidateLayout();
}

void TSelectionBox::SetVisible(bool value)
{
    FVisible = value;
    InvalidateLayout();
}

void TSelectionBox::SetFont(const TFont &font)
{
    FFont = font;
    InvalidateLayout();
}

void TSelectionBox::SetSelected(int index)
{
    if (index == FSelected) {
        return;
    }
    FSelected = index;
    FSelectionChanged = true;
}

void TSelectionBox::SelectPrevious()
{
    // Wraps to the last item from the first one or from no selection (-1). An empty menu stays at
    // -1.
    if (FSelected <= 0) {
        SetSelected(ItemCount() - 1);
    } else {
        SetSelected(FSelected - 1);
    }
}

void TSelectionBox::SelectNext()
{
    if (FSelected < ItemCount() - 1) {
        SetSelected(FSelected + 1);
    } else {
        SetSelected(0);
    }
}

void TSelectionBox::InvalidateLayout()
{
    FItemRects.clear();
    FLayoutDirty = true;
}

void TSelectionBox::Layout()
{
    const int textWidth = FMaxWidth - FMargins.Left - FMargins.Right;
    QList<TRect> rects;
    rects.reserve(FItems.size());
    int total = 0, widest = 0;
    for (const QString &caption : FItems) {
        const QSize size = FMeasure(caption, FFont);
        // Until the second pass, Right and Bottom hold width and height. A caption wider than the
        // text width is cut to it.
        TRect r { 0, 0, std::min(size.width(), textWidth), size.height() };
        rects.append(r);
        total += r.Bottom;
        widest = std::max(widest, r.Right);
    }
    // For captions of 60 by 20 and 40 by 20 centred at (400, 300), left is 370 and top 280; the
    // second then spans 380 to 420 from y = 300.
    const int left = FCentre.x() - widest / 2;
    const int top = FCentre.y() - total / 2;
    int y = top;
    for (TRect &r : rects) {
        const int width = r.Right, height = r.Bottom;
        r.Left = left + (widest - width) / 2;
        r.Top = y;
        r.Right = r.Left + width;
        r.Bottom = y + height;
        y = r.Bottom;
    }
    FItemRects = rects;
    // Margins are added outside the text, so unequal ones shift the panel while the captions stay
    // centred.
    FOuterRect = TRect { left - FMargins.Left, top - FMargins.Top, left + widest + FMargins.Right,
        top + total + FMargins.Bottom };
    FBox.Resize(RectWidth(FOuterRect), RectHeight(FOuterRect));
    FBox.MarkForRender();
    FLayoutDirty = false;
}

void TSelectionBox::Draw(QPainter &canvas)
{
    if (!FVisible) {
        return;
    }
    // The size test also guarantees a rectangle for each caption that the loop below reads.
    if (FLayoutDirty || FItemRects.size() < FItems.size()) {
        Layout();
    }
    FBox.DrawTo(canvas, ScaleRect(FScale, FOuterRect));
    const QFont font = CaptionFont(FFont, ScaleLength(FScale, FFont.Size));
    canvas.save();
    canvas.setFont(font);
    for (int i = 0; i < FItems.size(); ++i) {
        const TRect r = ScaleRect(FScale, FItemRects.at(i));
        const QRect rect = r.ToQRect();
        canvas.setPen(ToQColor(i == FSelected ? FHighlightColor : FFont.Color));
        // Cuts off a caption wider than its rectangle. Each call replaces the previous clip, and
        // restore() brings back the caller's.
        canvas.setClipRect(rect);
        canvas.drawText(rect, CaptionFlags, FItems.at(i));
    }
    canvas.restore();
    FSelectionChanged = false;
}

int TSelectionBox::HitTest(QPoint p) const
{
    if (FItemRects.isEmpty() || !FOuterRect.Contains(p)) {
        return -1;
    }
    for (int i = 0; i < FItemRects.size(); ++i) {
        if (FItemRects.at(i).Contains(p)) {
            return i;
        }
    }
    return -1;
}

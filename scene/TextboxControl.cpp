#include "TextboxControl.h"

#include <QPainter>

void TTextScroller::Restart()
{
    FShown = 0;
    FElapsed = 0;
    FChanged = true;
}

void TTextScroller::SetText(const QString &text)
{
    FText = text;
    FDrawLimit = -1;
    Restart();
}

void TTextScroller::SetFont(const TFont &font)
{
    FFont = font;
    FChanged = true;
}

TFont &TTextScroller::FontForChange()
{
    FChanged = true;
    return FFont;
}

void TTextScroller::SetShown(int shown)
{
    FShown = shown;
    FChanged = true;
}

bool TTextScroller::Update(int elapsed)
{
    bool result = FChanged;
    // Elapsed time gathers while nothing is left to type; it must not overflow meanwhile.
    const int64_t gathered = static_cast<int64_t>(FElapsed) + elapsed;
    FElapsed = gathered > INT32_MAX ? INT32_MAX : static_cast<int>(gathered);
    if (FMsPerChar <= 0) {
        FMsPerChar = 1;
    }
    const int length = static_cast<int>(FText.size());
    if (FElapsed > FMsPerChar && FShown < length) {
        const int n = FElapsed / FMsPerChar;
        if (n > length - FShown) {
            FShown = length;
        } else {
            FShown += n;
        }
        FElapsed -= n * FMsPerChar;
        FTyped = true;
        result = true;
    }
    return result;
}

void TTextScroller::DrawInRect(QPainter &canvas, const TRect &rect, int &penX, int &penY)
{
    FVisibilityChanged = false;
    TPainterCanvas textCanvas(canvas, &FCache);
    textCanvas.Font = FFont;
    textCanvas.Font.Size = ScaleLength(FScale, FFont.Size);
    const TRect device = ScaleRect(FScale, rect);
    const QString shownText = FDrawLimit < 0 ? FText : FText.left(FDrawLimit);
    bool ended = false;
    try {
        ended = DrawMarkupText(textCanvas, shownText, device, FShown, penX, penY);
    } catch (const EMarkupError &e) {
        // Reported once, outside painting; the text stays shown up to the faulty markup
        // and typing counts as finished.
        FMarkupError = e.Message();
        FDrawLimit = e.Position();
        textCanvas.Font = FFont;
        textCanvas.Font.Size = ScaleLength(FScale, FFont.Size);
        DrawMarkupText(textCanvas, FText.left(FDrawLimit), device, FShown, penX, penY);
        ended = true;
    }
    const int finished = static_cast<int>(FText.size()) + 1;
    const bool endedNow = ended && FShown != finished;
    if (ended) {
        FShown = finished;
    }
    penX = UnscaleX(FScale, penX);
    penY = UnscaleY(FScale, penY);
    FTyped = false;
    // Typing that ended while drawing (the rest does not fit) may now lay the last word out
    // elsewhere: the text is drawn again with the next frame.
    FChanged = endedNow;
}

QString TTextScroller::TakeMarkupError()
{
    QString error;
    error.swap(FMarkupError);
    return error;
}

TTextBox::TTextBox(TClock *clock)
    : FCursor(clock)
{ }

void TTextBox::SetBoxRect(const TRect &rect)
{
    FBoxRect = rect;
    Changed();
}

void TTextBox::SetMargins(const TMargins &margins)
{
    FMargins = margins;
    Changed();
}

void TTextBox::SetNameFont(const TFont &font)
{
    FNameFont = font;
    Changed();
}

TFont &TTextBox::NameFontForChange()
{
    Changed();
    return FNameFont;
}

void TTextBox::SetName(const QString &name)
{
    FName = name;
    FNameShown = true;
    Changed();
}

void TTextBox::ClearName()
{
    FName.clear();
    FNameShown = false;
    Changed();
}

TRect TTextBox::TextRect() const
{
    return TRect { FBoxRect.Left + FMargins.Left, FBoxRect.Top + FMargins.Top,
        FBoxRect.Right - FMargins.Right, FBoxRect.Bottom - FMargins.Bottom };
}

void TTextBox::DrawName(QPainter &canvas, TRect &r)
{
    TPainterCanvas nameCanvas(canvas, &FNameCache);
    nameCanvas.Font = FNameFont;
    nameCanvas.Font.Size = ScaleLength(FScale, FNameFont.Size);
    TRect device = ScaleRect(FScale, r);
    const QRect measured = nameCanvas.MeasureText(FName, QPoint(device.Left, device.Top));
    device.Bottom = device.Top + measured.height();
    nameCanvas.DrawText(
        FName, QRect(QPoint(device.Left, device.Top), QPoint(device.Right - 1, device.Bottom - 1)));
    r = UnscaleRect(FScale, device);
}

bool TTextBox::Update(int elapsed)
{
    // Typing and the cursor go on while the window is hidden.
    const bool typed = FScroller.Update(elapsed);
    const bool animated = FCursor.Animate();
    FCursorStepped = FCursorStepped || animated;
    return FVisibilityChanged || (FVisible && (FChanged || FBox.FDirty || typed || animated));
}

bool TTextBox::ChangedWithin(TRect &area) const
{
    if (FVisibilityChanged || FChanged || FBox.FDirty || FScroller.IsChanged()) {
        return false;
    }
    TRect changed;
    if (FScroller.OnlyTyped()) {
        // The new letters follow the pen, on its line or below (the cursor may already stand
        // on the next line). A word that did not fit while partly typed may go back up a
        // line once whole, so the band starts a line above the pen's, and spans the whole
        // box, for glyphs that overhang.
        changed = TRect { FBoxRect.Left, std::min(FLineAbovePen, FBoxRect.Bottom), FBoxRect.Right,
            FBoxRect.Bottom };
    }
    if (FCursorStepped) {
        changed = changed.United(FCursorRect);
    }
    area = changed;
    return true;
}

void TTextBox::Draw(QPainter &canvas)
{
    FVisibilityChanged = false;
    if (!FVisible) {
        return;
    }
    FBox.DrawTo(canvas, ScaleRect(FScale, FBoxRect));
    TRect text = TextRect();
    if (FNameShown) {
        TRect name { text.Left, text.Top, text.Right, text.Top };
        DrawName(canvas, name);
        text.Top = name.Bottom + 10;
        text.Left += 5;
    }
    int penX = 0, penY = 0;
    // A new text, font or box starts the lines afresh; typing only moves the pen on.
    const bool fresh = FChanged || FScroller.IsChanged();
    FScroller.DrawInRect(canvas, text, penX, penY);
    if (fresh || penY < FPenTop) {
        FLineAbovePen = text.Top;
    } else if (penY > FPenTop) {
        FLineAbovePen = FPenTop;
    }
    FPenTop = penY;

    // After the text; when it would cross the right edge, at the start of the next line.
    const int w = FCursor.FrameWidth(), h = FCursor.FrameHeight();
    TRect cursor { penX, penY, penX + w, penY + h };
    if (cursor.Right > text.Right) {
        const int fontHeight = PointsToPixels(FScroller.Font().Size);
        cursor = TRect { text.Left, penY + fontHeight, text.Left + w, penY + fontHeight + h };
    }
    FCursorRect = cursor;
    FCursor.DrawFrame(canvas, ScaleRect(FScale, cursor), 0xFFFFFF);
    FChanged = false;
    FCursorStepped = false;
}

void TTextBox::SetScale(const TScaleFactors &factors)
{
    TScaledObject::SetScale(factors);
    FScroller.SetScale(factors);
}

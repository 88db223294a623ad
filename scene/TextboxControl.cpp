#include "TextboxControl.h"

#include <QPainter>

void TTextScroller::Restart()
{
    FShown = 0;
    FElapsed = 0;
    FChanged = true;
}

// Lifting the draw limit matters: a limit left by faulty markup in the previous text would cut the
// new one short.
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

// The change is flagged before the caller writes, so a reference kept past the next drawing alters
// the font without a new layout.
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

// Converts whole intervals into letters and keeps the remainder. At 15 ms per letter, 50 ms
// gathered types 3 letters and leaves 5 ms. The comparison is strict: exactly 15 ms types nothing
// yet, 16 ms types one letter, which is why MsToNextLetter adds 1.
bool TTextScroller::Update(int elapsed)
{
    bool result = FChanged;
    // Elapsed time gathers while nothing is left to type; it must not overflow meanwhile.
    const int64_t gathered = static_cast<int64_t>(FElapsed) + elapsed;
    FElapsed = gathered > INT32_MAX ? INT32_MAX : static_cast<int>(gathered);
    // The field is public, and a zero here would divide by zero below.
    if (FMsPerChar <= 0) {
        FMsPerChar = 1;
    }
    const int length = static_cast<int>(FText.size());
    if (FElapsed > FMsPerChar && FShown < length) {
        // TypedArea takes this count as the state before typing.
        FTypedFrom = FShown;
        const int n = FElapsed / FMsPerChar;
        // The last letters may take less time than has gathered; the surplus intervals are still
        // subtracted below.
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

namespace {

// Lays text out as drawing would, and notes each word's drawn part, font and rectangle.
class TLayoutCanvas : public TPainterCanvas
{
public:
    TLayoutCanvas(TTextCache *cache, const QString &text, TTextLayout &layout)
        : TPainterCanvas(cache)
        , FText(text)
        , FLayout(layout)
    { }

    void DrawText(QStringView text, QPoint at, const QRect &clip) override
    {
        FLayout.Words.append({ text.data() - FText.constData(), text.size(), at, clip, Font });
    }

private:
    const QString &FText;
    TTextLayout &FLayout;
};

} // namespace

void TTextScroller::LayOut(TTextLayout &layout, const TRect &device, int shown)
{
    layout = TTextLayout {};
    const QString shownText = FDrawLimit < 0 ? FText : FText.left(FDrawLimit);
    TLayoutCanvas canvas(&FCache, shownText, layout);
    canvas.Font = FFont;
    canvas.SizeScale = FScale;
    layout.Ended = DrawMarkupText(canvas, shownText, device, shown, layout.PenX, layout.PenY);
    layout.Shown = shown;
    layout.Rect = device;
}

void TTextScroller::DrawInRect(QPainter &canvas, const TRect &rect, int &penX, int &penY)
{
    FVisibilityChanged = false;
    const TRect device = ScaleRect(FScale, rect);
    // Typing already laid out what is shown now; drawing only paints its words.
    if (FChanged || FLayout.Shown != FShown || !(FLayout.Rect == device)) {
        try {
            LayOut(FLayout, device, FShown);
        } catch (const EMarkupError &e) {
            // Reported once, outside painting; the text stays shown up to the faulty markup
            // and typing counts as finished.
            FMarkupError = e.Message();
            FDrawLimit = e.Position();
            LayOut(FLayout, device, FShown);
            FLayout.Ended = true;
        }
    }
    TPainterCanvas textCanvas(canvas, &FCache);
    const QStringView text(FText);
    // Words outside the part of the frame being composed are passed over here, once the
    // clip is known, instead of each asking the painter for it.
    const QRect composed
        = canvas.hasClipping() ? canvas.clipBoundingRect().toAlignedRect() : QRect();
    for (const TTextLayout::TWord &word : std::as_const(FLayout.Words)) {
        if (!composed.isNull() && !composed.intersects(word.Clip)) {
            continue;
        }
        textCanvas.Font = word.Font;
        textCanvas.DrawText(text.mid(word.Start, word.Size), word.At, word.Clip);
    }
    const bool ended = FLayout.Ended;
    const int finished = static_cast<int>(FText.size()) + 1;
    const bool endedNow = ended && FShown != finished;
    if (ended) {
        FShown = finished;
        FLayout.Shown = finished;
    }
    penX = UnscaleX(FScale, FLayout.PenX);
    penY = UnscaleY(FScale, FLayout.PenY);
    FDrawn = true;
    FTyped = false;
    // Typing that ended while drawing (the rest does not fit) may now lay the last word out
    // elsewhere: then the text is drawn again with the next frame.
    bool sameWhenEnded = false;
    if (endedNow) {
        try {
            TTextLayout whole;
            LayOut(whole, device, finished);
            sameWhenEnded = whole.Words == FLayout.Words;
        } catch (const EMarkupError &) { }
    }
    FChanged = endedNow && !sameWhenEnded;
}

bool TTextScroller::TypedArea(TRect &area, QPoint &penBefore, QPoint &penAfter)
{
    // Needs an earlier drawing for the rectangle, and an unchanged text and font for the
    // comparison to mean anything.
    if (!FDrawn || FChanged) {
        return false;
    }
    TTextLayout after;
    try {
        // The layout before typing is the one last drawn or last typed, unless it was
        // dropped.
        if (FLayout.Shown != FTypedFrom) {
            LayOut(FLayout, FLayout.Rect, FTypedFrom);
        }
        LayOut(after, FLayout.Rect, FShown);
    } catch (const EMarkupError &) {
        // The dropped layout makes the next drawing lay the text out again, and that is where the
        // failure gets recorded.
        FLayout = TTextLayout {};
        return false;
    }
    const QList<TTextLayout::TWord> &before = FLayout.Words;
    qsizetype same = 0;
    // Words before the first difference need no repainting. A word with more letters drawn has
    // another Size and so ends the run.
    while (same < before.size() && same < after.Words.size()
        && before.at(same) == after.Words.at(same)) {
        ++same;
    }
    QRect changed;
    const QList<TTextLayout::TWord> &typed = after.Words;
    // Both layouts count, because a word that moved must be erased at its old place as well as
    // painted at its new one.
    for (const QList<TTextLayout::TWord> *words : { &before, &typed }) {
        for (qsizetype i = same; i < words->size(); ++i) {
            changed |= words->at(i).Clip;
        }
    }
    // QRect's right and bottom are the last pixels inside, hence the 1: left 10 and width 20 give
    // right() 29 and an edge of 30.
    area = changed.isEmpty()
        ? TRect {}
        : TRect { changed.left(), changed.top(), changed.right() + 1, changed.bottom() + 1 };
    penBefore = QPoint(UnscaleX(FScale, FLayout.PenX), UnscaleY(FScale, FLayout.PenY));
    penAfter = QPoint(UnscaleX(FScale, after.PenX), UnscaleY(FScale, after.PenY));
    // The new layout becomes the base for the next typing step, and a drawing at this count reuses
    // it.
    FLayout = std::move(after);
    return true;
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
    const QPoint at(device.Left, device.Top);
    const QRect measured = nameCanvas.MeasureText(FName, at);
    device.Bottom = device.Top + measured.height();
    // As in the text, accents may rise above the line and are drawn whole.
    const QRect ink = nameCanvas.InkRows(FName, at);
    nameCanvas.DrawText(FName, at,
        QRect(QPoint(device.Left, std::min(device.Top, ink.top())),
            QPoint(device.Right - 1, std::max(device.Bottom, ink.top() + ink.height()) - 1)));
    r = UnscaleRect(FScale, device);
}

bool TTextBox::Update(int elapsed)
{
    // Typing and the cursor go on while the window is hidden.
    const bool typed = FScroller.Update(elapsed);
    FTypedNow = typed;
    if (typed) {
        TRect device;
        QPoint penBefore, penAfter;
        // TypedArea moves the stored layout on, so it is asked once per typing step, here, and the
        // answer is kept for ChangedWithin.
        FTypedKnown = FScroller.OnlyTyped() && FScroller.TypedArea(device, penBefore, penAfter);
        if (FTypedKnown) {
            // Whole virtual pixels that cover the device ones.
            FTypedArea = device.IsEmpty()
                ? TRect {}
                : TRect { UnscaleX(FScale, device.Left), UnscaleY(FScale, device.Top),
                      UnscaleX(FScale, device.Right) + 1, UnscaleY(FScale, device.Bottom) + 1 };
            // The cursor leaves its place for the pen's new one.
            FTypedArea = FTypedArea.United(CursorAt(penBefore.x(), penBefore.y()))
                             .United(CursorAt(penAfter.x(), penAfter.y()));
        }
    }
    const bool animated = FCursor.Animate();
    // A cursor step is remembered until the box is drawn, even if later updates bring no new one.
    FCursorStepped = FCursorStepped || animated;
    return FVisibilityChanged || (FVisible && (FChanged || FBox.FDirty || typed || animated));
}

// On false, area is left untouched and the whole frame has to be redrawn.
bool TTextBox::ChangedWithin(TRect &area) const
{
    if (FVisibilityChanged || FChanged || FBox.FDirty || FScroller.IsChanged()) {
        return false;
    }
    TRect changed;
    if (FTypedNow) {
        if (!FTypedKnown) {
            return false;
        }
        changed = FTypedArea;
    }
    if (FCursorStepped) {
        changed = changed.United(FCursorRect);
    }
    area = changed;
    return true;
}

void TTextBox::Draw(QPainter &canvas)
{
    // Cleared even for a hidden box, or Update would keep reporting the change.
    FVisibilityChanged = false;
    if (!FVisible) {
        return;
    }
    FBox.DrawTo(canvas, ScaleRect(FScale, FBoxRect));
    TRect text = TextRect();
    if (FNameShown) {
        TRect name { text.Left, text.Top, text.Right, text.Top };
        DrawName(canvas, name);
        // The text starts 10 virtual pixels below the name and 5 further right: a name ending at
        // 420 puts the text at 430.
        text.Top = name.Bottom + 10;
        text.Left += 5;
    }
    int penX = 0, penY = 0;
    FScroller.DrawInRect(canvas, text, penX, penY);
    // CursorAt reads this rectangle, so it must be stored before the cursor is placed.
    FTextRect = text;
    FCursorRect = CursorAt(penX, penY);
    FCursor.DrawFrame(canvas, ScaleRect(FScale, FCursorRect), 0xFFFFFF);
    FChanged = false;
    FCursorStepped = false;
}

TRect TTextBox::CursorAt(int penX, int penY) const
{
    // After the text; when it would cross the right edge, at the start of the next line.
    const int w = FCursor.FrameWidth(), h = FCursor.FrameHeight();
    // With the right edge at 800 and a cursor 16 wide, a pen at 784 still fits, while 785 wraps.
    // The step down uses the scroller's base font size, whatever size the markup has set.
    if (penX + w > FTextRect.Right) {
        const int fontHeight = PointsToPixels(FScroller.Font().Size);
        return TRect { FTextRect.Left, penY + fontHeight, FTextRect.Left + w,
            penY + fontHeight + h };
    }
    return TRect { penX, penY, penX + w, penY + h };
}

// The scroller keeps its own factors for layout, so both must change together; the cursor gets an
// already scaled rectangle when drawn.
void TTextBox::SetScale(const TScaleFactors &factors)
{
    TScaledObject::SetScale(factors);
    FScroller.SetScale(factors);
}

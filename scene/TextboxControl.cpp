#include "TextboxControl.h"

void TTextScroller::Restart()
{
    FShown = 0;
    FElapsed = 0;
    FChanged = true;
}

void TTextScroller::SetText(const QString &text)
{
    FText = text;
    Restart();
}

void TTextScroller::SetFont(const TFont &font)
{
    FFont = font;
    FChanged = true;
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
    if (FMsPerChar <= 0)
        FMsPerChar = 1;
    const int length = static_cast<int>(FText.size());
    if (FElapsed > FMsPerChar && FShown < length) {
        const int n = FElapsed / FMsPerChar;
        if (n > length - FShown)
            FShown = length;
        else
            FShown += n;
        FElapsed -= n * FMsPerChar;
        result = true;
    }
    return result;
}

void TTextBox::SetBoxRect(const TRect &rect)
{
    FBoxRect = rect;
    Changed();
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

bool TTextBox::Update(int elapsed)
{
    const bool typed = FScroller.Update(elapsed);
    return FVisibilityChanged || (FVisible && (FChanged || typed));
}

void TTextBox::Draw(QPainter &canvas)
{
    const bool visible = FVisible;
    TScaledObject::Draw(canvas);
    // The typed text is part of the window: drawing the window draws it.
    if (visible)
        FScroller.Draw(canvas);
}

void TTextBox::SetScale(const TScaleFactors &factors)
{
    TScaledObject::SetScale(factors);
    FScroller.SetScale(factors);
}

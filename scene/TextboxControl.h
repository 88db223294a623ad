// The text window: a box near the bottom of the virtual screen in which narration and
// speech are typed out, with the speaker's name above the text.
#pragma once

#include <QString>

#include "FontUtils.h"
#include "GraphicControls.h"

// The typing state: the text, how far it is typed and the typing clock.
class TTextScroller : public TScaledObject
{
public:
    void Restart();
    void SetText(const QString &text);
    void SetFont(const TFont &font);
    void SetShown(int shown);
    bool Update(int elapsed) override;

    const QString &Text() const { return FText; }

    const TFont &Font() const { return FFont; }

    int Shown() const { return FShown; }

    int FMsPerChar = 15;

private:
    TFont FFont;
    QString FText;
    int FShown = 0;
    int FElapsed = 0;
};

class TTextBox : public TScaledObject
{
public:
    void SetBoxRect(const TRect &rect);

    void SetText(const QString &text) { FScroller.SetText(text); }

    bool IsTyping() const { return FScroller.Shown() < FScroller.Text().size(); }

    void FinishTyping() { FScroller.SetShown(static_cast<int>(FScroller.Text().size())); }

    void SetName(const QString &name);
    void ClearName();

    // P lies in the window rectangle (virtual pixels); visibility is not tested.
    bool HitTest(QPoint p) const { return FBoxRect.Contains(p); }

    bool Update(int elapsed) override;
    void Draw(QPainter &canvas) override;
    void SetScale(const TScaleFactors &factors) override;

    const QString &Name() const { return FName; }

    bool NameShown() const { return FNameShown; }

    const TRect &BoxRect() const { return FBoxRect; }

    TTextScroller FScroller;

private:
    TRect FBoxRect;
    QString FName;
    bool FNameShown = false;
};

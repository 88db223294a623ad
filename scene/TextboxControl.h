// The text window: a translucent box near the bottom of the virtual screen in which
// narration and speech are typed out, with the speaker's name above the text and an
// animated cursor after it.
#pragma once

#include <QString>

#include "FontUtils.h"
#include "GraphicControls.h"
#include "TextMarkup.h"

class TClock;

// The words of a text laid out in a rectangle up to a number of shown letters: each as the
// part of the text drawn, its rectangle and its font (device pixels and sizes).
struct TTextLayout
{
    struct TWord
    {
        qsizetype Start = 0;
        qsizetype Size = 0;
        // Where the drawn part's rectangle has its top-left corner, and what it may cover.
        QPoint At;
        QRect Clip;
        TFont Font;

        friend bool operator==(const TWord &, const TWord &) = default;
    };

    QList<TWord> Words;
    int Shown = -1;
    TRect Rect;
    bool Ended = false;
    int PenX = 0;
    int PenY = 0;
};

// The typing state: the text, how far it is typed and the typing clock.
class TTextScroller : public TScaledObject
{
public:
    void Restart();
    void SetText(const QString &text);
    void SetFont(const TFont &font);
    void SetShown(int shown);

    void SetElapsed(int elapsed) { FElapsed = elapsed; }

    bool Update(int elapsed) override;
    // Draws the typed part into the text area (virtual pixels); the pen comes back in
    // virtual pixels too. A markup failure is kept for TakeMarkupError and the text is
    // shown up to the faulty markup from then on.
    void DrawInRect(QPainter &canvas, const TRect &rect, int &penX, int &penY);
    // The markup failure met while drawing, once; empty when there was none.
    QString TakeMarkupError();
    // What the last Update typed: the words whose drawn part differs between the layouts
    // before and after it (device pixels), and where the pen stood before and stands now
    // (virtual pixels). False when that cannot be told: before the first drawing, or at
    // faulty markup.
    bool TypedArea(TRect &area, QPoint &penBefore, QPoint &penAfter);

    const QString &Text() const { return FText; }

    const TFont &Font() const { return FFont; }

    TFont &FontForChange();

    int Shown() const { return FShown; }

    // Whether letters were typed since the text was last drawn, and nothing else changed.
    bool OnlyTyped() const { return FTyped && !FChanged; }

    int Elapsed() const { return FElapsed; }

    // Milliseconds until the clock types the next letter, at least 1.
    int MsToNextLetter() const
    {
        return FMsPerChar <= 0 || FElapsed >= FMsPerChar ? 1 : FMsPerChar - FElapsed + 1;
    }

    int FMsPerChar = 15;

private:
    TFont FFont;
    QString FText;
    int FShown = 0;
    int FElapsed = 0;
    bool FTyped = false;
    // How much of the text may be drawn: all of it, or up to a faulty markup.
    qsizetype FDrawLimit = -1;
    QString FMarkupError;
    TTextCache FCache;
    // Lays the text out in device up to shown letters; fails with EMarkupError.
    void LayOut(TTextLayout &layout, const TRect &device, int shown);

    // The layout last drawn or typed; the letters shown before the last Update typed more.
    TTextLayout FLayout;
    bool FDrawn = false;
    int FTypedFrom = 0;
};

// The text window as it stands: box, margins, name, fonts, cursor and the page with how
// much of it is typed.
struct TTextBoxState
{
    bool Visible = true;
    TRect BoxRect;
    TMargins Margins;
    TFont NameFont;
    QString Name;
    bool NameShown = false;
    TBoxState Box;
    TAniState Cursor;
    QString Text;
    int Shown = 0;
    // Milliseconds on the typing clock towards the next letter.
    int Elapsed = 0;
    TFont Font;
    int MsPerChar = 15;

    // A new field is one line here, with its traits (StateFields.h); TTextBox::State and SetState
    // copy it.
    template <typename S, typename V> static void Fields(S &s, V &v)
    {
        v("visible", s.Visible);
        v("boxRect", s.BoxRect);
        v("margins", s.Margins);
        v("nameFont", s.NameFont);
        v("name", s.Name);
        v("nameShown", s.NameShown);
        v("box", s.Box);
        v("cursor", s.Cursor);
        v("text", s.Text);
        v("shown", s.Shown);
        v("elapsed", s.Elapsed);
        v("font", s.Font);
        v("msPerChar", s.MsPerChar);
    }

    friend bool operator==(const TTextBoxState &, const TTextBoxState &) = default;
};

class TTextBox : public TScaledObject
{
public:
    explicit TTextBox(TClock *clock = nullptr);

    void SetBoxRect(const TRect &rect);
    void SetMargins(const TMargins &margins);
    void SetNameFont(const TFont &font);
    TFont &NameFontForChange();

    void SetText(const QString &text) { FScroller.SetText(text); }

    bool IsTyping() const { return FScroller.Shown() < FScroller.Text().size(); }

    void FinishTyping() { FScroller.SetShown(static_cast<int>(FScroller.Text().size())); }

    void SetName(const QString &name);
    void ClearName();
    TRect TextRect() const;

    // P lies in the window rectangle (virtual pixels); visibility is not tested.
    bool HitTest(QPoint p) const { return FBoxRect.Contains(p); }

    // Draws the name line at the top-left of r; r.Bottom becomes the line's bottom.
    void DrawName(QPainter &canvas, TRect &r);
    bool Update(int elapsed) override;
    void Draw(QPainter &canvas) override;
    // Typing changes the words it reached and the cursor's old and new places, the animated
    // cursor only its own place; anything else changes the whole frame.
    bool ChangedWithin(TRect &area) const override;
    void SetScale(const TScaleFactors &factors) override;

    const QString &Name() const { return FName; }

    bool NameShown() const { return FNameShown; }

    const TRect &BoxRect() const { return FBoxRect; }

    const TMargins &Margins() const { return FMargins; }

    const TFont &NameFont() const { return FNameFont; }

    // Where the cursor was drawn last, in virtual pixels.
    const TRect &CursorRect() const { return FCursorRect; }

    TTextBoxState State() const;
    void SetState(const TTextBoxState &state);

    TTransparentBox FBox { 500, 100, 3 };
    TTextScroller FScroller;
    TAniBitmap FCursor;

private:
    TRect FBoxRect;
    TMargins FMargins;
    QString FName;
    bool FNameShown = false;
    TFont FNameFont;
    // The cursor after the text, with the pen at penX, penY (virtual pixels).
    TRect CursorAt(int penX, int penY) const;

    TRect FCursorRect;
    // The text area of the last drawing, below the name line when one is shown.
    TRect FTextRect;
    // What the last Update typed (virtual pixels), when that is known.
    TRect FTypedArea;
    bool FTypedNow = false;
    bool FTypedKnown = false;
    // The cursor strip moved on a frame since the box was last drawn.
    bool FCursorStepped = false;
    TTextCache FNameCache;
};

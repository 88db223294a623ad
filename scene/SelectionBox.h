// The choice-menu box: captions stacked and centred on the virtual screen over a
// translucent panel, one of them highlighted.
#pragma once

#include <functional>

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include "FontUtils.h"
#include "GraphicControls.h"

// The menu box as it stands: captions, place, look and highlight.
struct TMenuBoxState
{
    QStringList Items;
    QPoint Centre;
    TMargins Margins;
    int MaxWidth = 100;
    TColor HighlightColor = 0;
    bool Visible = false;
    TFont Font;
    int Selected = -1;
    TBoxState Box;

    // A new field is one line here, with its traits (StateFields.h); TSelectionBox::State and
    // SetState copy it.
    template <typename S, typename V> static void Fields(S &s, V &v)
    {
        v("items", s.Items);
        v("centre", s.Centre);
        v("margins", s.Margins);
        v("maxWidth", s.MaxWidth);
        v("highlightColor", s.HighlightColor);
        v("visible", s.Visible);
        v("font", s.Font);
        v("selected", s.Selected);
        v("box", s.Box);
    }

    friend bool operator==(const TMenuBoxState &, const TMenuBoxState &) = default;
};

class TSelectionBox
{
public:
    // Measures a caption as centred text in the menu's font (virtual pixels).
    using TMeasure = std::function<QSize(const QString &caption, const TFont &font)>;

    TSelectionBox();

    void AddItem(const QString &caption);
    void Clear();
    void SetCentre(QPoint centre);
    void SetMargins(const TMargins &margins);
    void SetMaxWidth(int width);
    void SetHighlightColor(TColor color);
    void SetVisible(bool value);
    void SetFont(const TFont &font);

    TFont &FontForChange() { return FFont; }

    void SetSelected(int index);
    void SelectPrevious();
    void SelectNext();
    void InvalidateLayout();

    bool NeedsRepaint() const { return FSelectionChanged || FLayoutDirty; }

    // Only the highlight moved: the box keeps its place.
    bool OnlySelectionChanged() const { return FSelectionChanged && !FLayoutDirty; }

    void Layout();
    void Draw(QPainter &canvas);
    // Index of the item at a virtual point, or -1 (also before the first layout).
    int HitTest(QPoint p) const;

    bool Visible() const { return FVisible; }

    int ItemCount() const { return static_cast<int>(FItems.size()); }

    const QList<TRect> &ItemRects() const { return FItemRects; }

    const TRect &OuterRect() const { return FOuterRect; }

    const TFont &Font() const { return FFont; }

    TMenuBoxState State() const;
    void SetState(const TMenuBoxState &state);

    int FSelected = -1;
    // Copied in when the back buffer is made, without a change notification.
    TScaleFactors FScale;
    TTransparentBox FBox { 800, 200, 3 };
    TMeasure FMeasure;

private:
    QStringList FItems;
    QList<TRect> FItemRects;
    TRect FOuterRect;
    QPoint FCentre;
    TFont FFont;
    TMargins FMargins;
    int FMaxWidth = 100;
    TColor FHighlightColor = 0;
    bool FVisible = false;
    bool FLayoutDirty = false;
    bool FSelectionChanged = false;
};

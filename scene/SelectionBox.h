// The choice-menu box: captions stacked and centred on the virtual screen, one of them
// highlighted, over a semi-transparent panel.
#pragma once

#include <QList>
#include <QString>

#include "GraphicControls.h"

// The choice-menu box: captions stacked and centred, one of them highlighted.
class TSelectionBox
{
public:
    void AddItem(const QString &caption);
    void Clear();
    void SetSelected(int index);
    void SelectPrevious();
    void SelectNext();
    void SetVisible(bool value);
    void InvalidateLayout();

    bool NeedsRepaint() const { return FSelectionChanged || FLayoutDirty; }

    // Index of the item at a virtual point, or -1.
    int HitTest(QPoint p) const;

    bool Visible() const { return FVisible; }

    int ItemCount() const { return static_cast<int>(FItems.size()); }

    int FSelected = -1;
    // Copied in when the back buffer is made, without a change notification.
    TScaleFactors FScale;

protected:
    QStringList FItems;
    QList<TRect> FItemRects;
    bool FVisible = false;
    bool FLayoutDirty = false;
    bool FSelectionChanged = false;
};

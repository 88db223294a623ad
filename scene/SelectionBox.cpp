#include "SelectionBox.h"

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

void TSelectionBox::SetSelected(int index)
{
    if (index == FSelected)
        return;
    FSelected = index;
    FSelectionChanged = true;
}

void TSelectionBox::SelectPrevious()
{
    if (FSelected <= 0)
        SetSelected(ItemCount() - 1);
    else
        SetSelected(FSelected - 1);
}

void TSelectionBox::SelectNext()
{
    if (FSelected < ItemCount() - 1)
        SetSelected(FSelected + 1);
    else
        SetSelected(0);
}

void TSelectionBox::SetVisible(bool value)
{
    FVisible = value;
    InvalidateLayout();
}

void TSelectionBox::InvalidateLayout()
{
    FItemRects.clear();
    FLayoutDirty = true;
}

int TSelectionBox::HitTest(QPoint p) const
{
    for (int i = 0; i < FItemRects.size(); ++i) {
        if (FItemRects.at(i).Contains(p))
            return i;
    }
    return -1;
}

#include "GraphicControls.h"

#include <QFile>
#include <QImageReader>

#include "QivErrors.h"

TScaleFactors MakeScaleFactors(double x, double y)
{
    return TScaleFactors { x, y };
}

TRect RectFromBounds(int left, int top, int width, int height)
{
    return TRect { left, top, left + width, top + height };
}

void TGraphicObject::Changed()
{
    FChanged = true;
}

void TGraphicObject::SetVisible(bool value)
{
    if (value == FVisible)
        return;
    FVisible = value;
    FVisibilityChanged = true;
    Changed();
}

bool TGraphicObject::Update(int /*time*/)
{
    return FVisibilityChanged || (FVisible && FChanged);
}

void TGraphicObject::Draw(QPainter & /*canvas*/)
{
    FVisibilityChanged = false;
    if (FVisible)
        FChanged = false;
}

void TScaledObject::SetScale(const TScaleFactors &factors)
{
    FScale = factors;
    Changed();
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

QImage LoadPicture(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    QImageReader reader(&file);
    QImage picture = reader.read();
    if (picture.isNull())
        throw EQivError(
            QStringLiteral("Cannot load picture \"%1\". %2").arg(path, reader.errorString()));
    return picture;
}

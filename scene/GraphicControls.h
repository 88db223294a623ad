// The drawable-layer protocol shared by every layer of the frame (change flags, visibility,
// Update and Draw), the virtual-screen geometry helpers, and the choice-menu box.
#pragma once

#include <cstdint>

#include <QImage>
#include <QPoint>
#include <QStringList>

class QPainter;

constexpr int VirtualWidth = 1024;
constexpr int VirtualHeight = 768;

// Device pixels per virtual pixel, horizontally and vertically.
struct TScaleFactors
{
    double ScaleX = 0;
    double ScaleY = 0;
};

// Left, top, right, bottom; right and bottom are exclusive.
struct TRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    bool Contains(QPoint p) const
    {
        return p.x() >= Left && p.x() < Right && p.y() >= Top && p.y() < Bottom;
    }

    friend bool operator==(const TRect &, const TRect &) = default;
};

TScaleFactors MakeScaleFactors(double x, double y);
TRect RectFromBounds(int left, int top, int width, int height);

inline int RectWidth(const TRect &r)
{
    return r.Right - r.Left;
}

inline int RectHeight(const TRect &r)
{
    return r.Bottom - r.Top;
}

class TGraphicObject
{
public:
    TGraphicObject() = default;
    virtual ~TGraphicObject() = default;
    TGraphicObject(const TGraphicObject &) = delete;
    TGraphicObject &operator=(const TGraphicObject &) = delete;

    virtual void Changed();
    virtual void SetVisible(bool value);
    // Advances time-driven state; true when the object must be drawn again.
    virtual bool Update(int time);
    virtual void Draw(QPainter &canvas);

    bool Visible() const { return FVisible; }

    bool IsChanged() const { return FChanged; }

protected:
    // Every object starts visible and in need of drawing.
    bool FChanged = true;
    bool FVisible = true;
    bool FVisibilityChanged = true;
};

class TScaledObject : public TGraphicObject
{
public:
    virtual void SetScale(const TScaleFactors &factors);

    const TScaleFactors &Scale() const { return FScale; }

protected:
    TScaleFactors FScale;
};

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

protected:
    QStringList FItems;
    QList<TRect> FItemRects;
    bool FVisible = false;
    bool FLayoutDirty = false;
    bool FSelectionChanged = false;
};

// Decodes a picture file; fails with the reader's reason and leaves nothing half loaded.
QImage LoadPicture(const QString &path);

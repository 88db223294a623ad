// The drawable-layer protocol shared by every layer of the frame (change flags, visibility,
// Update and Draw), the virtual-screen geometry helpers, the copies that layers draw with,
// and the two small overlay primitives: the framed translucent box and the frame strip.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QStringList>

#include "PictureLoader.h"
#include "SmoothScale.h"
#include "StateFields.h"
#include "TypeUtils.h"

class QPainter;
class TClock;

constexpr int VirtualWidth = 1024;
constexpr int VirtualHeight = 768;

// Device pixels per virtual pixel, horizontally and vertically.
struct TScaleFactors
{
    double ScaleX = 0;
    double ScaleY = 0;
};

struct TFloatPoint
{
    double X = 0;
    double Y = 0;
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

    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }

    // The smallest rectangle holding both; an empty one adds nothing.
    TRect United(const TRect &other) const
    {
        if (other.IsEmpty()) {
            return *this;
        }
        if (IsEmpty()) {
            return other;
        }
        return TRect { std::min(Left, other.Left), std::min(Top, other.Top),
            std::max(Right, other.Right), std::max(Bottom, other.Bottom) };
    }

    QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }

    template <typename S, typename V> static void Fields(S &s, V &v)
    {
        v("left", s.Left);
        v("top", s.Top);
        v("right", s.Right);
        v("bottom", s.Bottom);
    }

    friend bool operator==(const TRect &, const TRect &) = default;
};

// Distances from each edge of a rectangle.
struct TMargins
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    template <typename S, typename V> static void Fields(S &s, V &v)
    {
        v("left", s.Left);
        v("top", s.Top);
        v("right", s.Right);
        v("bottom", s.Bottom);
    }

    friend bool operator==(const TMargins &, const TMargins &) = default;
};

// A rectangle whose edges may lie far outside any screen (huge zooms and positions).
struct TRect64
{
    int64_t Left = 0;
    int64_t Top = 0;
    int64_t Right = 0;
    int64_t Bottom = 0;

    friend bool operator==(const TRect64 &, const TRect64 &) = default;
};

TScaleFactors MakeScaleFactors(double x, double y);
TFloatPoint MakeFloatPoint(double x, double y);
QPoint FloatToPoint(double x, double y);
QPoint TruncFloatPoint(const TFloatPoint &p);
TRect RectFromBounds(int left, int top, int width, int height);
TRect BitmapRect(const QImage &image);
TRect ScaleRect(const TScaleFactors &f, const TRect &r);
TRect UnscaleRect(const TScaleFactors &f, const TRect &r);
int ScaleLength(const TScaleFactors &f, int n);
int UnscaleX(const TScaleFactors &f, int n);
int UnscaleY(const TScaleFactors &f, int n);

inline int RectWidth(const TRect &r)
{
    return r.Right - r.Left;
}

inline int RectHeight(const TRect &r)
{
    return r.Bottom - r.Top;
}

// A colour number's low 24 bits as a colour; the bits above are ignored.
QColor ToQColor(TColor color, int alpha = 255);

// Large fills and stretches are drawn a band of this many rows at a time: Qt hands one of
// more rows to its worker threads, and waking them costs more CPU than they save on a frame.
constexpr int BandRows = 64;
// Fills r with color, a band of rows at a time.
void FillInBands(QPainter &canvas, const QRect &r, const QColor &color);

// Opaque stretched copy of a part of src.
void StretchCopy(const QImage &src, QPainter &canvas, const TRect &srcRect, const TRect &dstRect);
// Stretched copy blended with one constant alpha (0..255) and no per-pixel alpha.
void AlphaCopy(
    const QImage &src, QPainter &canvas, const TRect &srcRect, int alpha, const TRect &dstRect);
// Stretched copy that leaves the destination alone wherever the source has the key colour.
void TransparentCopy(
    const QImage &src, QPainter &canvas, const TRect &srcRect, TColor key, const TRect &dstRect);
// An ARGB copy of image whose pixels of the key colour are transparent.
QImage KeyedCopy(const QImage &image, TColor key);

// Draws a picture stretched into a destination rectangle, scaled smoothly. The scaled copy
// is kept while the picture, the rectangle and the screen stay the same, so an unchanged
// layer is not scaled again; only the part that lies on the screen is ever scaled.
class TScaledPicture
{
public:
    // cache: false while the rectangle changes every frame (a running zoom or pan). tint: a
    // fill's pixel (FillPixel) to lay over what is drawn in the same pass, where that can be
    // done; true when it was.
    bool Draw(QPainter &canvas, const QImage &picture, const TRect64 &dst, const QRect &screen,
        bool cache = true, std::optional<QRgb> tint = std::nullopt);

    void Reset()
    {
        FScaled = QImage();
        FWhole = QImage();
        FScaler = TSmoothScaler();
    }

private:
    QImage FScaled;
    qint64 FPictureKey = 0;
    TRect64 FDst;
    QRect FVisible;
    // The whole picture at the destination's size, while that size holds still.
    QImage FWhole;
    qint64 FWholeKey = 0;
    int64_t FLastWidth = 0;
    int64_t FLastHeight = 0;
    // Draws the visible part itself where it can: stretched anew while the size changes,
    // copied while it holds still.
    TSmoothScaler FScaler;
};

// Fill R with colour and draw a one-pixel black outline inset from its edges.
void PaintFramedBox(QPainter &canvas, const QRect &r, TColor color, int inset);

// A box drawn translucently over the scene: a painted panel with a thin outline, or a
// picture loaded into it.
// A box's look: its panel (colour, inset, pixel size) or the picture loaded into it.
struct TBoxState
{
    int Alpha = 200;
    TColor Color = 0xFFFFFF;
    int Inset = 0;
    QSize Size;
    QString File;
    // Null when the panel is painted.
    QImage Picture;

    // A new field is one line here, with its traits (StateFields.h); TTransparentBox::State and
    // SetState copy it.
    template <typename S, typename V> static void Fields(S &s, V &v)
    {
        v("alpha", s.Alpha);
        v("color", s.Color);
        v("inset", s.Inset);
        v("size", s.Size);
        v("file", s.File, fdPicture);
        v("picture", s.Picture, fdDecoded);
    }

    friend bool operator==(const TBoxState &, const TBoxState &) = default;
};

class TTransparentBox
{
public:
    TTransparentBox(int width, int height, int inset);

    void SetAlpha(int alpha);
    void SetColor(TColor color);
    void SetBorderInset(int inset);
    void MarkForRender();
    // Loads a picture into the box; it stays until the colour or the inset changes.
    // damaged: see LoadPicture.
    void LoadFromFile(const QString &path, bool *damaged = nullptr);
    // Shows a picture already decoded from the file, as LoadFromFile does.
    void ShowPicture(const QString &path, const QImage &picture);
    // A new size for the panel's own pixels (a menu's box follows its layout).
    void Resize(int width, int height);
    void RenderBox();
    void DrawTo(QPainter &canvas, const TRect &dest);

    const QImage &Image() const { return FImage; }

    int Alpha() const { return FAlpha; }

    TColor Color() const { return FColor; }

    TBoxState State() const;
    void SetState(const TBoxState &state);

    bool FDirty = true;

private:
    void Changed();
    void DrawPanel(QPainter &canvas, const TRect &dest);

    QImage FImage;
    int FAlpha = 200;
    bool FNeedsRender = true;
    TColor FColor = 0xFFFFFF;
    int FBorderInset = 0;
    bool FPicture = false;
    QString FFile;
    TScaledPicture FScaled;
    // The painted panel stretched to the size it was last drawn at, and the panel it came from.
    QImage FStretched;
    qint64 FStretchedKey = 0;
};

// What an animated strip shows: its picture, frame size and pace, and the frame it is at.
struct TAniState
{
    QString File;
    QImage Image;
    int FrameWidth = 0;
    int FrameHeight = 0;
    uint32_t Interval = 0;
    int Frame = 0;
    // Milliseconds since the frame was shown.
    uint32_t SinceMs = 0;

    // A new field is one line here, with its traits (StateFields.h); TAniBitmap::State and SetState
    // copy it.
    template <typename S, typename V> static void Fields(S &s, V &v)
    {
        v("file", s.File, fdPicture);
        v("image", s.Image, fdDecoded);
        v("frameWidth", s.FrameWidth);
        v("frameHeight", s.FrameHeight);
        v("interval", s.Interval);
        v("frame", s.Frame);
        v("sinceMs", s.SinceMs);
    }

    friend bool operator==(const TAniState &, const TAniState &) = default;
};

// A horizontal strip of equally sized frames that advances with the clock.
class TAniBitmap
{
public:
    explicit TAniBitmap(TClock *clock = nullptr);

    void SetClock(TClock *clock);
    void SetImage(const QImage &image);
    // damaged: see LoadPicture.
    void LoadFromFile(const QString &path, bool *damaged = nullptr);
    // Shows a picture already decoded from the file.
    void ShowPicture(const QString &path, const QImage &picture);
    void SetFrameSize(int width, int height);

    void SetInterval(uint32_t ms) { FInterval = ms; }

    // Advances at most one frame when the interval has passed; true when it did.
    bool Animate();
    // How long until Animate shows the next frame; UINT32_MAX when the strip never changes.
    uint32_t MsToNextFrame() const;
    TRect FrameRect() const;
    void DrawFrame(QPainter &canvas, const TRect &dest, TColor key);

    const QImage &Image() const { return FImage; }

    int FrameCount() const { return FFrameCount; }

    int Frame() const { return FFrame; }

    int FrameWidth() const { return FFrameWidth; }

    int FrameHeight() const { return FFrameHeight; }

    TAniState State() const;
    // The strip goes on from the state's frame as if it had just been shown.
    void SetState(const TAniState &state);

private:
    void Recount();

    QImage FImage;
    QString FFile;
    TClock *FClock = nullptr;
    int FFrameCount = 0;
    int FFrameWidth = 0;
    int FFrameHeight = 0;
    uint32_t FInterval = 0;
    int FFrame = 0;
    uint32_t FLastTick = 0;
    // The strip with the key colour made transparent, prepared once per strip and key.
    QImage FKeyed;
    TColor FKeyedColor = clNone;
};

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
    // After Update said the object changed: true when all that changed lies in area
    // (virtual pixels), so only that part of the frame needs composing again; false when the
    // whole frame does.
    virtual bool ChangedWithin(TRect &area) const;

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

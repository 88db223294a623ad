/*
 * Converts coordinates and colours for drawing, and paints scaled pictures, framed panels and
 * animation strips onto a QPainter. A setter stores its value and raises a flag, and the expensive
 * work waits for the next draw, which renders or rescales what is out of date and then lowers the
 * flag. Scaled copies are kept between frames and matched by QImage::cacheKey and size, so
 * replacing an image is enough to make its old copy unusable. TTransparentBox sends a loaded
 * picture through TScaledPicture and its own painted panel through DrawPanel. Frame stepping
 * depends on a clock that can be swapped.
 */
#include "GraphicControls.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "Clock.h"
#include "QivErrors.h"

TScaleFactors MakeScaleFactors(double x, double y)
{
    return TScaleFactors { x, y };
}

TFloatPoint MakeFloatPoint(double x, double y)
{
    return TFloatPoint { x, y };
}

namespace {

// Truncates toward zero, saturating instead of overflowing.
int TruncInt(double v)
{
    // Written as a negated comparison so that NaN lands here too and becomes 0; casting NaN or an
    // out-of-range double to int is undefined.
    if (!(v > -2147483648.0)) {
        return v != v ? 0 : INT32_MIN;
    }
    if (v >= 2147483647.0) {
        return INT32_MAX;
    }
    return static_cast<int>(v);
}

} // namespace

QPoint FloatToPoint(double x, double y)
{
    return QPoint(TruncInt(x), TruncInt(y));
}

QPoint TruncFloatPoint(const TFloatPoint &p)
{
    return FloatToPoint(p.X, p.Y);
}

TRect RectFromBounds(int left, int top, int width, int height)
{
    return TRect { left, top, left + width, top + height };
}

TRect BitmapRect(const QImage &image)
{
    return TRect { 0, 0, image.width(), image.height() };
}

// Scales the four edges rather than the width and height, so rectangles that share an edge still
// share it. At a factor of 1.5, spans 1 to 3 and 3 to 5 become 1 to 4 and 4 to 7.
TRect ScaleRect(const TScaleFactors &f, const TRect &r)
{
    return TRect { TruncInt(r.Left * f.ScaleX), TruncInt(r.Top * f.ScaleY),
        TruncInt(r.Right * f.ScaleX), TruncInt(r.Bottom * f.ScaleY) };
}

// Does not exactly undo ScaleRect, since both directions truncate: at 1.5 an edge at 5 scales to
// 7, and 7 comes back as 4.
TRect UnscaleRect(const TScaleFactors &f, const TRect &r)
{
    return TRect { UnscaleX(f, r.Left), UnscaleY(f, r.Top), UnscaleX(f, r.Right),
        UnscaleY(f, r.Bottom) };
}

// Takes the smaller factor, so a length fits on either axis: 10 at factors 2 and 1.5 gives 15.
int ScaleLength(const TScaleFactors &f, int n)
{
    return TruncInt(n * std::min(f.ScaleX, f.ScaleY));
}

int UnscaleX(const TScaleFactors &f, int n)
{
    return f.ScaleX == 0 ? 0 : TruncInt(n / f.ScaleX);
}

int UnscaleY(const TScaleFactors &f, int n)
{
    return f.ScaleY == 0 ? 0 : TruncInt(n / f.ScaleY);
}

// Red sits in the lowest byte, the reverse of QRgb: 0xFF8000 gives red 0, green 128, blue 255.
// Higher bits are dropped.
QColor ToQColor(TColor color, int alpha)
{
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF, alpha);
}

void FillInBands(QPainter &canvas, const QRect &r, const QColor &color)
{
    // QRect::bottom() is inclusive, hence the + 1: with a bottom of 99, a last band starting at 96
    // has 4 rows. Bands must not overlap, or a translucent colour would be laid twice on the
    // shared rows.
    for (int top = r.top(); top <= r.bottom(); top += BandRows) {
        canvas.fillRect(
            QRect(r.left(), top, r.width(), std::min(BandRows, r.bottom() + 1 - top)), color);
    }
}

void StretchCopy(const QImage &src, QPainter &canvas, const TRect &srcRect, const TRect &dstRect)
{
    canvas.drawImage(dstRect.ToQRect(), src, srcRect.ToQRect());
}

void AlphaCopy(
    const QImage &src, QPainter &canvas, const TRect &srcRect, int alpha, const TRect &dstRect)
{
    const qreal old = canvas.opacity();
    canvas.setOpacity(alpha / 255.0);
    // The blend ignores the source's own alpha, as a constant-alpha copy does.
    if (src.hasAlphaChannel()) {
        canvas.drawImage(
            dstRect.ToQRect(), src.convertToFormat(QImage::Format_RGB32), srcRect.ToQRect());
    } else {
        canvas.drawImage(dstRect.ToQRect(), src, srcRect.ToQRect());
    }
    canvas.setOpacity(old);
}

// Makes each pixel of the key colour fully transparent, whatever its alpha was. The match is
// exact, so a shade one step off the key stays. Writing through scanLine detaches the copy, which
// leaves the caller's image unchanged.
QImage KeyedCopy(const QImage &image, TColor key)
{
    QImage keyed = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb keyRgb = ToQColor(key).rgb() & 0xFFFFFF;
    for (int y = 0; y < keyed.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x) {
            if ((line[x] & 0xFFFFFF) == keyRgb) {
                line[x] = 0;
            }
        }
    }
    return keyed;
}

// Cuts out the source part first, so only that part is converted and searched for the key, and
// keys it before stretching, while the key colour is still exact.
void TransparentCopy(
    const QImage &src, QPainter &canvas, const TRect &srcRect, TColor key, const TRect &dstRect)
{
    canvas.drawImage(dstRect.ToQRect(), KeyedCopy(src.copy(srcRect.ToQRect()), key));
}

// Returns true only when the tint was laid together with the picture; on false the caller has to
// lay it, as TBgControl::Draw does. The choice runs from cheapest to dearest: a plain copy at the
// picture's own size, a copy from the whole scaled picture, then a stretch of the visible part.
bool TScaledPicture::Draw(QPainter &canvas, const QImage &picture, const TRect64 &dst,
    const QRect &screen, bool cache, std::optional<QRgb> tint)
{
    const int64_t dstWidth = dst.Right - dst.Left;
    const int64_t dstHeight = dst.Bottom - dst.Top;
    if (picture.isNull() || dstWidth <= 0 || dstHeight <= 0 || screen.isEmpty()) {
        return false;
    }
    // Only the part on the screen is drawn; nothing off screen is scaled.
    const int64_t left = std::max<int64_t>(dst.Left, screen.left());
    const int64_t top = std::max<int64_t>(dst.Top, screen.top());
    // QRect::right() is the last column inside, while dst.Right is exclusive: a screen 800 wide
    // from 0 has right() 799, so the limit is 800.
    const int64_t right = std::min<int64_t>(dst.Right, int64_t(screen.right()) + 1);
    const int64_t bottom = std::min<int64_t>(dst.Bottom, int64_t(screen.bottom()) + 1);
    if (right <= left || bottom <= top) {
        return false;
    }
    const QRect visible(int(left), int(top), int(right - left), int(bottom - top));
    const double kx = double(picture.width()) / double(dstWidth);
    const double ky = double(picture.height()) / double(dstHeight);
    // The part of the picture under the visible area. A picture 400 wide shown from -200 to 600
    // has kx 0.5, so on a screen 800 wide the source starts at 100 and is 300 wide.
    const QRectF source(
        (left - dst.Left) * kx, (top - dst.Top) * ky, visible.width() * kx, visible.height() * ky);

    if (dstWidth == picture.width() && dstHeight == picture.height()) {
        if (FScaler.Copy(canvas, picture, source.toRect().topLeft(), visible, tint)) {
            return tint.has_value();
        }
        canvas.drawImage(visible.topLeft(), picture, source.toRect());
        return false;
    }
    // A picture scaled to a size that holds still (shown still, or moved without a change
    // of size) is scaled whole once and then only copied from, wherever it lies; its size
    // stays within a few screens.
    const bool sameSize = dstWidth == FLastWidth && dstHeight == FLastHeight;
    // Remembered for the next call. In a glide that only moves the picture, the first frame may be
    // stretched directly, but the second finds the same size and switches to the whole copy.
    FLastWidth = dstWidth;
    FLastHeight = dstHeight;
    const int64_t screenArea = int64_t(screen.width()) * screen.height();
    // On an 800 by 600 screen the limit is 1,920,000 pixels, so 1600 by 1200 just fits. The
    // product is taken in double because extreme zooms could overflow 64 bits.
    if ((cache || sameSize) && double(dstWidth) * double(dstHeight) <= 4.0 * double(screenArea)) {
        if (FWhole.isNull() || FWholeKey != picture.cacheKey() || FWhole.width() != dstWidth
            || FWhole.height() != dstHeight) {
            FWhole = QImage(int(dstWidth), int(dstHeight),
                picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                          : QImage::Format_RGB32);
            // A new QImage is uninitialised, and drawing blends over what it holds, so it has to
            // be cleared first.
            FWhole.fill(Qt::transparent);
            QPainter scaler(&FWhole);
            scaler.setRenderHint(QPainter::SmoothPixmapTransform, true);
            scaler.drawImage(QRectF(0, 0, double(dstWidth), double(dstHeight)), picture);
            FWholeKey = picture.cacheKey();
        }
        // Only one of the two scaled copies is held at a time, to save memory.
        FScaled = QImage();
        const QPoint from(int(left - dst.Left), int(top - dst.Top));
        if (FScaler.Copy(canvas, FWhole, from, visible, tint)) {
            return tint.has_value();
        }
        canvas.drawImage(visible.topLeft(), FWhole, QRect(from, visible.size()));
        return false;
    }
    FWhole = QImage();
    if (!cache) {
        FScaled = QImage();
        // A zoom stretches the picture anew with every frame: our own loops do it where
        // they can, Qt where they cannot.
        if (FScaler.Draw(canvas, picture, visible, source, tint)) {
            return tint.has_value();
        }
        canvas.save();
        canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
        for (int top = visible.top(); top <= visible.bottom(); top += BandRows) {
            // Each band clipped to its rows is stretched exactly as its part of the whole.
            canvas.save();
            // Intersecting keeps any clip the caller has set. The restore after each band is
            // essential, as the clips of two bands have nothing in common.
            canvas.setClipRect(
                QRect(visible.left(), top, visible.width(), BandRows), Qt::IntersectClip);
            canvas.drawImage(QRectF(visible), picture, source);
            canvas.restore();
        }
        canvas.restore();
        return false;
    }
    // Reached when the scaled picture is too large to keep whole: only its visible part is kept,
    // valid for this exact position and size. The tint is not laid here.
    if (FScaled.isNull() || FPictureKey != picture.cacheKey() || !(FDst == dst)
        || FVisible != visible) {
        FScaled = QImage(visible.size(),
            picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        FScaled.fill(Qt::transparent);
        QPainter scaler(&FScaled);
        scaler.setRenderHint(QPainter::SmoothPixmapTransform, true);
        scaler.drawImage(QRectF(0, 0, visible.width(), visible.height()), picture, source);
        FPictureKey = picture.cacheKey();
        FDst = dst;
        FVisible = visible;
    }
    canvas.drawImage(visible.topLeft(), FScaled);
    return false;
}

// Fills all of r, then draws the outline inset from its edges: a 100 by 50 box with inset 3 gets a
// 94 by 44 frame. An inset that leaves no room gives the plain fill.
void PaintFramedBox(QPainter &canvas, const QRect &r, TColor color, int inset)
{
    canvas.fillRect(r, ToQColor(color));
    const QRect frame = r.adjusted(inset, inset, -inset, -inset);
    if (frame.width() <= 0 || frame.height() <= 0) {
        return;
    }
    // A one-pixel outline along the frame's edges, its inside left as filled.
    canvas.fillRect(QRect(frame.left(), frame.top(), frame.width(), 1), Qt::black);
    canvas.fillRect(QRect(frame.left(), frame.bottom(), frame.width(), 1), Qt::black);
    canvas.fillRect(QRect(frame.left(), frame.top(), 1, frame.height()), Qt::black);
    canvas.fillRect(QRect(frame.right(), frame.top(), 1, frame.height()), Qt::black);
}

TTransparentBox::TTransparentBox(int width, int height, int inset)
    : FImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32)
    , FBorderInset(inset)
{ }

// Needs no repaint of the image, because alpha is applied as the canvas opacity in DrawTo.
void TTransparentBox::SetAlpha(int alpha)
{
    FAlpha = alpha;
    FDirty = true;
}

void TTransparentBox::SetColor(TColor color)
{
    FColor = color;
    MarkForRender();
}

void TTransparentBox::SetBorderInset(int inset)
{
    FBorderInset = inset;
    MarkForRender();
}

// Defers painting to DrawTo, so several changes between two frames cost one repaint.
void TTransparentBox::MarkForRender()
{
    FNeedsRender = true;
    FDirty = true;
}

// For use after FImage itself was replaced or repainted. It cancels a pending repaint, which would
// otherwise paint the panel over a picture just loaded.
void TTransparentBox::Changed()
{
    FNeedsRender = false;
    FDirty = true;
    FScaled.Reset();
    FStretched = QImage();
}

void TTransparentBox::LoadFromFile(const QString &path, bool *damaged)
{
    ShowPicture(path, LoadPicture(path, damaged));
}

void TTransparentBox::ShowPicture(const QString &path, const QImage &picture)
{
    FImage = picture;
    FPicture = true;
    FFile = path;
    Changed();
}

void TTransparentBox::Resize(int width, int height)
{
    if (FImage.width() == width && FImage.height() == height) {
        return;
    }
    FImage = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    FPicture = false;
    Changed();
}

void TTransparentBox::RenderBox()
{
    // Only the size of a picture in another format is kept; the fill covers every pixel, so the
    // new image needs no clearing.
    if (FImage.format() != QImage::Format_RGB32) {
        FImage = QImage(FImage.size(), QImage::Format_RGB32);
    }
    {
        QPainter canvas(&FImage);
        PaintFramedBox(canvas, FImage.rect(), FColor, FBorderInset);
    }
    FPicture = false;
    Changed();
}

// The panel is stretched once to the size it is drawn at and then only blended: stretching
// and blending at once costs ten times the blend, and a glide draws the panel with every
// frame. A panel far larger than the canvas is stretched as it is drawn, never kept.
void TTransparentBox::DrawPanel(QPainter &canvas, const TRect &dest)
{
    const QSize size(RectWidth(dest), RectHeight(dest));
    const QPaintDevice *device = canvas.device();
    const bool keep = device
        && int64_t(size.width()) * size.height() <= int64_t(device->width()) * device->height();
    if (size == FImage.size() || !keep) {
        canvas.drawImage(dest.ToQRect(), FImage);
        return;
    }
    if (FStretched.size() != size || FStretchedKey != FImage.cacheKey()) {
        FStretched = QImage(size, QImage::Format_RGB32);
        QPainter stretcher(&FStretched);
        // Source mode overwrites the uninitialised pixels instead of blending with them.
        stretcher.setCompositionMode(QPainter::CompositionMode_Source);
        stretcher.drawImage(QRect(QPoint(0, 0), size), FImage);
        FStretchedKey = FImage.cacheKey();
    }
    canvas.drawImage(QPoint(dest.Left, dest.Top), FStretched);
}

void TTransparentBox::DrawTo(QPainter &canvas, const TRect &dest)
{
    if (FNeedsRender) {
        RenderBox();
        FNeedsRender = false;
    }
    // Lowered before the early return, so a box with nothing to draw does not stay dirty.
    FDirty = false;
    if (FAlpha <= 0 || RectWidth(dest) <= 0 || RectHeight(dest) <= 0) {
        return;
    }
    const qreal old = canvas.opacity();
    canvas.setOpacity(std::min(FAlpha, 255) / 255.0);
    // The painted panel is stretched without smoothing so its outline stays a crisp
    // line; a loaded picture is scaled smoothly.
    if (FPicture) {
        const TRect64 dst { dest.Left, dest.Top, dest.Right, dest.Bottom };
        FScaled.Draw(canvas, FImage, dst,
            canvas.device() ? QRect(0, 0, canvas.device()->width(), canvas.device()->height())
                            : dest.ToQRect());
    } else {
        DrawPanel(canvas, dest);
    }
    canvas.setOpacity(old);
}

TAniBitmap::TAniBitmap(TClock *clock)
{
    SetClock(clock);
}

// A null clock selects one system clock shared by all instances. A clock passed in is not owned
// and must outlive its use here.
void TAniBitmap::SetClock(TClock *clock)
{
    static TSystemClock systemClock;
    FClock = clock ? clock : &systemClock;
}

void TAniBitmap::SetImage(const QImage &image)
{
    FImage = image;
    FFile.clear();
    FKeyed = QImage();
    Recount();
}

void TAniBitmap::LoadFromFile(const QString &path, bool *damaged)
{
    ShowPicture(path, LoadPicture(path, damaged));
}

void TAniBitmap::ShowPicture(const QString &path, const QImage &picture)
{
    // SetImage clears FFile, so the path has to be stored after it.
    SetImage(picture);
    FFile = path;
}

void TAniBitmap::SetFrameSize(int width, int height)
{
    FFrameWidth = width;
    FFrameHeight = height;
    Recount();
}

// Leftover columns are ignored: a strip 250 wide with frames of 100 has 2 frames. The animation
// restarts at the first one.
void TAniBitmap::Recount()
{
    // A strip too narrow for one frame, or frames of no width, has no frames at all.
    FFrameCount = FFrameWidth > 0 ? FImage.width() / FFrameWidth : 0;
    FFrame = 0;
}

bool TAniBitmap::Animate()
{
    // A single frame never changes, however often it is due.
    if (FFrameCount <= 1) {
        return false;
    }
    const uint32_t now = FClock->Ticks();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 5 is 21 ms.
    if (now - FLastTick < FInterval) {
        return false;
    }
    FFrame = FFrame + 1 >= FFrameCount ? 0 : FFrame + 1;
    // Counts from now, not from when the frame was due, so a late call advances one frame and does
    // not catch up: with an interval of 100, a call after 350 ms makes one step.
    FLastTick = now;
    return true;
}

// Returns UINT32_MAX when there is no next frame and 0 when one is due or overdue. With an
// interval of 100 and 30 ms gone, it returns 70.
uint32_t TAniBitmap::MsToNextFrame() const
{
    if (FFrameCount <= 1 || !FClock) {
        return UINT32_MAX;
    }
    const uint32_t elapsed = FClock->Ticks() - FLastTick;
    return elapsed >= FInterval ? 0 : FInterval - elapsed;
}

TRect TAniBitmap::FrameRect() const
{
    const int left = FFrameWidth * FFrame;
    return TRect { left, 0, left + FFrameWidth, FFrameHeight };
}

void TAniBitmap::DrawFrame(QPainter &canvas, const TRect &dest, TColor key)
{
    if (FFrameCount <= 0 || FImage.isNull()) {
        return;
    }
    // The whole strip is keyed once and serves all its frames until the key or the image changes.
    if (FKeyed.isNull() || FKeyedColor != key) {
        FKeyed = KeyedCopy(FImage, key);
        FKeyedColor = key;
    }
    canvas.drawImage(dest.ToQRect(), FKeyed, FrameRect().ToQRect());
}

void TGraphicObject::Changed()
{
    FChanged = true;
}

void TGraphicObject::SetVisible(bool value)
{
    if (value == FVisible) {
        return;
    }
    FVisible = value;
    FVisibilityChanged = true;
    Changed();
}

// Changes to a hidden object ask for no frame, but hiding it does, since it must vanish from the
// screen.
bool TGraphicObject::Update(int /*time*/)
{
    return FVisibilityChanged || (FVisible && FChanged);
}

bool TGraphicObject::ChangedWithin(TRect & /*area*/) const
{
    return false;
}

// A hidden object keeps FChanged, because its change has not been drawn yet.
void TGraphicObject::Draw(QPainter & /*canvas*/)
{
    FVisibilityChanged = false;
    if (FVisible) {
        FChanged = false;
    }
}

void TScaledObject::SetScale(const TScaleFactors &factors)
{
    FScale = factors;
    Changed();
}

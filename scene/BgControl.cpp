// The background layer: its glides, where the picture lands, and how it is drawn.
#include "BgControl.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

namespace {

int64_t Trunc64(double v)
{
    // Far beyond any screen, and still well inside 64 bits.
    constexpr double limit = 4.0e18;
    // Converting a double outside the range of int64_t is undefined, so the value is clamped
    // first. The limit leaves room for the half screen that PictureRect adds afterwards.
    return static_cast<int64_t>(std::clamp(v, -limit, limit));
}

} // namespace

void TGlide::Set(double value)
{
    Value = value;
    // Target follows Value, so a resting glide has its end where it stands.
    Target = value;
    Remaining = 0;
}

void TGlide::Start(double target, uint32_t time)
{
    Target = target;
    Remaining = time;
}

bool TGlide::Advance(int elapsed)
{
    if (Remaining == 0) {
        return false;
    }
    // A negative elapsed time counts as 0, and the step never exceeds what remains, so the share
    // below stays between 0 and 1.
    const uint32_t step
        = std::min<uint32_t>(static_cast<uint32_t>(std::max(elapsed, 0)), Remaining);
    // Going from 0 to 100 over 200, a step of 50 adds 100 * 50/200 and gives 25. The next adds 75
    // * 50/150 and gives 50. The last step has a share of 1.
    Value += (Target - Value) * (double(step) / double(Remaining));
    Remaining -= step;
    return true;
}

void TBgControl::SetColor(TColor color)
{
    FColor = color;
    Changed();
}

void TBgControl::SetScreenSize(QSize size)
{
    FScreenWidth = size.width();
    FScreenHeight = size.height();
    Changed();
}

void TBgControl::LoadPicture(const QString &fileName, bool *damaged)
{
    ShowPicture(fileName, ::LoadPicture(fileName, damaged));
}

void TBgControl::ShowPicture(const QString &fileName, const QImage &picture)
{
    FPicture = picture;
    FFile = fileName;
    Changed();
}

void TBgControl::ClearPicture()
{
    FPicture = QImage();
    FFile.clear();
    FScaled.Reset();
    Changed();
}

void TBgControl::SetFit(bool fit)
{
    if (fit == FFit) {
        return;
    }
    FFit = fit;
    Changed();
}

void TBgControl::SetPosition(int x, int y)
{
    FPosX.Set(x);
    FPosY.Set(y);
    Changed();
}

void TBgControl::MoveTo(int x, int y, uint32_t time)
{
    // Changed is not called here: Update reports the movement once Advance starts to make it.
    FPosX.Start(x, time);
    FPosY.Start(y, time);
}

void TBgControl::SetZoom(int zoom)
{
    FZoom.Set(zoom);
    Changed();
}

void TBgControl::ZoomTo(int zoom, uint32_t time)
{
    FZoom.Start(zoom, time);
}

void TBgControl::SetTintColor(TColor color)
{
    if (color == FTintColor) {
        return;
    }
    FTintColor = color;
    Changed();
}

void TBgControl::SetTintAlpha(int alpha)
{
    FTintAlpha.Set(alpha);
    Changed();
}

void TBgControl::FadeTintTo(int alpha, uint32_t time)
{
    FTintAlpha.Start(alpha, time);
}

bool TBgControl::Update(int elapsed)
{
    bool result = TScaledObject::Update(elapsed);
    // A glide changes the frame only when what is drawn changes: the picture's place in
    // whole pixels, the tint's alpha in whole steps. A slow glide composes a frame only as
    // often as it moves; the frame at a glide's end is composed still, from the cached copy.
    const TRect64 before = PictureRect();
    const int tintBefore = std::clamp(int(FTintAlpha.Value), 0, 255);
    const bool moving = Moving();
    bool glided = FPosX.Advance(elapsed);
    glided = FPosY.Advance(elapsed) || glided;
    glided = FZoom.Advance(elapsed) || glided;
    glided = FTintAlpha.Advance(elapsed) || glided;
    if (glided) {
        result = result || moving != Moving() || !(PictureRect() == before)
            || std::clamp(int(FTintAlpha.Value), 0, 255) != tintBefore;
    }
    return result;
}

TRect64 TBgControl::PictureRect() const
{
    const int64_t pw = FPicture.width();
    const int64_t ph = FPicture.height();
    const int64_t w = FScreenWidth;
    const int64_t h = FScreenHeight;
    // Without a picture the fit branch would divide by zero.
    if (pw <= 0 || ph <= 0) {
        return TRect64 {};
    }
    const QPoint p0 = TruncFloatPoint(Position());
    // The picture's extent left of and above the centre point, and right of and below it.
    int64_t px = p0.x(), py = p0.y();
    int64_t qx = pw - px, qy = ph - py;
    double lx, ly, rx, ry;
    if (FFit) {
        // The chosen point lands at the screen's centre. With a picture 400 wide, a screen 800
        // wide and x at 100, lx is 200 and rx is 600, so at zoom 100 the picture spans 200 to
        // 1000.
        lx = double(px * w / pw);
        ly = double(py * h / ph);
        rx = double(qx * w / pw);
        ry = double(qy * h / ph);
    } else {
        lx = std::trunc(px * FScale.ScaleX);
        ly = std::trunc(py * FScale.ScaleY);
        rx = std::trunc(qx * FScale.ScaleX);
        ry = std::trunc(qy * FScale.ScaleY);
    }
    const double z = FZoom.Value / 100.0;
    return TRect64 { w / 2 - Trunc64(lx * z), h / 2 - Trunc64(ly * z), w / 2 + Trunc64(rx * z),
        h / 2 + Trunc64(ry * z) };
}

void TBgControl::Draw(QPainter &canvas)
{
    FVisibilityChanged = false;
    if (!FVisible) {
        return;
    }
    const QRect screen(0, 0, FScreenWidth, FScreenHeight);
    const TRect64 dst = PictureRect();
    // An opaque picture over the whole screen hides the fill anyway.
    const bool covered = !FPicture.isNull() && !FPicture.hasAlphaChannel() && dst.Left <= 0
        && dst.Top <= 0 && dst.Right >= FScreenWidth && dst.Bottom >= FScreenHeight;
    if (!covered) {
        FillInBands(canvas, screen, ToQColor(FColor));
    }
    const bool tinted = FTintAlpha.Value > 0.0;
    const QColor tint = ToQColor(FTintColor, std::clamp(int(FTintAlpha.Value), 0, 255));
    // Over a picture that covers the screen the tint is laid in the pass that draws the
    // picture, not in a second pass over the whole frame.
    std::optional<QRgb> tintPixel;
    if (tinted && covered) {
        if (tint != FTintPixelColor) {
            FTintPixel = FillPixel(tint);
            FTintPixelColor = tint;
        }
        tintPixel = FTintPixel;
    }
    bool tintLaid = false;
    if (!FPicture.isNull()) {
        tintLaid = FScaled.Draw(canvas, FPicture, dst, screen, !Moving(), tintPixel);
    }
    if (tinted && !tintLaid) {
        FillInBands(canvas, screen, tint);
    }
    FChanged = false;
}

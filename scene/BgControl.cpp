#include "BgControl.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

namespace {

// Moves value towards target by the share of the remaining time that has elapsed, so
// that it lands exactly on the target when the time runs out.
bool Glide(double &value, double target, uint32_t &remaining, int elapsed)
{
    if (remaining == 0) {
        return false;
    }
    const uint32_t step
        = std::min<uint32_t>(static_cast<uint32_t>(std::max(elapsed, 0)), remaining);
    const double share = double(step) / double(remaining);
    value += (target - value) * share;
    remaining -= step;
    return true;
}

int64_t Trunc64(double v)
{
    // Far beyond any screen, and still well inside 64 bits.
    constexpr double limit = 4.0e18;
    return static_cast<int64_t>(std::clamp(v, -limit, limit));
}

} // namespace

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

void TBgControl::LoadPicture(const QString &fileName)
{
    FPicture = ::LoadPicture(fileName);
    Changed();
}

void TBgControl::ClearPicture()
{
    FPicture = QImage();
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
    FPosition = MakeFloatPoint(x, y);
    FTargetX = x;
    FTargetY = y;
    FPosTime = 0;
    Changed();
}

void TBgControl::MoveTo(int x, int y, uint32_t time)
{
    FTargetX = x;
    FTargetY = y;
    FPosTime = time;
}

void TBgControl::SetZoom(int zoom)
{
    FZoom = zoom;
    FTargetZoom = zoom;
    FZoomTime = 0;
    Changed();
}

void TBgControl::ZoomTo(int zoom, uint32_t time)
{
    FTargetZoom = zoom;
    FZoomTime = time;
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
    FTintAlpha = alpha;
    FTargetTintAlpha = alpha;
    FTintTime = 0;
    Changed();
}

void TBgControl::FadeTintTo(int alpha, uint32_t time)
{
    FTargetTintAlpha = alpha;
    FTintTime = time;
}

bool TBgControl::Update(int elapsed)
{
    bool result = TScaledObject::Update(elapsed);
    const uint32_t posTime = FPosTime;
    uint32_t remaining = posTime;
    if (Glide(FPosition.X, FTargetX, remaining, elapsed)) {
        uint32_t again = posTime;
        Glide(FPosition.Y, FTargetY, again, elapsed);
        FPosTime = remaining;
        result = true;
    }
    result = Glide(FZoom, FTargetZoom, FZoomTime, elapsed) || result;
    result = Glide(FTintAlpha, FTargetTintAlpha, FTintTime, elapsed) || result;
    return result;
}

TRect64 TBgControl::PictureRect() const
{
    const int64_t pw = FPicture.width();
    const int64_t ph = FPicture.height();
    const int64_t w = FScreenWidth;
    const int64_t h = FScreenHeight;
    if (pw <= 0 || ph <= 0) {
        return TRect64 {};
    }
    const QPoint p0 = TruncFloatPoint(FPosition);
    // The picture's extent left of and above the centre point, and right of and below it.
    int64_t px = p0.x(), py = p0.y();
    int64_t qx = pw - px, qy = ph - py;
    double lx, ly, rx, ry;
    if (FFit) {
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
    const double z = FZoom / 100.0;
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
        canvas.fillRect(screen, ToQColor(FColor));
    }
    if (!FPicture.isNull()) {
        FScaled.Draw(canvas, FPicture, dst, screen, !Moving());
    }
    if (FTintAlpha > 0.0) {
        canvas.fillRect(screen, ToQColor(FTintColor, std::clamp(int(FTintAlpha), 0, 255)));
    }
    FChanged = false;
}

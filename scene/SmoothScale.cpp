// The smooth stretch: frame pixels map to picture pixels exactly as in Qt's raster engine, in
// 16.16 fixed point with weights of eight bits; the interpolation runs across, then down.
#include "SmoothScale.h"

#include <algorithm>
#include <cmath>

#include <QPaintEngine>
#include <QPainter>
#include <QTransform>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "PixelKernels.h"

namespace {

constexpr int FixedOne = 1 << 16;
constexpr int FixedHalf = 1 << 15;
// Qt fetches a row's pixels this many at a time and places each run anew.
constexpr int RunLength = 2048;
// Where the canvas does not paint straight into an image, the frame is scaled into a band of
// this many rows and copied from it while it is still in the cache.
constexpr int BandRows = 16;
// Fixed-point positions stay this far inside int, as Qt's fast path requires.
constexpr double FixedLimit = 2147483647.0 - 2.0 * FixedOne;

// A pixel's two neighbours along one axis, both the edge pixel beyond the edge.
void Neighbours(int v, int first, int last, int &a, int &b)
{
    if (v < first) {
        a = b = first;
    } else if (v >= last) {
        a = b = last;
    } else {
        a = v;
        b = v + 1;
    }
}

// The pixels of part (logical) where the canvas paints straight into an image of 32-bit
// pixels, as a window's backing store and a frame buffer do, and part lies wholly inside
// what the canvas may paint: the rows are then written in place, with no copy. Null
// elsewhere. The raster engine draws at once, so the pixels written are never overwritten
// by drawing still pending.
uint32_t *PixelsInPlace(QPainter &canvas, const QRect &part, qsizetype &stride)
{
    QPaintEngine *engine = canvas.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice()
        || engine->paintDevice()->devType() != QInternal::Image) {
        return nullptr;
    }
    const auto *image = static_cast<const QImage *>(engine->paintDevice());
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32
        && format != QImage::Format_ARGB32_Premultiplied) {
        return nullptr;
    }
    const QTransform device = canvas.deviceTransform();
    const QRect onDevice = part.translated(int(device.dx()), int(device.dy()));
    const QRegion system = engine->systemClip();
    if (!image->rect().contains(onDevice)
        || (!system.isEmpty() && system.intersected(onDevice) != QRegion(onDevice))
        || (canvas.hasClipping() && canvas.clipRegion().intersected(part) != QRegion(part))) {
        return nullptr;
    }
    stride = image->bytesPerLine() / qsizetype(sizeof(uint32_t));
    // The engine holds the image's own pixels while it paints; writing through them, not
    // through bits(), leaves the image's sharing as the engine made it.
    auto *pixels = reinterpret_cast<uint32_t *>(const_cast<uchar *>(image->constBits()));
    return pixels + onDevice.top() * stride + onDevice.left();
}

} // namespace

bool TSmoothScaler::Place(QPainter &canvas, const QImage &picture, const QRect &target,
    const QRectF &source, const QRect &part)
{
    const QTransform device = canvas.deviceTransform();
    if (picture.format() != QImage::Format_RGB32 || target.isEmpty()
        || canvas.compositionMode() != QPainter::CompositionMode_SourceOver
        || canvas.opacity() != 1.0 || device.type() > QTransform::TxTranslate
        || device.dx() != std::trunc(device.dx()) || device.dy() != std::trunc(device.dy())
        || std::abs(device.dx()) > 1e6 || std::abs(device.dy()) > 1e6) {
        return false;
    }
    // A source that overshoots the picture only by rounding is cut to it, and the target with
    // it, as QPainter cuts them; one that lies farther out draws less than the target.
    double x = target.x(), y = target.y(), w = target.width(), h = target.height();
    double sx = source.x(), sy = source.y(), sw = source.width(), sh = source.height();
    if (!(sx >= 0 && sy >= 0 && sw > 0 && sh > 0 && sx + sw <= picture.width() + 1e-6
            && sy + sh <= picture.height() + 1e-6)) {
        return false;
    }
    if (sw + sx > picture.width()) {
        const double delta = sw - (picture.width() - sx);
        w -= delta * w / sw;
        sw -= delta;
    }
    if (sh + sy > picture.height()) {
        const double delta = sh - (picture.height() - sy);
        h -= delta * h / sh;
        sh -= delta;
    }
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) {
        return false;
    }
    // The pixels that may be read: the source's whole pixels.
    const auto ceilPositive = [](double v) {
        const int i = int(v);
        return v - i == 0 ? i : i + 1;
    };
    const int firstX = int(sx), firstY = int(sy);
    const int lastX = std::min(ceilPositive(sx + sw), picture.width()) - 1;
    const int lastY = std::min(ceilPositive(sy + sh), picture.height()) - 1;
    // A single source pixel is a fill, which Qt draws as one.
    if (lastX < firstX || lastY < firstY || (lastX == firstX && lastY == firstY)) {
        return false;
    }
    QTransform toDevice = device;
    toDevice.translate(x, y);
    toDevice.scale(w / sw, h / sh);
    toDevice.translate(-sx, -sy);
    QTransform delta;
    delta.translate(1.0 / FixedOne, 1.0 / FixedOne);
    bool invertible = false;
    const QTransform inv = (delta * toDevice).inverted(&invertible);
    const double m11 = inv.m11(), m22 = inv.m22();
    // Qt's fast path, whose rounding is copied here, holds only for these; a shrink to less
    // than half is drawn by Qt with coarser weights.
    if (!invertible
        || !(m11 * m11 < 1e4 && m22 * m22 < 1e4 && m11 * m11 > 1.0 / FixedOne
            && m22 * m22 > 1.0 / FixedOne && std::abs(inv.dx()) < 1e4
            && std::abs(inv.dy()) < 1e4)) {
        return false;
    }
    const int fdx = int(m11 * FixedOne);
    if (fdx <= 0 || fdx > 2 * FixedOne || m22 <= 0) {
        return false;
    }

    const int deviceX = int(device.dx()), deviceY = int(device.dy());
    const double firstCy = target.top() + deviceY + 0.5;
    // Columns are placed from the target's left edge whatever the clip, so that a part drawn
    // equals the same part of the whole.
    const double cxOrigin = target.left() + deviceX + 0.5;
    // Every position of a row, and every row's, must fit the fixed point.
    for (const double cy : { firstCy, firstCy + target.height() }) {
        for (const double cx : { cxOrigin, cxOrigin + target.width() }) {
            const double fx = (inv.m21() * cy + m11 * cx + inv.dx()) * FixedOne;
            const double fy = (m22 * cy + inv.m12() * cx + inv.dy()) * FixedOne;
            if (!(std::abs(fx) < FixedLimit && std::abs(fy) < FixedLimit)) {
                return false;
            }
        }
    }

    const int columns = part.width();
    FLeft.resize(size_t(columns));
    FRight.resize(size_t(columns));
    FWeight.resize(size_t(columns));
    FPairsBegin = columns;
    FPairsEnd = 0;
    for (int c = 0; c < columns; ++c) {
        const int j = part.left() - target.left() + c;
        const int run = j / RunLength;
        const double cx = cxOrigin + double(run) * RunLength;
        const int64_t runFx = int64_t((inv.m21() * firstCy + m11 * cx + inv.dx()) * FixedOne);
        const int fx = int(runFx - FixedHalf + int64_t(j - run * RunLength) * fdx);
        Neighbours(fx >> 16, firstX, lastX, FLeft[size_t(c)], FRight[size_t(c)]);
        if (FRight[size_t(c)] == FLeft[size_t(c)] + 1) {
            FPairsBegin = std::min(FPairsBegin, c);
            FPairsEnd = c + 1;
        }
        const uint32_t weight = uint32_t(fx & 0xFFFF) >> 8;
        FWeight[size_t(c)] = weight | (weight << 16);
    }
    FPairsEnd = std::max(FPairsEnd, FPairsBegin);
    FGroups.clear();
    // Eight columns whose pixels lie among eight neighbouring source pixels (a stretch, not a
    // shrink) take them with one load and two permutes.
    if (WideVectors()) {
        for (int c = FPairsBegin; c + 8 <= FPairsEnd; c += 8) {
            TPixelGroup group;
            const int base = FLeft[size_t(c)];
            if (FRight[size_t(c) + 7] - base <= 7 && base + 8 <= picture.width()) {
                group.Base = base;
                for (int k = 0; k < 8; ++k) {
                    group.Left[k] = uint32_t(FLeft[size_t(c) + size_t(k)] - base);
                    group.Right[k] = uint32_t(FRight[size_t(c) + size_t(k)] - base);
                }
            }
            FGroups.push_back(group);
        }
    }
    FRowMapping = TRowMapping { m22, inv.m12(), inv.dy(), cxOrigin, deviceY, firstY, lastY };
    for (TRow &row : FRows) {
        row.Source = -1;
        row.RedBlue.resize(size_t(columns));
        row.AlphaGreen.resize(size_t(columns));
    }
    return true;
}

QRgb FillPixel(const QColor &color)
{
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(Qt::transparent);
    {
        QPainter painter(&pixel);
        painter.fillRect(pixel.rect(), color);
    }
    return reinterpret_cast<const QRgb *>(pixel.constBits())[0];
}

bool TSmoothScaler::Draw(QPainter &canvas, const QImage &picture, const QRect &target,
    const QRectF &source, std::optional<QRgb> tint)
{
    // Only the part inside the clip is drawn.
    QRect part = target;
    if (canvas.hasClipping()) {
        part &= canvas.clipBoundingRect().toAlignedRect();
    }
    if (part.isEmpty()) {
        return true;
    }
    if (!Place(canvas, picture, target, source, part)) {
        return false;
    }
    qsizetype stride = 0;
    const auto row = [&](int y, uint32_t *out) {
        Down(picture, y, out);
        if (tint) {
            LayOver(out, out, part.width(), *tint);
        }
    };
    if (uint32_t *pixels = PixelsInPlace(canvas, part, stride)) {
        for (int y = part.top(); y <= part.bottom(); ++y) {
            row(y, pixels + (y - part.top()) * stride);
        }
        return true;
    }
    if (FBand.width() != part.width() || FBand.height() != BandRows) {
        FBand = QImage(part.width(), BandRows, QImage::Format_RGB32);
    }
    for (int top = part.top(); top <= part.bottom(); top += BandRows) {
        const int rows = std::min(BandRows, part.bottom() + 1 - top);
        for (int r = 0; r < rows; ++r) {
            row(top + r, reinterpret_cast<uint32_t *>(FBand.scanLine(r)));
        }
        canvas.drawImage(QPoint(part.left(), top), FBand, QRect(0, 0, part.width(), rows));
    }
    return true;
}

bool TSmoothScaler::Copy(QPainter &canvas, const QImage &image, QPoint from, const QRect &target,
    std::optional<QRgb> tint)
{
    const QTransform device = canvas.deviceTransform();
    if (image.format() != QImage::Format_RGB32 || target.isEmpty()
        || !image.rect().contains(QRect(from, target.size()))
        || canvas.compositionMode() != QPainter::CompositionMode_SourceOver
        || canvas.opacity() != 1.0 || device.type() > QTransform::TxTranslate
        || device.dx() != std::trunc(device.dx()) || device.dy() != std::trunc(device.dy())) {
        return false;
    }
    QRect part = target;
    if (canvas.hasClipping()) {
        part &= canvas.clipBoundingRect().toAlignedRect();
    }
    if (part.isEmpty()) {
        return true;
    }
    qsizetype stride = 0;
    uint32_t *pixels = PixelsInPlace(canvas, part, stride);
    if (!pixels) {
        return false;
    }
    const QPoint offset = from - target.topLeft() + part.topLeft();
    for (int r = 0; r < part.height(); ++r) {
        const auto *line
            = reinterpret_cast<const uint32_t *>(image.constScanLine(offset.y() + r)) + offset.x();
#if defined(__SSE2__)
        // As in the stretch, the row below is asked for ahead: each row starts a page.
        if (r + 1 < part.height()) {
            const char *below = reinterpret_cast<const char *>(line) + image.bytesPerLine();
            for (qsizetype at = 0; at < qsizetype(part.width()) * 4; at += 64) {
                _mm_prefetch(below + at, _MM_HINT_T0);
            }
        }
#endif
        uint32_t *out = pixels + r * stride;
        if (tint) {
            LayOver(line, out, part.width(), *tint);
        } else {
            std::copy_n(line, part.width(), out);
        }
    }
    return true;
}

void TSmoothScaler::Down(const QImage &picture, int y, uint32_t *out)
{
    const TRowMapping &m = FRowMapping;
    const double cy = y + m.DeviceY + 0.5;
    const int fy = int((m.M22 * cy + m.M12 * m.Cx + m.Dy) * FixedOne) - FixedHalf;
    int y1 = 0, y2 = 0;
    Neighbours(fy >> 16, m.FirstY, m.LastY, y1, y2);
    const TRow &upper = Across(picture, y1, nullptr);
    const TRow &lower = Across(picture, y2, &upper);
    const uint32_t weight = uint32_t(fy & 0xFFFF) >> 8;
    BlendDown(upper.RedBlue.data(), upper.AlphaGreen.data(), lower.RedBlue.data(),
        lower.AlphaGreen.data(), weight, int(FLeft.size()), out);
}

const TSmoothScaler::TRow &TSmoothScaler::Across(const QImage &picture, int y, const TRow *other)
{
    for (const TRow &row : FRows) {
        if (row.Source == y) {
            return row;
        }
    }
    // Rows are asked for downwards: the one given up is the other row's partner or the older.
    TRow &row = other ? (other == &FRows[0] ? FRows[1] : FRows[0])
                      : (FRows[0].Source <= FRows[1].Source ? FRows[0] : FRows[1]);
    row.Source = y;
    const auto *line = reinterpret_cast<const uint32_t *>(picture.constScanLine(y));
#if defined(__SSE2__)
    // The row below is read next; each row is a page of its own, which the processor's own
    // prefetching does not cross into, so it is asked for now.
    if (y < FRowMapping.LastY && !FLeft.empty()) {
        const auto *below = reinterpret_cast<const char *>(picture.constScanLine(y + 1));
        for (int at = (FLeft.front() * 4) & ~63; at <= FRight.back() * 4; at += 64) {
            _mm_prefetch(below + at, _MM_HINT_T0);
        }
    }
#endif
    const TColumns columns { FLeft.data(), FRight.data(), FWeight.data(), FGroups.data(),
        int(FLeft.size()), FPairsBegin, FPairsEnd };
    BlendAcross(line, columns, row.RedBlue.data(), row.AlphaGreen.data());
    return row;
}

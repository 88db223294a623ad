// The smooth stretch: frame pixels map to picture pixels exactly as in Qt's raster engine, in
// 16.16 fixed point with weights of eight bits; the interpolation runs across, then down.
#include "SmoothScale.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QTransform>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int FixedOne = 1 << 16;
constexpr int FixedHalf = 1 << 15;
// Qt fetches a row's pixels this many at a time and places each run anew.
constexpr int RunLength = 2048;
// The frame is scaled into a band of this many rows and copied from it while it is still in
// the cache.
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

// Each 16-bit half of a and b blended with the weight w (0..256) of b, truncated to 8 bits.
uint32_t Blend(uint32_t a, uint32_t b, uint32_t w)
{
    return ((a * (256 - w) + b * w) >> 8) & 0x00FF00FF;
}

} // namespace

bool TSmoothScaler::Draw(
    QPainter &canvas, const QImage &picture, const QRect &target, const QRectF &source)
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

    // Only the part inside the clip is drawn; columns are placed from the target's left edge
    // whatever the clip, so that a part drawn equals the same part of the whole.
    QRect part = target;
    if (canvas.hasClipping()) {
        part &= canvas.clipBoundingRect().toAlignedRect();
    }
    if (part.isEmpty()) {
        return true;
    }
    const int deviceX = int(device.dx()), deviceY = int(device.dy());
    const double firstCy = target.top() + deviceY + 0.5;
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
    for (TRow &row : FRows) {
        row.Source = -1;
        row.RedBlue.resize(size_t(columns));
        row.AlphaGreen.resize(size_t(columns));
    }
    if (FBand.width() != columns || FBand.height() != BandRows) {
        FBand = QImage(columns, BandRows, QImage::Format_RGB32);
    }

    const double cxFirst = cxOrigin;
    for (int top = part.top(); top <= part.bottom(); top += BandRows) {
        const int rows = std::min(BandRows, part.bottom() + 1 - top);
        for (int r = 0; r < rows; ++r) {
            const double cy = top + r + deviceY + 0.5;
            const int fy = int((m22 * cy + inv.m12() * cxFirst + inv.dy()) * FixedOne) - FixedHalf;
            int y1 = 0, y2 = 0;
            Neighbours(fy >> 16, firstY, lastY, y1, y2);
            const TRow &upper = Across(picture, y1, nullptr);
            const TRow &lower = Across(picture, y2, &upper);
            const uint32_t weight = uint32_t(fy & 0xFFFF) >> 8;
            auto *out = reinterpret_cast<uint32_t *>(FBand.scanLine(r));
            const uint32_t *upperRb = upper.RedBlue.data(), *upperAg = upper.AlphaGreen.data();
            const uint32_t *lowerRb = lower.RedBlue.data(), *lowerAg = lower.AlphaGreen.data();
            int c = 0;
#if defined(__SSE2__)
            const __m128i lowerWeight = _mm_set1_epi16(short(weight));
            const __m128i upperWeight = _mm_set1_epi16(short(256 - weight));
            const __m128i highBytes = _mm_set1_epi32(int(0xFF00FF00));
            for (; c + 4 <= columns; c += 4) {
                const auto load = [c](const uint32_t *p) {
                    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + c));
                };
                const __m128i rb = _mm_add_epi16(_mm_mullo_epi16(load(upperRb), upperWeight),
                    _mm_mullo_epi16(load(lowerRb), lowerWeight));
                const __m128i ag = _mm_add_epi16(_mm_mullo_epi16(load(upperAg), upperWeight),
                    _mm_mullo_epi16(load(lowerAg), lowerWeight));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + c),
                    _mm_or_si128(_mm_srli_epi16(rb, 8), _mm_and_si128(ag, highBytes)));
            }
#endif
            for (; c < columns; ++c) {
                out[c] = Blend(upperRb[c], lowerRb[c], weight)
                    | (Blend(upperAg[c], lowerAg[c], weight) << 8);
            }
        }
        canvas.drawImage(QPoint(part.left(), top), FBand, QRect(0, 0, columns, rows));
    }
    return true;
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
    uint32_t *rb = row.RedBlue.data();
    uint32_t *ag = row.AlphaGreen.data();
    const auto across = [&](int c) {
        const uint32_t a = line[FLeft[size_t(c)]], b = line[FRight[size_t(c)]];
        const uint32_t weight = FWeight[size_t(c)] & 0xFFFF;
        rb[c] = Blend(a & 0x00FF00FF, b & 0x00FF00FF, weight);
        ag[c] = Blend((a >> 8) & 0x00FF00FF, (b >> 8) & 0x00FF00FF, weight);
    };
    const int columns = int(FLeft.size());
    int c = 0;
    for (; c < FPairsBegin; ++c) {
        across(c);
    }
#if defined(__SSE2__)
    // Where the two pixels are neighbours, one 64-bit load takes both.
    const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF);
    const __m128i full = _mm_set1_epi16(256);
    for (; c + 4 <= FPairsEnd; c += 4) {
        const auto pair = [&](int k) {
            return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(line + FLeft[size_t(k)]));
        };
        const __m128 first = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(c), pair(c + 1)));
        const __m128 second = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(c + 2), pair(c + 3)));
        const __m128i left
            = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i right
            = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128i rightWeight
            = _mm_loadu_si128(reinterpret_cast<const __m128i *>(FWeight.data() + c));
        const __m128i leftWeight = _mm_sub_epi16(full, rightWeight);
        const __m128i redBlue
            = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(left, lowBytes), leftWeight),
                _mm_mullo_epi16(_mm_and_si128(right, lowBytes), rightWeight));
        const __m128i alphaGreen
            = _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(left, 8), leftWeight),
                _mm_mullo_epi16(_mm_srli_epi16(right, 8), rightWeight));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(rb + c), _mm_srli_epi16(redBlue, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(ag + c), _mm_srli_epi16(alphaGreen, 8));
    }
#endif
    for (; c < columns; ++c) {
        across(c);
    }
    return row;
}

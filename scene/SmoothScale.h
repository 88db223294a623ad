// What a background glide draws with every frame, done by our own loops: the smooth stretch
// of a zoom (each source row interpolated across once, each row of the frame blended from two
// of them), within one level of Qt's, and the copy of a pan, with a tint laid over either in
// the same pass. It costs a fraction of Qt's drawing and never wakes Qt's worker threads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <QImage>
#include <QRect>

#include "PixelKernels.h"

class QColor;
class QPainter;

// The pixel that a fill with color lays over a transparent one: the colour premultiplied and
// rounded as Qt's raster engine does; LayOver with it gives the pixels of that fill.
QRgb FillPixel(const QColor &color);

class TSmoothScaler
{
public:
    // Draws source (picture pixels) of picture stretched smoothly onto target, as
    // canvas.drawImage(target, picture, source) does with smooth scaling, within one level.
    // False, with nothing drawn, where it cannot: a picture that is not opaque 32-bit RGB, a
    // canvas that is scaled or blends, a shrink to less than half, a fixed-point overflow.
    // tint: a fill's pixel (FillPixel) laid over each row as it is written.
    bool Draw(QPainter &canvas, const QImage &picture, const QRect &target, const QRectF &source,
        std::optional<QRgb> tint = std::nullopt);
    // Copies the part of an opaque 32-bit image at from onto target, the tint laid over it in
    // the same pass. Only where the rows can be written in place; false, with nothing drawn,
    // elsewhere.
    bool Copy(QPainter &canvas, const QImage &image, QPoint from, const QRect &target,
        std::optional<QRgb> tint);

private:
    // A source row interpolated across the columns drawn, its red and blue in one word per
    // pixel and its alpha and green in another, each channel in 16 bits.
    struct TRow
    {
        int Source = -1;
        std::vector<uint32_t> RedBlue;
        std::vector<uint32_t> AlphaGreen;
    };

    // Where the frame's rows lie on the picture: Qt's inverse mapping, in device pixels, and
    // the source rows that may be read.
    struct TRowMapping
    {
        double M22 = 0;
        double M12 = 0;
        double Dy = 0;
        double Cx = 0;
        int DeviceY = 0;
        int FirstY = 0;
        int LastY = 0;
    };

    // Places the columns of part on the picture; false where Qt's rounding cannot be matched.
    bool Place(QPainter &canvas, const QImage &picture, const QRect &target, const QRectF &source,
        const QRect &part);
    // The frame's row y (target pixels), blended from the source rows above and below it.
    void Down(const QImage &picture, int y, uint32_t *out);
    // The source row y across the columns drawn; the row other is kept.
    const TRow &Across(const QImage &picture, int y, const TRow *other);

    // Per column drawn: the left and right source pixel and the right one's weight (0..255)
    // in both halves of a word.
    std::vector<int> FLeft;
    std::vector<int> FRight;
    std::vector<uint32_t> FWeight;
    // The columns whose right pixel is the left one's neighbour.
    int FPairsBegin = 0;
    int FPairsEnd = 0;
    // The columns from FPairsBegin on in eights, for the AVX2 loop.
    std::vector<TPixelGroup> FGroups;
    TRowMapping FRowMapping;
    std::array<TRow, 2> FRows;
    // Rows go through it where the canvas does not paint straight into an image.
    QImage FBand;
};

// The smooth stretch that a zoom draws with every frame, done by our own loops: each source
// row is interpolated across once, and each row of the frame is blended from two of them. It
// gives Qt's smooth stretch within one level at a fraction of its cost, and never wakes Qt's
// worker threads.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <QImage>
#include <QRect>

#include "PixelKernels.h"

class QPainter;

class TSmoothScaler
{
public:
    // Draws source (picture pixels) of picture stretched smoothly onto target, as
    // canvas.drawImage(target, picture, source) does with smooth scaling, within one level.
    // False, with nothing drawn, where it cannot: a picture that is not opaque 32-bit RGB, a
    // canvas that is scaled or blends, a shrink to less than half, a fixed-point overflow.
    bool Draw(QPainter &canvas, const QImage &picture, const QRect &target, const QRectF &source);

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

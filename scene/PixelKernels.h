// The pixel loops of the smooth stretch and of a tint laid over it: SSE2 where the compiler has it,
// AVX2 where the processor has it too (chosen at run time), plain C++ for what is left of a row and
// on other processors. Every form gives the same pixels.
#pragma once

#include <cstdint>

// Whether AVX2 may be used where the processor has it (it may by default); tests turn it off
// to check the SSE2 loops as well.
void AllowWideVectors(bool allow);
bool WideVectors();

// Eight columns in a row whose two pixels each lie among the eight source pixels from Base
// on; Base is -1 where they do not.
struct TPixelGroup
{
    int Base = -1;
    uint32_t Left[8] = {};
    uint32_t Right[8] = {};
};

// How a row of columns reads a source row: per column its left and right source pixel and
// the right one's weight (0..255) in both halves of a word; the columns [PairsBegin,
// PairsEnd) whose right pixel is the left one's neighbour; those from PairsBegin on in
// eights, where WideVectors() holds.
struct TColumns
{
    const int *Left = nullptr;
    const int *Right = nullptr;
    const uint32_t *Weights = nullptr;
    const TPixelGroup *Groups = nullptr;
    int Count = 0;
    int PairsBegin = 0;
    int PairsEnd = 0;
};

// A source row interpolated across the columns: red and blue of each in one word, alpha and
// green in another, each channel in 16 bits, truncated to 8 bits as Qt truncates.
void BlendAcross(const uint32_t *line, const TColumns &columns, uint32_t *rb, uint32_t *ag);
// A row of pixels blended from two rows made by BlendAcross, the lower one weighing weight
// (0..255).
void BlendDown(const uint32_t *upperRb, const uint32_t *upperAg, const uint32_t *lowerRb,
    const uint32_t *lowerAg, uint32_t weight, int count, uint32_t *out);

// Lays fill (a premultiplied pixel) over count pixels of in, into out (which may be in), as
// Qt's fill with that colour does: fill + each channel times (255 - fill's alpha) / 255,
// rounded as Qt rounds it.
void LayOver(const uint32_t *in, uint32_t *out, int count, uint32_t fill);

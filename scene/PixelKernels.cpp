// The pixel loops of the smooth stretch and of the tint, in their SSE2, AVX2 and plain forms.
#include "PixelKernels.h"

#include <QtGlobal>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Each 16-bit half of a and b blended with the weight w (0..256) of b, truncated to 8 bits.
uint32_t Blend(uint32_t a, uint32_t b, uint32_t w)
{
    // Each half of a and b must hold one channel of 0..255, so a half's sum reaches at most 255 *
    // 256 = 65280 and never carries into its neighbour. With a = 100, b = 200 and w = 64 it gives
    // (19200 + 12800) >> 8 = 125.
    return ((a * (256 - w) + b * w) >> 8) & 0x00FF00FF;
}

// Qt's BYTE_MUL: each channel of x times a / 255, rounded as Qt rounds it.
uint32_t ByteMul(uint32_t x, uint32_t a)
{
    uint32_t rb = (x & 0x00FF00FF) * a;
    // Adding the product's own high byte and 0x80 before the shift divides by 255 without a
    // division: 200 * 128 = 25600, plus 100 and 128 is 25828, and its high byte is 100.
    rb = ((rb + ((rb >> 8) & 0x00FF00FF) + 0x00800080) >> 8) & 0x00FF00FF;
    uint32_t ag = ((x >> 8) & 0x00FF00FF) * a;
    // Alpha and green were shifted down for the multiplication; their results already sit in the
    // high bytes where the pixel wants them, so a mask replaces the shift.
    ag = (ag + ((ag >> 8) & 0x00FF00FF) + 0x00800080) & 0xFF00FF00;
    return ag | rb;
}

#if defined(__SSE2__)
// Does ByteMul and the addition of LayOver on four pixels at once, from begin on. Each group is
// loaded before it is stored, so in and out may be the same row.
int LayOverSse2(const uint32_t *in, uint32_t *out, int begin, int count, uint32_t fill)
{
    const __m128i fillVector = _mm_set1_epi32(int(fill));
    const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF);
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i rest = _mm_set1_epi16(short(255 - (fill >> 24)));
    int c = begin;
    for (; c + 4 <= count; c += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + c));
        __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(p, 8), rest);
        __m128i rb = _mm_mullo_epi16(_mm_and_si128(p, lowBytes), rest);
        rb = _mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half);
        ag = _mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half);
        const __m128i under = _mm_or_si128(_mm_andnot_si128(lowBytes, ag), _mm_srli_epi16(rb, 8));
        // Bytes are added separately here, while the scalar loop adds whole pixels. Both agree as
        // long as no channel passes 255, which holds when no channel of fill exceeds its alpha,
        // since the part under it is at most 255 minus that alpha.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + c), _mm_add_epi8(fillVector, under));
    }
    return c;
}

// Only left is passed, because the right pixel is taken to be the next one in the line. The caller
// must keep begin..end to columns where that is so.
int AcrossSse2(const uint32_t *line, const int *left, const uint32_t *weights, int begin, int end,
    uint32_t *rb, uint32_t *ag)
{
    // Where the two pixels are neighbours, one 64-bit load takes both.
    const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF);
    const __m128i full = _mm_set1_epi16(256);
    int c = begin;
    for (; c + 4 <= end; c += 4) {
        __m128i pairs[4];
        for (int k = 0; k < 4; ++k) {
            pairs[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(line + left[c + k]));
        }
        const __m128 first = _mm_castsi128_ps(_mm_unpacklo_epi64(pairs[0], pairs[1]));
        const __m128 second = _mm_castsi128_ps(_mm_unpacklo_epi64(pairs[2], pairs[3]));
        // first holds L0 R0 L1 R1 and second L2 R2 L3 R3. Mask 0x88 picks the even places, giving
        // the four left pixels, and 0xDD the odd ones, giving the right pixels.
        const __m128i l = _mm_castps_si128(_mm_shuffle_ps(first, second, 0x88));
        const __m128i r = _mm_castps_si128(_mm_shuffle_ps(first, second, 0xDD));
        // Each 32-bit weight is read as two 16-bit lanes, one for each channel in a half pixel, so
        // it must carry the same value in both halves: 64 is stored as 0x00400040.
        const __m128i rw = _mm_loadu_si128(reinterpret_cast<const __m128i *>(weights + c));
        const __m128i lw = _mm_sub_epi16(full, rw);
        const __m128i redBlue = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(l, lowBytes), lw),
            _mm_mullo_epi16(_mm_and_si128(r, lowBytes), rw));
        const __m128i alphaGreen = _mm_add_epi16(
            _mm_mullo_epi16(_mm_srli_epi16(l, 8), lw), _mm_mullo_epi16(_mm_srli_epi16(r, 8), rw));
        // The shift within 16-bit lanes drops the fraction and clears the high byte, which leaves
        // the same layout as Blend: one channel in the low byte of each half, ready for the
        // vertical pass.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(rb + c), _mm_srli_epi16(redBlue, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(ag + c), _mm_srli_epi16(alphaGreen, 8));
    }
    return c;
}

// Blends two rows in the split form that BlendAcross writes and joins them into whole pixels. It
// goes on from begin, where a wider kernel may have stopped.
int DownSse2(const uint32_t *upperRb, const uint32_t *upperAg, const uint32_t *lowerRb,
    const uint32_t *lowerAg, uint32_t weight, int begin, int columns, uint32_t *out)
{
    const __m128i lw = _mm_set1_epi16(short(weight));
    const __m128i uw = _mm_set1_epi16(short(256 - weight));
    const __m128i highBytes = _mm_set1_epi32(int(0xFF00FF00));
    int c = begin;
    for (; c + 4 <= columns; c += 4) {
        const __m128i ur = _mm_loadu_si128(reinterpret_cast<const __m128i *>(upperRb + c));
        const __m128i ua = _mm_loadu_si128(reinterpret_cast<const __m128i *>(upperAg + c));
        const __m128i lr = _mm_loadu_si128(reinterpret_cast<const __m128i *>(lowerRb + c));
        const __m128i la = _mm_loadu_si128(reinterpret_cast<const __m128i *>(lowerAg + c));
        const __m128i rb = _mm_add_epi16(_mm_mullo_epi16(ur, uw), _mm_mullo_epi16(lr, lw));
        const __m128i ag = _mm_add_epi16(_mm_mullo_epi16(ua, uw), _mm_mullo_epi16(la, lw));
        // Red and blue move down to the low bytes; alpha and green stay in the high bytes, masked
        // free of their fractions. That equals the scalar loop's Blend followed by a shift left by
        // 8.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + c),
            _mm_or_si128(_mm_srli_epi16(rb, 8), _mm_and_si128(ag, highBytes)));
    }
    return c;
}
#endif

// The kernels below take a run of columns and return where they stopped; the scalar loops
// finish the rest. The AVX2 forms are chosen at run time on processors that have it.
#if defined(__GNUC__) && defined(__x86_64__)
#define QIV_AVX2_KERNELS 1

// groups advances once for every eight columns, so its first entry must describe the columns
// starting at begin; starting elsewhere would pair columns with the wrong picks.
__attribute__((target("avx2"))) int AcrossAvx2(const uint32_t *line, const int *left,
    const uint32_t *weights, const TPixelGroup *groups, int begin, int end, uint32_t *rb,
    uint32_t *ag)
{
    const __m256i lowBytes = _mm256_set1_epi32(0x00FF00FF);
    const __m256i full = _mm256_set1_epi16(256);
    int c = begin;
    for (; c + 8 <= end; c += 8, ++groups) {
        __m256i l;
        __m256i r;
        // With a Base of zero or more, all the sources of the eight columns lie within eight
        // pixels from there: one load fetches them, and Left and Right are places in that load.
        // All eight pixels must be readable, even those not picked. A negative Base falls back to
        // loading each pair.
        if (groups->Base >= 0) {
            const __m256i pixels
                = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(line + groups->Base));
            l = _mm256_permutevar8x32_epi32(
                pixels, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(groups->Left)));
            r = _mm256_permutevar8x32_epi32(
                pixels, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(groups->Right)));
        } else {
            // Eight pairs of neighbours, two to a 128-bit half.
            __m128i pairs[4];
            for (int k = 0; k < 4; ++k) {
                pairs[k] = _mm_unpacklo_epi64(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i *>(line + left[c + 2 * k])),
                    _mm_loadl_epi64(reinterpret_cast<const __m128i *>(line + left[c + 2 * k + 1])));
            }
            // The 256-bit shuffle works within each 128-bit half, so pairs 0 and 2 go together,
            // then 1 and 3. The picks then come out in column order, 0 to 3 in the low half and 4
            // to 7 in the high one.
            const __m256 first = _mm256_castsi256_ps(
                _mm256_inserti128_si256(_mm256_castsi128_si256(pairs[0]), pairs[2], 1));
            const __m256 second = _mm256_castsi256_ps(
                _mm256_inserti128_si256(_mm256_castsi128_si256(pairs[1]), pairs[3], 1));
            l = _mm256_castps_si256(_mm256_shuffle_ps(first, second, 0x88));
            r = _mm256_castps_si256(_mm256_shuffle_ps(first, second, 0xDD));
        }
        const __m256i rw = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(weights + c));
        const __m256i lw = _mm256_sub_epi16(full, rw);
        const __m256i redBlue
            = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(l, lowBytes), lw),
                _mm256_mullo_epi16(_mm256_and_si256(r, lowBytes), rw));
        const __m256i alphaGreen = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(l, 8), lw),
            _mm256_mullo_epi16(_mm256_srli_epi16(r, 8), rw));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(rb + c), _mm256_srli_epi16(redBlue, 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(ag + c), _mm256_srli_epi16(alphaGreen, 8));
    }
    return c;
}

// Has no begin, unlike DownSse2, because it runs first and starts at column 0; up to seven columns
// are left for the kernels after it.
__attribute__((target("avx2"))) int DownAvx2(const uint32_t *upperRb, const uint32_t *upperAg,
    const uint32_t *lowerRb, const uint32_t *lowerAg, uint32_t weight, int columns, uint32_t *out)
{
    const __m256i lw = _mm256_set1_epi16(short(weight));
    const __m256i uw = _mm256_set1_epi16(short(256 - weight));
    const __m256i highBytes = _mm256_set1_epi32(int(0xFF00FF00));
    int c = 0;
    for (; c + 8 <= columns; c += 8) {
        const __m256i ur = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(upperRb + c));
        const __m256i ua = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(upperAg + c));
        const __m256i lr = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(lowerRb + c));
        const __m256i la = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(lowerAg + c));
        const __m256i rb = _mm256_add_epi16(_mm256_mullo_epi16(ur, uw), _mm256_mullo_epi16(lr, lw));
        const __m256i ag = _mm256_add_epi16(_mm256_mullo_epi16(ua, uw), _mm256_mullo_epi16(la, lw));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + c),
            _mm256_or_si256(_mm256_srli_epi16(rb, 8), _mm256_and_si256(ag, highBytes)));
    }
    return c;
}

__attribute__((target("avx2"))) int LayOverAvx2(
    const uint32_t *in, uint32_t *out, int count, uint32_t fill)
{
    const __m256i fillVector = _mm256_set1_epi32(int(fill));
    const __m256i lowBytes = _mm256_set1_epi32(0x00FF00FF);
    const __m256i half = _mm256_set1_epi16(0x80);
    const __m256i rest = _mm256_set1_epi16(short(255 - (fill >> 24)));
    int c = 0;
    for (; c + 8 <= count; c += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + c));
        __m256i ag = _mm256_mullo_epi16(_mm256_srli_epi16(p, 8), rest);
        __m256i rb = _mm256_mullo_epi16(_mm256_and_si256(p, lowBytes), rest);
        rb = _mm256_add_epi16(_mm256_add_epi16(rb, _mm256_srli_epi16(rb, 8)), half);
        ag = _mm256_add_epi16(_mm256_add_epi16(ag, _mm256_srli_epi16(ag, 8)), half);
        const __m256i under
            = _mm256_or_si256(_mm256_andnot_si256(lowBytes, ag), _mm256_srli_epi16(rb, 8));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i *>(out + c), _mm256_add_epi8(fillVector, under));
    }
    return c;
}

// Turns off only the AVX2 kernels; the SSE2 ones are chosen at build time and run regardless.
bool WideAllowed = true;

bool HasAvx2()
{
    // The processor is asked once, but WideAllowed is read at each call, so a change takes effect
    // from the next kernel call.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && WideAllowed;
}
#endif

} // namespace

void AllowWideVectors(bool allow)
{
#if defined(QIV_AVX2_KERNELS)
    WideAllowed = allow;
#else
    Q_UNUSED(allow);
#endif
}

bool WideVectors()
{
#if defined(QIV_AVX2_KERNELS)
    return HasAvx2();
#else
    return false;
#endif
}

// Blends each column's two source pixels horizontally, writing red-blue and alpha-green apart so
// that BlendDown can work on them without splitting again. With PairsBegin 1, PairsEnd 14 and
// Count 16, column 0 is scalar, AVX2 takes 1 to 8, SSE2 9 to 12, and the scalar loop 13 to 15.
void BlendAcross(const uint32_t *line, const TColumns &columns, uint32_t *rb, uint32_t *ag)
{
    const auto across = [&](int c) {
        const uint32_t a = line[columns.Left[c]], b = line[columns.Right[c]];
        // Both halves hold the weight for the vector lanes; the scalar blend needs just one of
        // them.
        const uint32_t weight = columns.Weights[c] & 0xFFFF;
        rb[c] = Blend(a & 0x00FF00FF, b & 0x00FF00FF, weight);
        ag[c] = Blend((a >> 8) & 0x00FF00FF, (b >> 8) & 0x00FF00FF, weight);
    };
    int c = 0;
    for (; c < columns.PairsBegin; ++c) {
        across(c);
    }
#if defined(QIV_AVX2_KERNELS)
    if (HasAvx2()) {
        c = AcrossAvx2(
            line, columns.Left, columns.Weights, columns.Groups, c, columns.PairsEnd, rb, ag);
    }
#endif
#if defined(__SSE2__)
    c = AcrossSse2(line, columns.Left, columns.Weights, c, columns.PairsEnd, rb, ag);
#endif
    // Covers the pairs too few to fill a vector and the columns from PairsEnd on, whose two pixels
    // need not be neighbours; across looks up Left and Right separately.
    for (; c < columns.Count; ++c) {
        across(c);
    }
}

// One weight, 0..256, serves the whole row and belongs to the lower one: 0 gives the upper row
// unchanged, 256 the lower.
void BlendDown(const uint32_t *upperRb, const uint32_t *upperAg, const uint32_t *lowerRb,
    const uint32_t *lowerAg, uint32_t weight, int count, uint32_t *out)
{
    int c = 0;
#if defined(QIV_AVX2_KERNELS)
    if (HasAvx2()) {
        c = DownAvx2(upperRb, upperAg, lowerRb, lowerAg, weight, count, out);
    }
#endif
#if defined(__SSE2__)
    c = DownSse2(upperRb, upperAg, lowerRb, lowerAg, weight, c, count, out);
#endif
    for (; c < count; ++c) {
        out[c]
            = Blend(upperRb[c], lowerRb[c], weight) | (Blend(upperAg[c], lowerAg[c], weight) << 8);
    }
}

// Lays a fill whose channels are already multiplied by its alpha over each pixel. Fill 0x80800000
// over white 0xFFFFFFFF leaves rest = 127, so the pixel shrinks to 0x7F7F7F7F and the sum is
// 0xFFFF7F7F.
void LayOver(const uint32_t *in, uint32_t *out, int count, uint32_t fill)
{
    int c = 0;
#if defined(QIV_AVX2_KERNELS)
    if (HasAvx2()) {
        c = LayOverAvx2(in, out, count, fill);
    }
#endif
#if defined(__SSE2__)
    c = LayOverSse2(in, out, c, count, fill);
#endif
    const uint32_t rest = 255 - (fill >> 24);
    for (; c < count; ++c) {
        out[c] = fill + ByteMul(in[c], rest);
    }
}

#include "Resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QtGlobal>

namespace {

// Steps of the tabled impulse response per input frame; between steps it is interpolated.
constexpr int Resolution = 512;
// Zero crossings of the sinc on either side of its centre: how steep the filter is.
constexpr int ZeroCrossings = 16;
// The passband, as a part of the lower of the two Nyquist frequencies; the rest is left to
// the filter's slope, so that nothing above the lower Nyquist frequency folds back.
constexpr double Cutoff = 0.95;

} // namespace

TResampler::TResampler(int fromRate, int toRate)
    : FFromRate(fromRate)
    , FToRate(toRate)
{
    Q_ASSERT(fromRate > 0 && toRate > 0);
    // Converting down, the filter keeps only what the lower rate can hold; it then reaches
    // over more input frames.
    const double cutoff = Cutoff * std::min(1.0, double(toRate) / double(fromRate));
    FHalfTaps = int(std::ceil(ZeroCrossings / cutoff));
    FKernel.resize(size_t(FHalfTaps) * Resolution + 2);
    for (size_t i = 0; i < FKernel.size(); ++i) {
        const double x = double(i) / Resolution;
        if (x >= FHalfTaps) {
            FKernel[i] = 0;
            continue;
        }
        const double t = std::numbers::pi * x / FHalfTaps;
        const double blackman = 0.42 + 0.5 * std::cos(t) + 0.08 * std::cos(2 * t);
        const double arg = std::numbers::pi * cutoff * x;
        const double sinc = i == 0 ? 1.0 : std::sin(arg) / arg;
        FKernel[i] = float(cutoff * sinc * blackman);
    }
    FHistory.assign(size_t(FHalfTaps) * 2, 0.0f);
    FBase = -FHalfTaps;
}

void TResampler::Prime(const float *frames, int count)
{
    Q_ASSERT(FFramesPut == 0);
    const int n = std::min(count, FHalfTaps);
    std::copy(frames + 2 * ptrdiff_t(count - n), frames + 2 * ptrdiff_t(count),
        FHistory.end() - 2 * ptrdiff_t(n));
}

void TResampler::Put(const float *frames, int count, std::vector<float> &out)
{
    FHistory.insert(FHistory.end(), frames, frames + 2 * ptrdiff_t(count));
    FFramesPut += count;
    Produce(out, false);
}

void TResampler::Finish(std::vector<float> &out)
{
    FHistory.resize(FHistory.size() + 2 * size_t(FHalfTaps), 0.0f);
    Produce(out, true);
}

void TResampler::Produce(std::vector<float> &out, bool finishing)
{
    const int64_t available = FBase + int64_t(FHistory.size() / 2);
    const float *kernel = FKernel.data();
    // Finishing, the history has its trailing silence and the output stops at the last frame
    // put; otherwise at the first position whose filter would reach past the input.
    while (finishing ? FPosition < FFramesPut : FPosition + FHalfTaps < available) {
        const float *at = FHistory.data() + 2 * (FPosition - FBase);
        // The distance of the taps from the position, in table steps, has the same fraction
        // for every tap on one side.
        const double phase = double(FPositionRemainder) * Resolution / double(FToRate);
        const int whole = int(phase);
        const auto frac = float(phase - whole);
        float left = 0;
        float right = 0;
        float sum = 0;
        for (int m = 0; m < FHalfTaps; ++m) {
            const int i = m * Resolution + whole;
            const float w = kernel[i] + (kernel[i + 1] - kernel[i]) * frac;
            left += at[-2 * ptrdiff_t(m)] * w;
            right += at[-2 * ptrdiff_t(m) + 1] * w;
            sum += w;
        }
        for (int k = 1; k <= FHalfTaps; ++k) {
            const int i = k * Resolution - whole - 1;
            const float w = kernel[i] + (kernel[i + 1] - kernel[i]) * (1 - frac);
            left += at[2 * ptrdiff_t(k)] * w;
            right += at[2 * ptrdiff_t(k) + 1] * w;
            sum += w;
        }
        // Dividing by the weights' sum keeps the gain exactly 1 at every phase.
        out.push_back(left / sum);
        out.push_back(right / sum);
        FPositionRemainder += FFromRate;
        FPosition += FPositionRemainder / FToRate;
        FPositionRemainder %= FToRate;
    }
    const int64_t keepFrom = FPosition - FHalfTaps + 1;
    if (keepFrom > FBase) {
        const auto drop = std::min<int64_t>(keepFrom - FBase, int64_t(FHistory.size() / 2));
        FHistory.erase(FHistory.begin(), FHistory.begin() + 2 * ptrdiff_t(drop));
        FBase += drop;
    }
}

// Sample-rate conversion of interleaved stereo floats with a windowed-sinc filter. The
// position in the input is kept as an exact fraction, so converting a stream block by block
// gives the same frames as converting it whole: music decoded in blocks neither drifts nor
// clicks at the block joins.
#pragma once

#include <cstdint>
#include <vector>

class TResampler
{
public:
    TResampler(int fromRate, int toRate);

    // Frames heard before the first one put, in place of silence: the end of a looping
    // sound, so that its start is converted as it will follow its end. At most
    // ContextFrames() are used.
    void Prime(const float *frames, int count);
    // Takes count frames and appends to out every output frame they complete.
    void Put(const float *frames, int count, std::vector<float> &out);
    // Ends the input with silence and appends the remaining output, up to the output frame
    // at the last input frame.
    void Finish(std::vector<float> &out);

    // Input frames the filter reaches on either side of a position.
    int ContextFrames() const { return FHalfTaps; }

private:
    void Produce(std::vector<float> &out, bool finishing);

    int FFromRate = 0;
    int FToRate = 0;
    int FHalfTaps = 0;
    // The filter's impulse response for distances 0..FHalfTaps frames, Resolution steps a frame.
    std::vector<float> FKernel;
    // Input frames from the frame numbered FBase on; earlier ones are no longer needed.
    std::vector<float> FHistory;
    int64_t FBase = 0;
    int64_t FFramesPut = 0;
    // The input position of the next output frame: FPosition + FPositionRemainder / FToRate.
    int64_t FPosition = 0;
    int64_t FPositionRemainder = 0;
};

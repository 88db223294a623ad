/*
 * Turns a list of channel places into one pair of gains per channel, then applies those pairs to
 * the samples. The constructor settles on the file's own places or those from StandardPlaces,
 * looks each up in GainsOf and scales the whole table once. Mix then only multiplies and adds,
 * reading the finished table without changing it.
 */
#include "ChannelMix.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <sndfile.h>

namespace {

// One over the square root of two, which halves the power: a channel sent to both sides at this
// gain keeps the total power it would have on one side at full gain.
constexpr float Minus3dB = 0.70710678f;
constexpr float Minus6dB = 0.5f;

struct TSideGains
{
    float Left = 0;
    float Right = 0;
};

// These gains are not yet scaled; the constructor does that once it knows the sums. A place
// without a case of its own, SF_CHANNEL_MAP_INVALID included, takes the default and stays audible.
TSideGains GainsOf(int place)
{
    switch (place) {
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
        return { 1, 0 };
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
        return { 0, 1 };
    case SF_CHANNEL_MAP_REAR_LEFT:
    case SF_CHANNEL_MAP_SIDE_LEFT:
    case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
    case SF_CHANNEL_MAP_TOP_REAR_LEFT:
        return { Minus3dB, 0 };
    case SF_CHANNEL_MAP_REAR_RIGHT:
    case SF_CHANNEL_MAP_SIDE_RIGHT:
    case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
        return { 0, Minus3dB };
    case SF_CHANNEL_MAP_REAR_CENTER:
    case SF_CHANNEL_MAP_TOP_REAR_CENTER:
        return { Minus6dB, Minus6dB };
    case SF_CHANNEL_MAP_LFE:
    // The directional parts of an ambisonic sound need a decoder; its omnidirectional part
    // (W) alone is a fair mono.
    case SF_CHANNEL_MAP_AMBISONIC_B_X:
    case SF_CHANNEL_MAP_AMBISONIC_B_Y:
    case SF_CHANNEL_MAP_AMBISONIC_B_Z:
        return { 0, 0 };
    default:
        // Centres, mono, ambisonic W, and channels whose place is not known.
        return { Minus3dB, Minus3dB };
    }
}

// WAV's channel mask names the places in this order, and a file holds its channels in it.
constexpr std::array WavMaskOrder { SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_FRONT_RIGHT,
    SF_CHANNEL_MAP_FRONT_CENTER, SF_CHANNEL_MAP_LFE, SF_CHANNEL_MAP_REAR_LEFT,
    SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER,
    SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER, SF_CHANNEL_MAP_REAR_CENTER, SF_CHANNEL_MAP_SIDE_LEFT,
    SF_CHANNEL_MAP_SIDE_RIGHT, SF_CHANNEL_MAP_TOP_CENTER, SF_CHANNEL_MAP_TOP_FRONT_LEFT,
    SF_CHANNEL_MAP_TOP_FRONT_CENTER, SF_CHANNEL_MAP_TOP_FRONT_RIGHT, SF_CHANNEL_MAP_TOP_REAR_LEFT,
    SF_CHANNEL_MAP_TOP_REAR_CENTER, SF_CHANNEL_MAP_TOP_REAR_RIGHT };

constexpr int FL = SF_CHANNEL_MAP_FRONT_LEFT;
constexpr int FR = SF_CHANNEL_MAP_FRONT_RIGHT;
constexpr int FC = SF_CHANNEL_MAP_FRONT_CENTER;
constexpr int LFE = SF_CHANNEL_MAP_LFE;
constexpr int BL = SF_CHANNEL_MAP_REAR_LEFT;
constexpr int BR = SF_CHANNEL_MAP_REAR_RIGHT;
constexpr int BC = SF_CHANNEL_MAP_REAR_CENTER;
constexpr int SL = SF_CHANNEL_MAP_SIDE_LEFT;
constexpr int SR = SF_CHANNEL_MAP_SIDE_RIGHT;

} // namespace

// Returns exactly channels entries, which the constructor relies on when it indexes them. One and
// two channels are answered first because their places are the same in all the orders.
std::vector<int> StandardPlaces(int channels, TChannelOrder order)
{
    if (channels == 1) {
        return { SF_CHANNEL_MAP_MONO };
    }
    if (channels == 2) {
        return { FL, FR };
    }
    // FLAC and Vorbis define the orders of up to eight channels; beyond, a Vorbis stream's
    // order is its encoder's, and a FLAC stream cannot have more.
    switch (order) {
    case TChannelOrder::Flac:
        switch (channels) {
        case 3:
            return { FL, FR, FC };
        case 4:
            return { FL, FR, BL, BR };
        case 5:
            return { FL, FR, FC, BL, BR };
        case 6:
            return { FL, FR, FC, LFE, BL, BR };
        case 7:
            return { FL, FR, FC, LFE, BC, SL, SR };
        case 8:
            return { FL, FR, FC, LFE, BL, BR, SL, SR };
        default:
            return std::vector<int>(size_t(channels), SF_CHANNEL_MAP_INVALID);
        }
    // The centre comes second and the LFE last, unlike FLAC. Six Vorbis channels read in FLAC's
    // order would lose the rear left, taken for the LFE, and play the centre on the right only.
    case TChannelOrder::Vorbis:
        switch (channels) {
        case 3:
            return { FL, FC, FR };
        case 4:
            return { FL, FR, BL, BR };
        case 5:
            return { FL, FC, FR, BL, BR };
        case 6:
            return { FL, FC, FR, BL, BR, LFE };
        case 7:
            return { FL, FC, FR, SL, SR, BC, LFE };
        case 8:
            return { FL, FC, FR, SL, SR, BL, BR, LFE };
        // With no place known, all channels get equal gains: nine add up to about 6.36 a side, so
        // each ends at about 0.11.
        default:
            return std::vector<int>(size_t(channels), SF_CHANNEL_MAP_INVALID);
        }
    case TChannelOrder::Wav:
        break;
    }
    // Starting from INVALID covers counts beyond the mask: of 20 channels the first 18 get a place
    // and the last two play as centres.
    std::vector<int> places(size_t(channels), SF_CHANNEL_MAP_INVALID);
    std::copy_n(WavMaskOrder.begin(), std::min(WavMaskOrder.size(), places.size()), places.begin());
    return places;
}

TStereoMixdown::TStereoMixdown(int channels, const std::vector<int> &places, TChannelOrder order)
    : FChannels(channels)
    , FGains(2 * size_t(channels))
{
    // A map of the wrong length is ignored, as it would be indexed out of range. One named place
    // is enough to keep the map; its unnamed channels then play as centres.
    const bool named = int(places.size()) == channels
        && std::any_of(places.begin(), places.end(),
            [](int place) { return place != SF_CHANNEL_MAP_INVALID; });
    const std::vector<int> used = named ? places : StandardPlaces(channels, order);
    float left = 0;
    float right = 0;
    for (int c = 0; c < channels; ++c) {
        const TSideGains gains = GainsOf(used[size_t(c)]);
        FGains[2 * std::size_t(c)] = gains.Left;
        FGains[2 * std::size_t(c) + 1] = gains.Right;
        left += gains.Left;
        right += gains.Right;
    }
    // The 1 in the maximum means gains are only ever lowered, and prevents a division by zero when
    // every channel is silent. Front left, right and centre add up to 1.707 a side, so the scale
    // is 0.586; plain stereo keeps 1.
    const float scale = 1.0f / std::max({ 1.0f, left, right });
    for (float &gain : FGains) {
        gain *= scale;
    }
}

void TStereoMixdown::Mix(const float *in, float *out, int frames) const
{
    const float *gains = FGains.data();
    for (std::ptrdiff_t i = 0; i < frames; ++i) {
        const float *frame = in + i * FChannels;
        float left = 0;
        float right = 0;
        // Both sums are complete before out is written, since each input channel may feed both
        // sides.
        for (std::ptrdiff_t c = 0; c < FChannels; ++c) {
            left += frame[c] * gains[2 * c];
            right += frame[c] * gains[2 * c + 1];
        }
        out[2 * i] = left;
        out[2 * i + 1] = right;
    }
}

// Mixing a sound of more than two channels down to the stereo the mixer plays, by the place
// of each channel: the file's own channel map where it has one, otherwise the order its
// format gives each channel count.
#pragma once

#include <cstddef>
#include <vector>

// The order a format keeps its channels in when the file does not name their places.
enum class TChannelOrder
{
    Wav, // WAV and the formats without an order of their own: the order of WAV's channel mask
    Flac,
    Vorbis, // Ogg Vorbis and Ogg Opus
};

// The places of channels front to back, as libsndfile names them (SF_CHANNEL_MAP_*); a
// place the order leaves open is SF_CHANNEL_MAP_INVALID.
std::vector<int> StandardPlaces(int channels, TChannelOrder order);

// Front channels go to their side, a centre to both sides at -3 dB, rear, side and height
// channels to their side at -3 dB, a rear centre to both at -6 dB, and the LFE (which
// stereo speakers cannot carry) is left out; a channel whose place is not known plays in
// the middle, as a centre. Then every gain is scaled so that neither side's gains add up to
// more than 1: the mix of a sound within full scale stays within it (5.1 plays 7.7 dB below
// its front channels).
class TStereoMixdown
{
public:
    // places: the place of each channel from the file (SF_CHANNEL_MAP_*); empty, or naming no
    // place at all, when the file says nothing, and order decides.
    TStereoMixdown(int channels, const std::vector<int> &places, TChannelOrder order);

    int Channels() const { return FChannels; }

    float LeftGain(int channel) const { return FGains[2 * std::size_t(channel)]; }

    float RightGain(int channel) const { return FGains[2 * std::size_t(channel) + 1]; }

    // frames frames of Channels() interleaved channels into interleaved stereo.
    void Mix(const float *in, float *out, int frames) const;

private:
    int FChannels = 0;
    std::vector<float> FGains; // left and right of each channel
};

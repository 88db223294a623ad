// Reading sound files with libsndfile (WAV, AIFF, FLAC, Ogg Vorbis, MP3) into the mixer's
// format, interleaved stereo floats at the output rate: whole for samples, block by block
// for music. Failures carry the number that TSoundPlayer::SoundErrorText explains.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "ChannelMix.h"

struct sf_private_tag;

// Numbers of the sound errors this library raises.
namespace SoundErrors {
constexpr int OutputDevice = 3;
constexpr int FileNotFound = 9;
constexpr int UnknownFormat = 10;
constexpr int LoadFailed = 11;
constexpr int OutOfMemory = 12;
} // namespace SoundErrors

class ESoundError : public std::exception
{
public:
    explicit ESoundError(int code)
        : FCode(code)
    { }

    int Code() const noexcept { return FCode; }

    const char *what() const noexcept override { return "sound error"; }

private:
    int FCode = 0;
};

// Files at higher rates are refused: converting them down would need an absurdly long filter.
constexpr int MaxFileRate = 384000;

// Samples are decoded whole, so their length is bounded: longer sounds belong in music,
// which is streamed. Five minutes at 44.1 kHz take about 106 MB.
constexpr int MaxSampleSeconds = 300;

// A sound file open for reading. Any number of channels comes out as stereo: mono is
// doubled, and wider files are mixed down by the places of their channels (TStereoMixdown).
class TSoundFile
{
public:
    // Raises ESoundError: FileNotFound, UnknownFormat (also for a rate above MaxFileRate),
    // or LoadFailed for a known format whose header is damaged.
    explicit TSoundFile(const QString &path);
    ~TSoundFile();
    TSoundFile(const TSoundFile &) = delete;
    TSoundFile &operator=(const TSoundFile &) = delete;

    int Rate() const { return FRate; }

    int Channels() const { return FChannels; }

    // Frames as the header states them; negative when the file does not say (a cut Ogg).
    int64_t Frames() const { return FFrames; }

    // Whether the file has given no frame although its header does not say it is empty:
    // libsndfile opens an Ogg cut short but may decode nothing from it.
    bool DecodesNothing() const { return FFramesRead == 0 && FFrames != 0; }

    // Reads up to frames frames; fewer only at the end of the file, or where decoding
    // stopped (a file cut short or damaged), which counts as its end.
    int ReadStereo(float *out, int frames);
    // Back to the first frame, for music that loops; false when the file cannot seek.
    bool Rewind();
    // To a frame from the start; false when the file cannot seek.
    bool Seek(int64_t frame);

private:
    sf_private_tag *FFile = nullptr;
    int FRate = 0;
    int FChannels = 0;
    int64_t FFrames = -1;
    int64_t FFramesRead = 0;
    std::vector<float> FBuffer; // one block in the file's own channel layout
    int FBufferFrames = 0;
    std::optional<TStereoMixdown> FMixdown; // for more than two channels
};

// A whole sound at the mixer's rate, interleaved stereo.
struct TSampleData
{
    std::vector<float> Samples;

    int64_t Frames() const { return int64_t(Samples.size() / 2); }
};

// Raises the ESoundError that playing the file would, from its header and its first block
// without decoding it whole. sample: it is decoded whole to be played (an effect, a
// background sound), so its length is bounded by MaxSampleSeconds.
void CheckSoundFile(const QString &path, bool sample);

// Decodes a file whole for playing at outputRate. A sound that is to loop is converted with
// its own end before its start and its start after its end, so that the rate conversion
// sees it as it will sound, and the join is smooth. Raises ESoundError; a sound longer than
// MaxSampleSeconds is refused with OutOfMemory before it is read.
std::shared_ptr<const TSampleData> DecodeSample(const QString &path, int outputRate, bool loop);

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
struct TChainedFile;
struct TFileRange;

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
// A chained Ogg file (streams written one after another) is read stream by stream, each
// with its own rate and channels.
class TSoundFile
{
public:
    // Raises ESoundError: FileNotFound, UnknownFormat (also for a rate above MaxFileRate),
    // or LoadFailed for a known format whose header is damaged. A later stream of a chained
    // file that cannot be read is left out.
    explicit TSoundFile(const QString &path);
    ~TSoundFile();
    TSoundFile(const TSoundFile &) = delete;
    TSoundFile &operator=(const TSoundFile &) = delete;

    // The rate of the frames that ReadStereo gives now.
    int Rate() const { return FParts[FPart].Rate; }

    // The length as the headers state it, in frames at rate; negative when a header does
    // not say (an Ogg cut short).
    int64_t FramesAt(int rate) const;
    // The length as the headers state it, in milliseconds; negative when one does not say.
    int64_t DurationMs() const;

    // Whether the file has given no frame although its headers do not say it is empty:
    // libsndfile opens an Ogg cut short but may decode nothing from it.
    bool DecodesNothing() const;

    // Reads up to frames frames at Rate(); fewer at the end of the file, where decoding
    // stopped (a file cut short or damaged, which counts as its end), or where a chained
    // file goes on at another rate: Rate() then tells it, and reading goes on from there.
    int ReadStereo(float *out, int frames);

    // Whether everything has been read.
    bool AtEnd() const { return FAtEnd; }

    // Back to the first frame, for music that loops; false when the file cannot seek.
    bool Rewind();
    // To ms milliseconds from the start, taken within the length; returns where it went in
    // milliseconds (0 when it stayed at the start or cannot seek).
    int64_t SeekMs(int64_t ms);

private:
    // One stream of the file: the whole file, or one link of a chained Ogg file.
    struct TPart
    {
        int64_t Start = 0; // where the link's bytes begin and end
        int64_t End = 0;
        int Rate = 0;
        int64_t Frames = -1; // negative when the header does not say
    };

    // Opens FParts[index] for reading from its first frame, and notes its rate and length
    // the first time; returns 0, or the number of the sound error that reading it raises.
    int OpenPart(size_t index);
    void ClosePart();
    // Frames of the part that is open, up to frames; fewer at its end.
    int ReadPart(float *out, int frames);
    int64_t PartMs(size_t index) const;

    QString FPath;
    std::unique_ptr<TChainedFile> FChain; // for a chained file: where its links are read from
    std::vector<TPart> FParts;
    size_t FPart = 0;
    std::unique_ptr<TFileRange> FRange; // the bytes of the open link
    sf_private_tag *FFile = nullptr;
    int FChannels = 0;
    int64_t FFramesRead = 0;
    bool FAtEnd = false;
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

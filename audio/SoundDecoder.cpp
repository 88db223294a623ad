#include "SoundDecoder.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <sndfile.h>

#include <QFile>
#include <QFileInfo>

#include "Resampler.h"

namespace {

// Frames read from libsndfile at a time, whatever the file's channel count.
constexpr int ReadBlockSamples = 16384;

int OpenErrorCode(int sfError)
{
    switch (sfError) {
    case SF_ERR_UNRECOGNISED_FORMAT:
    case SF_ERR_UNSUPPORTED_ENCODING:
    case SF_ERR_SYSTEM:
        return SoundErrors::UnknownFormat;
    default:
        // A format libsndfile knows, with a damaged header (a WAV cut short, a broken Ogg
        // header page): the file was recognised but cannot be loaded.
        return SoundErrors::LoadFailed;
    }
}

// The places the file names for its channels; empty when it names none.
std::vector<int> ChannelMap(SNDFILE *file, int channels)
{
    std::vector<int> places(static_cast<size_t>(channels));
    if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, places.data(), int(places.size() * sizeof(int)))
        != SF_TRUE) {
        places.clear();
    }
    return places;
}

// libsndfile hands the channels as the file stores them: FLAC and Ogg in their own orders.
TChannelOrder OrderOf(int format)
{
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_FLAC:
        return TChannelOrder::Flac;
    case SF_FORMAT_OGG:
        return TChannelOrder::Vorbis;
    default:
        return TChannelOrder::Wav;
    }
}

} // namespace

TSoundFile::TSoundFile(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isFile()) {
        // A FIFO or a device would block the decoder or never end.
        throw ESoundError(file.exists() ? SoundErrors::LoadFailed : SoundErrors::FileNotFound);
    }
    SF_INFO info {};
    FFile = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!FFile) {
        throw ESoundError(OpenErrorCode(sf_error(nullptr)));
    }
    FRate = info.samplerate;
    FChannels = info.channels;
    // A stream whose length libsndfile cannot tell (an Ogg cut short) reports SF_COUNT_MAX.
    FFrames = info.frames == SF_COUNT_MAX ? -1 : info.frames;
    if (FRate <= 0 || FRate > MaxFileRate || FChannels <= 0) {
        sf_close(FFile);
        FFile = nullptr;
        throw ESoundError(SoundErrors::UnknownFormat);
    }
    if (FChannels > 2) {
        FMixdown.emplace(FChannels, ChannelMap(FFile, FChannels), OrderOf(info.format));
    }
    FBufferFrames = std::max(1, ReadBlockSamples / FChannels);
    FBuffer.resize(size_t(FBufferFrames) * size_t(FChannels));
}

TSoundFile::~TSoundFile()
{
    if (FFile) {
        sf_close(FFile);
    }
}

int TSoundFile::ReadStereo(float *out, int frames)
{
    int done = 0;
    while (done < frames) {
        const int wanted = std::min(frames - done, FBufferFrames);
        const auto got = int(sf_readf_float(FFile, FBuffer.data(), wanted));
        const float *in = FBuffer.data();
        float *dst = out + 2 * ptrdiff_t(done);
        if (FChannels == 1) {
            for (ptrdiff_t i = 0; i < got; ++i) {
                dst[2 * i] = dst[2 * i + 1] = in[i];
            }
        } else if (FChannels == 2) {
            std::copy(in, in + 2 * ptrdiff_t(got), dst);
        } else {
            FMixdown->Mix(in, dst, got);
        }
        done += got;
        FFramesRead += got;
        if (got < wanted) {
            // The end of the file, or where the decoder stopped: a FLAC file cut short
            // fails there (libsndfile reads a cut WAV or Ogg to the cut without one), and a
            // damaged frame fails the same way. What decoded plays.
            break;
        }
    }
    return done;
}

bool TSoundFile::Rewind()
{
    return sf_seek(FFile, 0, SEEK_SET) == 0;
}

bool TSoundFile::Seek(int64_t frame)
{
    return sf_seek(FFile, frame, SEEK_SET) == frame;
}

namespace {

std::vector<float> ReadWhole(TSoundFile &file, int64_t maxFrames)
{
    std::vector<float> samples;
    if (file.Frames() > 0) {
        samples.reserve(size_t(file.Frames()) * 2);
    }
    constexpr int Block = 8192;
    int64_t frames = 0;
    for (;;) {
        samples.resize(size_t(frames + Block) * 2);
        const int got = file.ReadStereo(samples.data() + 2 * frames, Block);
        frames += got;
        // The header may understate the length; what counts is what decodes.
        if (frames > maxFrames) {
            throw ESoundError(SoundErrors::OutOfMemory);
        }
        if (got < Block) {
            break;
        }
    }
    samples.resize(size_t(frames) * 2);
    return samples;
}

// Converts source, stereo frames at fromRate, to toRate. A looping sound is converted with
// its end before it and its start after it, and comes out a whole number of frames long.
std::vector<float> Convert(const std::vector<float> &source, int fromRate, int toRate, bool loop)
{
    const auto frames = int64_t(source.size() / 2);
    const auto length = (frames * toRate + fromRate - 1) / fromRate;
    TResampler resampler(fromRate, toRate);
    // Wraps around the sound, so a sound shorter than the context repeats.
    std::vector<float> context;
    const auto cyclic = [&](int64_t first, int count) {
        context.resize(size_t(count) * 2);
        for (int i = 0; i < count; ++i) {
            const int64_t at = (first + i) % frames;
            context[2 * size_t(i)] = source[2 * size_t(at)];
            context[2 * size_t(i) + 1] = source[2 * size_t(at) + 1];
        }
        return context.data();
    };
    const int reach = resampler.ContextFrames();
    const bool wrap = loop && frames > 0;
    if (wrap) {
        resampler.Prime(cyclic((frames - reach % frames) % frames, reach), reach);
    }
    std::vector<float> out;
    out.reserve(size_t(length) * 2 + 16);
    for (int64_t done = 0; done < frames;) {
        const auto n = int(std::min<int64_t>(frames - done, 1 << 16));
        resampler.Put(source.data() + 2 * done, n, out);
        done += n;
    }
    if (wrap) {
        resampler.Put(cyclic(0, reach), reach, out);
    } else {
        resampler.Finish(out);
    }
    out.resize(std::min(out.size(), size_t(length) * 2));
    return out;
}

} // namespace

void CheckSoundFile(const QString &path, bool sample)
{
    TSoundFile file(path);
    if (sample && file.Frames() > int64_t(MaxSampleSeconds) * file.Rate()) {
        throw ESoundError(SoundErrors::OutOfMemory);
    }
    std::vector<float> block(2 * 1024);
    file.ReadStereo(block.data(), 1024);
    if (file.DecodesNothing()) {
        throw ESoundError(SoundErrors::LoadFailed);
    }
}

std::shared_ptr<const TSampleData> DecodeSample(const QString &path, int outputRate, bool loop)
{
    TSoundFile file(path);
    const int64_t maxOutput = int64_t(MaxSampleSeconds) * outputRate;
    const int64_t maxFrames = maxOutput * file.Rate() / outputRate;
    if (file.Frames() > maxFrames) {
        throw ESoundError(SoundErrors::OutOfMemory);
    }
    try {
        auto data = std::make_shared<TSampleData>();
        data->Samples = ReadWhole(file, maxFrames);
        if (file.DecodesNothing()) {
            throw ESoundError(SoundErrors::LoadFailed);
        }
        if (file.Rate() != outputRate) {
            data->Samples = Convert(data->Samples, file.Rate(), outputRate, loop);
        }
        return data;
    } catch (const std::bad_alloc &) {
        throw ESoundError(SoundErrors::OutOfMemory);
    }
}

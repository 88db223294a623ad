#include "SoundDecoder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <new>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "OggChain.h"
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

// The bytes of one link of a chained Ogg file, which libsndfile reads as a file of its own.
struct TFileRange
{
    int Fd = -1;
    int64_t Start = 0;
    int64_t Length = 0;
    int64_t Position = 0;
};

namespace {

int64_t ReadAt(int fd, int64_t offset, void *buffer, int64_t size)
{
    int64_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(
            fd, static_cast<char *>(buffer) + done, size_t(size - done), off_t(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += got;
    }
    return done;
}

sf_count_t RangeLength(void *user)
{
    return static_cast<TFileRange *>(user)->Length;
}

sf_count_t RangeSeek(sf_count_t offset, int whence, void *user)
{
    auto *range = static_cast<TFileRange *>(user);
    const int64_t base = whence == SEEK_CUR ? range->Position
        : whence == SEEK_END                ? range->Length
                                            : 0;
    if (offset < -base) {
        return -1;
    }
    range->Position = base + offset;
    return range->Position;
}

sf_count_t RangeRead(void *buffer, sf_count_t count, void *user)
{
    auto *range = static_cast<TFileRange *>(user);
    const int64_t wanted
        = std::clamp<int64_t>(count, 0, std::max<int64_t>(range->Length - range->Position, 0));
    const int64_t got = ReadAt(range->Fd, range->Start + range->Position, buffer, wanted);
    range->Position += got;
    return got;
}

sf_count_t RangeWrite(const void *, sf_count_t, void *)
{
    return 0;
}

sf_count_t RangeTell(void *user)
{
    return static_cast<TFileRange *>(user)->Position;
}

SF_VIRTUAL_IO RangeIo { &RangeLength, &RangeSeek, &RangeRead, &RangeWrite, &RangeTell };

} // namespace

// A chained Ogg file, open for reading its links: where each begins and ends.
struct TChainedFile
{
    int Fd = -1;
    std::vector<std::pair<int64_t, int64_t>> Links;

    TChainedFile() = default;
    TChainedFile(const TChainedFile &) = delete;
    TChainedFile &operator=(const TChainedFile &) = delete;

    ~TChainedFile()
    {
        if (Fd >= 0) {
            ::close(Fd);
        }
    }
};

namespace {

using TFileStatus = struct stat;

// The file open for reading its links when it is a chained Ogg file; null for any other.
std::unique_ptr<TChainedFile> OpenChained(const QString &path)
{
    auto chain = std::make_unique<TChainedFile>();
    chain->Fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    TFileStatus status {};
    if (chain->Fd < 0 || ::fstat(chain->Fd, &status) != 0) {
        return nullptr;
    }
    const int fd = chain->Fd;
    const TReadAt read = [fd](int64_t offset, uint8_t *buffer, int64_t count) {
        return ReadAt(fd, offset, buffer, count);
    };
    std::array<uint8_t, 27> head {};
    if (!IsOggPage(head.data(), read(0, head.data(), int64_t(head.size())))) {
        return nullptr;
    }
    const std::vector<int64_t> starts = OggLinkStarts(read, status.st_size);
    if (starts.size() <= 1) {
        return nullptr;
    }
    for (size_t i = 0; i < starts.size(); ++i) {
        chain->Links.emplace_back(
            starts[i], i + 1 < starts.size() ? starts[i + 1] : status.st_size);
    }
    return chain;
}

} // namespace

TSoundFile::TSoundFile(const QString &path)
    : FPath(path)
{
    const QFileInfo file(path);
    if (!file.isFile()) {
        // A FIFO or a device would block the decoder or never end.
        throw ESoundError(file.exists() ? SoundErrors::LoadFailed : SoundErrors::FileNotFound);
    }
    FChain = OpenChained(path);
    if (!FChain) {
        FParts.push_back({});
        if (const int error = OpenPart(0)) {
            throw ESoundError(error);
        }
        return;
    }
    // Every link is opened once for its rate and length; those that cannot be read are left
    // out, as the part of a file cut short is.
    int firstError = 0;
    for (const auto &[start, end] : FChain->Links) {
        FParts.push_back({ start, end });
        if (const int error = OpenPart(FParts.size() - 1)) {
            firstError = firstError ? firstError : error;
            FParts.pop_back();
        }
    }
    if (FParts.empty()) {
        throw ESoundError(firstError);
    }
    if (const int error = OpenPart(0)) {
        throw ESoundError(error);
    }
}

TSoundFile::~TSoundFile()
{
    ClosePart();
}

int TSoundFile::OpenPart(size_t index)
{
    ClosePart();
    TPart &part = FParts[index];
    SF_INFO info {};
    if (!FChain) {
        FFile = sf_open(QFile::encodeName(FPath).constData(), SFM_READ, &info);
    } else {
        FRange = std::make_unique<TFileRange>(
            TFileRange { FChain->Fd, part.Start, part.End - part.Start });
        FFile = sf_open_virtual(&RangeIo, SFM_READ, &info, FRange.get());
    }
    if (!FFile) {
        FRange.reset();
        return OpenErrorCode(sf_error(nullptr));
    }
    if (info.samplerate <= 0 || info.samplerate > MaxFileRate || info.channels <= 0) {
        ClosePart();
        return SoundErrors::UnknownFormat;
    }
    FPart = index;
    // Noted when the file is opened, and only read afterwards: music asks for the length on
    // another thread than the one reading it.
    if (part.Rate == 0) {
        part.Rate = info.samplerate;
        // A stream whose length libsndfile cannot tell (an Ogg cut short) reports
        // SF_COUNT_MAX.
        part.Frames = info.frames == SF_COUNT_MAX ? -1 : info.frames;
    }
    FChannels = info.channels;
    FMixdown.reset();
    if (FChannels > 2) {
        FMixdown.emplace(FChannels, ChannelMap(FFile, FChannels), OrderOf(info.format));
    }
    FBufferFrames = std::max(1, ReadBlockSamples / FChannels);
    FBuffer.resize(size_t(FBufferFrames) * size_t(FChannels));
    return 0;
}

void TSoundFile::ClosePart()
{
    if (FFile) {
        sf_close(FFile);
        FFile = nullptr;
    }
    FRange.reset();
}

int64_t TSoundFile::FramesAt(int rate) const
{
    int64_t total = 0;
    for (const TPart &part : FParts) {
        if (part.Frames < 0) {
            return -1;
        }
        if (part.Frames > (INT64_MAX - total) / rate) {
            return INT64_MAX;
        }
        total += part.Rate == rate ? part.Frames : (part.Frames * rate + part.Rate - 1) / part.Rate;
    }
    return total;
}

int64_t TSoundFile::PartMs(size_t index) const
{
    const TPart &part = FParts[index];
    return part.Frames > INT64_MAX / 1000 ? INT64_MAX / 1000 : part.Frames * 1000 / part.Rate;
}

int64_t TSoundFile::DurationMs() const
{
    int64_t total = 0;
    for (size_t i = 0; i < FParts.size(); ++i) {
        if (FParts[i].Frames < 0) {
            return -1;
        }
        total = std::min(total + PartMs(i), INT64_MAX / 2);
    }
    return total;
}

bool TSoundFile::DecodesNothing() const
{
    return FFramesRead == 0 && std::any_of(FParts.begin(), FParts.end(), [](const TPart &part) {
        return part.Frames != 0;
    });
}

int TSoundFile::ReadStereo(float *out, int frames)
{
    int done = 0;
    while (done < frames && !FAtEnd) {
        done += ReadPart(out + 2 * ptrdiff_t(done), frames - done);
        if (done == frames) {
            break;
        }
        // The part has ended: the next one follows, unless its rate differs, for the caller
        // then converts anew.
        const int rate = Rate();
        if (FPart + 1 >= FParts.size() || OpenPart(FPart + 1) != 0) {
            FAtEnd = true;
            break;
        }
        if (Rate() != rate) {
            break;
        }
    }
    return done;
}

int TSoundFile::ReadPart(float *out, int frames)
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
            // The end of the part, or where the decoder stopped: a FLAC file cut short
            // fails there (libsndfile reads a cut WAV or Ogg to the cut without one), and a
            // damaged frame fails the same way. What decoded plays.
            break;
        }
    }
    return done;
}

bool TSoundFile::Rewind()
{
    const bool back = FPart == 0 && FFile ? sf_seek(FFile, 0, SEEK_SET) == 0 : OpenPart(0) == 0;
    if (back) {
        FAtEnd = false;
    }
    return back;
}

int64_t TSoundFile::SeekMs(int64_t ms)
{
    const int64_t length = DurationMs();
    if (ms <= 0 || length <= 0) {
        return 0;
    }
    size_t part = 0;
    int64_t frame = 0;
    int64_t partStartMs = 0;
    if (FParts.size() == 1) {
        frame = ms * FParts[0].Rate / 1000 % FParts[0].Frames;
    } else {
        ms %= length;
        while (ms >= PartMs(part)) {
            ms -= PartMs(part);
            partStartMs += PartMs(part);
            ++part;
        }
        frame = ms * FParts[part].Rate / 1000;
    }
    if ((part != FPart || !FFile) && OpenPart(part) != 0) {
        Rewind();
        return 0;
    }
    if (frame > 0 && sf_seek(FFile, frame, SEEK_SET) != frame) {
        Rewind();
        return 0;
    }
    FAtEnd = false;
    return partStartMs + frame * 1000 / FParts[part].Rate;
}

namespace {

// The frames from here on that are at the file's present rate: to the end of the file, or
// of a run of links of one rate in a chained file.
std::vector<float> ReadRun(TSoundFile &file, int64_t maxFrames)
{
    std::vector<float> samples;
    const int64_t stated = file.FramesAt(file.Rate());
    if (stated > 0) {
        samples.reserve(size_t(std::min(stated, maxFrames + 1)) * 2);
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
    if (sample && file.FramesAt(file.Rate()) > int64_t(MaxSampleSeconds) * file.Rate()) {
        throw ESoundError(SoundErrors::OutOfMemory);
    }
    // A chained file's first links may be empty; each one passed moves on, so this ends.
    std::vector<float> block(2 * size_t(1024));
    while (file.ReadStereo(block.data(), 1024) == 0 && !file.AtEnd()) { }
    if (file.DecodesNothing()) {
        throw ESoundError(SoundErrors::LoadFailed);
    }
}

std::shared_ptr<const TSampleData> DecodeSample(const QString &path, int outputRate, bool loop)
{
    TSoundFile file(path);
    const int64_t maxOutput = int64_t(MaxSampleSeconds) * outputRate;
    if (file.FramesAt(outputRate) > maxOutput) {
        throw ESoundError(SoundErrors::OutOfMemory);
    }
    try {
        // Runs of one rate each, converted one by one: a chained file may change its rate.
        std::vector<std::pair<int, std::vector<float>>> runs;
        int64_t output = 0;
        do {
            const int rate = file.Rate();
            std::vector<float> run = ReadRun(file, (maxOutput - output) * rate / outputRate);
            output += (int64_t(run.size() / 2) * outputRate + rate - 1) / rate;
            runs.emplace_back(rate, std::move(run));
        } while (!file.AtEnd());
        if (file.DecodesNothing()) {
            throw ESoundError(SoundErrors::LoadFailed);
        }
        auto data = std::make_shared<TSampleData>();
        if (runs.size() == 1) {
            auto &[rate, samples] = runs.front();
            data->Samples = rate == outputRate ? std::move(samples)
                                               : Convert(samples, rate, outputRate, loop);
            return data;
        }
        // Where the rate changes the sound changes anyway: each run is converted as if silence
        // were around it.
        data->Samples.reserve(size_t(output) * 2);
        for (const auto &[rate, samples] : runs) {
            if (rate == outputRate) {
                data->Samples.insert(data->Samples.end(), samples.begin(), samples.end());
            } else {
                const std::vector<float> converted = Convert(samples, rate, outputRate, false);
                data->Samples.insert(data->Samples.end(), converted.begin(), converted.end());
            }
        }
        return data;
    } catch (const std::bad_alloc &) {
        throw ESoundError(SoundErrors::OutOfMemory);
    }
}

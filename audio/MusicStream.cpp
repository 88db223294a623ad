#include "MusicStream.h"

#include <algorithm>
#include <bit>
#include <chrono>

namespace {

// Frames decoded at a time.
constexpr int BlockFrames = 4096;
// Decoded before PlayMusic returns: enough to cover the feeder's first wake-up.
constexpr int PrimeFrames = 8192;
// The feeder waits for the ring to have this much room before decoding again.
constexpr int MinWriteFrames = 1024;
// How often the feeder looks at its streams; the ring holds over a second.
constexpr auto FeedInterval = std::chrono::milliseconds(10);

} // namespace

TAudioRing::TAudioRing(int capacityFrames)
    : FData(size_t(std::bit_ceil(unsigned(capacityFrames))) * 2)
    , FMask(std::bit_ceil(unsigned(capacityFrames)) - 1)
{ }

int64_t TAudioRing::FreeFrames() const
{
    return int64_t(FMask + 1)
        - int64_t(FWritten.load(std::memory_order_relaxed) - FRead.load(std::memory_order_acquire));
}

int64_t TAudioRing::ReadyFrames() const
{
    return int64_t(
        FWritten.load(std::memory_order_acquire) - FRead.load(std::memory_order_acquire));
}

int TAudioRing::Write(const float *frames, int count)
{
    const uint64_t written = FWritten.load(std::memory_order_relaxed);
    const uint64_t read = FRead.load(std::memory_order_acquire);
    const auto n = int(std::min<uint64_t>(uint64_t(count), FMask + 1 - (written - read)));
    const uint64_t start = written & FMask;
    const auto first = int(std::min<uint64_t>(uint64_t(n), FMask + 1 - start));
    std::copy(frames, frames + 2 * ptrdiff_t(first), FData.begin() + ptrdiff_t(2 * start));
    std::copy(frames + 2 * ptrdiff_t(first), frames + 2 * ptrdiff_t(n), FData.begin());
    FWritten.store(written + uint64_t(n), std::memory_order_release);
    return n;
}

int TAudioRing::Read(float *out, int count)
{
    const uint64_t read = FRead.load(std::memory_order_relaxed);
    const uint64_t written = FWritten.load(std::memory_order_acquire);
    const auto n = int(std::min<uint64_t>(uint64_t(count), written - read));
    const uint64_t start = read & FMask;
    const auto first = int(std::min<uint64_t>(uint64_t(n), FMask + 1 - start));
    const float *data = FData.data();
    std::copy(data + 2 * start, data + 2 * (start + uint64_t(first)), out);
    std::copy(data, data + 2 * ptrdiff_t(n - first), out + 2 * ptrdiff_t(first));
    FRead.store(read + uint64_t(n), std::memory_order_release);
    return n;
}

TMusicStream::TMusicStream(const QString &path, int outputRate, int64_t startMs)
    : FFile(path)
    , FRing(RingFrames)
    , FBlock(size_t(BlockFrames) * 2)
    , FOutputRate(outputRate)
{
    if (startMs > 0) {
        FStartMs = FFile.SeekMs(startMs);
        FReadSinceWrap = FStartMs > 0;
    }
    UseSourceRate(FFile.Rate());
    FillUpTo(PrimeFrames);
    if (FFile.DecodesNothing()) {
        throw ESoundError(SoundErrors::LoadFailed);
    }
}

TMusicStream::~TMusicStream() = default;

int TMusicStream::Read(float *out, int frames)
{
    const int got = FRing.Read(out, frames);
    FPlayed.fetch_add(got, std::memory_order_relaxed);
    return got;
}

int64_t TMusicStream::PositionMs() const
{
    const int64_t played = FPlayed.load(std::memory_order_relaxed);
    int64_t ms = FStartMs + (FOutputRate > 0 ? played * 1000 / FOutputRate : 0);
    if (FFile.DurationMs() >= 0) {
        ms %= std::max<int64_t>(FFile.DurationMs(), 1);
    }
    return ms;
}

bool TMusicStream::Ended() const
{
    return FEnded.load(std::memory_order_acquire) && FRing.ReadyFrames() == 0;
}

int64_t TMusicStream::FramesReady() const
{
    // Once decoding has stopped, what the ring holds is all there is.
    return FEnded.load(std::memory_order_acquire) ? INT64_MAX : FRing.ReadyFrames();
}

void TMusicStream::Fill()
{
    FillUpTo(RingFrames);
}

void TMusicStream::FillUpTo(int64_t frames)
{
    while (!FEnded.load(std::memory_order_relaxed) && FRing.ReadyFrames() < frames) {
        if (FRing.FreeFrames() < MinWriteFrames) {
            break;
        }
        if (FPendingAt < FPending.size()) {
            const int n = FRing.Write(
                FPending.data() + FPendingAt, int((FPending.size() - FPendingAt) / 2));
            FPendingAt += 2 * size_t(n);
            continue;
        }
        if (FFile.Rate() != FSourceRate) {
            UseSourceRate(FFile.Rate());
            continue;
        }
        const int got = ReadLooping(FBlock.data(),
            FResampler ? FSourceBlockFrames
                       : int(std::min<int64_t>(FRing.FreeFrames(), BlockFrames)));
        if (got == 0 && FFile.Rate() == FSourceRate) {
            FEnded.store(true, std::memory_order_release);
            break;
        }
        if (FResampler) {
            FPending.clear();
            FPendingAt = 0;
            FResampler->Put(FBlock.data(), got, FPending);
        } else {
            FRing.Write(FBlock.data(), got);
        }
    }
}

void TMusicStream::UseSourceRate(int rate)
{
    if (FResampler) {
        // Called with nothing pending: the converter's last frames become the pending ones.
        FPending.clear();
        FPendingAt = 0;
        FResampler->Finish(FPending);
    }
    FSourceRate = rate;
    FResampler.reset();
    FSourceBlockFrames = BlockFrames;
    if (rate != FOutputRate) {
        FResampler = std::make_unique<TResampler>(rate, FOutputRate);
        // A block of a file at a very low rate becomes many output frames: read less.
        FSourceBlockFrames
            = int(std::clamp<int64_t>(int64_t(BlockFrames) * rate / FOutputRate, 1, BlockFrames));
    }
}

int TMusicStream::ReadLooping(float *out, int frames)
{
    int done = 0;
    while (done < frames && FFile.Rate() == FSourceRate) {
        const int got = FFile.ReadStereo(out + 2 * ptrdiff_t(done), frames - done);
        done += got;
        FReadSinceWrap = FReadSinceWrap || got > 0;
        if (done == frames || !FFile.AtEnd()) {
            continue;
        }
        // The end of the file: start over, unless a whole pass gave nothing (a file without
        // frames) or the file cannot seek, which would loop forever.
        if (!FReadSinceWrap || !FFile.Rewind()) {
            break;
        }
        FReadSinceWrap = false;
    }
    return done;
}

TStreamFeeder::TStreamFeeder()
    : FThread([this] { Run(); })
{ }

TStreamFeeder::~TStreamFeeder()
{
    {
        const std::lock_guard lock(FMutex);
        FStopping = true;
    }
    FWake.notify_all();
    FThread.join();
}

void TStreamFeeder::Add(std::shared_ptr<TMusicStream> stream)
{
    {
        const std::lock_guard lock(FMutex);
        FStreams.push_back(std::move(stream));
    }
    FWake.notify_all();
}

void TStreamFeeder::Remove(const TMusicStream *stream)
{
    const std::lock_guard lock(FMutex);
    std::erase_if(FStreams, [&](const auto &s) { return s.get() == stream; });
}

void TStreamFeeder::Run()
{
    std::unique_lock lock(FMutex);
    while (!FStopping) {
        // Decoding runs outside the lock, so adding or removing a stream never waits for it.
        std::vector<std::shared_ptr<TMusicStream>> streams = FStreams;
        lock.unlock();
        for (const auto &stream : streams) {
            stream->Fill();
        }
        // A stream removed meanwhile may be released here, on this thread.
        streams.clear();
        lock.lock();
        // With no music the thread sleeps until some is added.
        if (FStreams.empty()) {
            FWake.wait(lock, [this] { return FStopping || !FStreams.empty(); });
        } else if (!FStopping) {
            FWake.wait_for(lock, FeedInterval);
        }
    }
}

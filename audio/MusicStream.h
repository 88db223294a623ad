// Music is streamed, never decoded whole: a feeder thread decodes each stream a block at a
// time into a ring that the output's thread reads without locking. Streams loop, and the
// wrap is decoded like any other block, so it has no gap.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "AudioMixer.h"
#include "Resampler.h"
#include "SoundDecoder.h"

// Stereo frames from one writer thread to one reader thread.
class TAudioRing
{
public:
    // capacityFrames is rounded up to a power of two.
    explicit TAudioRing(int capacityFrames);

    int64_t FreeFrames() const;
    int64_t ReadyFrames() const;
    // Each copies as many frames as fit or are there, and returns how many.
    int Write(const float *frames, int count);
    int Read(float *out, int count);

private:
    std::vector<float> FData;
    uint64_t FMask = 0;
    std::atomic<uint64_t> FWritten = 0;
    std::atomic<uint64_t> FRead = 0;
};

class TMusicStream : public TSoundSource
{
public:
    // About 1.5 s at 44.1 kHz: room for the feeder to be late, at half a megabyte.
    static constexpr int RingFrames = 1 << 16;

    // Opens the file and decodes its first moments at once, so that a file which does not
    // decode fails here, on the caller's thread. Raises ESoundError.
    // startMs: where in the file playing starts (taken within its length).
    TMusicStream(const QString &path, int outputRate, int64_t startMs = 0);
    ~TMusicStream() override;

    int Read(float *out, int frames) override;
    bool Ended() const override;
    int64_t FramesReady() const override;

    // Decodes until the ring is full; only the feeder calls it once the stream is shared.
    void Fill();

    // Where in the file the listener is, in milliseconds (as far as the output has read).
    int64_t PositionMs() const;

private:
    // Source frames at FSourceRate, starting over at the end of the file; fewer where the
    // file goes on at another rate, and 0 once there is nothing to give.
    int ReadLooping(float *out, int frames);
    void FillUpTo(int64_t frames);
    // Converts from rate from now on; what the converter before still holds is given first.
    void UseSourceRate(int rate);

    TSoundFile FFile;
    int FSourceRate = 0;
    std::unique_ptr<TResampler> FResampler; // none when the rates match
    int FSourceBlockFrames = 0;
    TAudioRing FRing;
    std::vector<float> FBlock;
    // Converted frames that did not fit into the ring yet, from FPendingAt on.
    std::vector<float> FPending;
    size_t FPendingAt = 0;
    // Whether the file has given frames since it last started over.
    bool FReadSinceWrap = false;
    std::atomic<bool> FEnded = false;
    int FOutputRate = 0;
    int64_t FStartMs = 0;
    // Output frames read by the mixer.
    std::atomic<int64_t> FPlayed = 0;
};

// The thread that keeps every playing stream decoded ahead.
class TStreamFeeder
{
public:
    TStreamFeeder();
    ~TStreamFeeder();
    TStreamFeeder(const TStreamFeeder &) = delete;
    TStreamFeeder &operator=(const TStreamFeeder &) = delete;

    void Add(std::shared_ptr<TMusicStream> stream);
    // The feeder may still be filling the stream when this returns; it keeps it alive.
    void Remove(const TMusicStream *stream);

private:
    void Run();

    std::mutex FMutex;
    std::condition_variable FWake;
    std::vector<std::shared_ptr<TMusicStream>> FStreams;
    bool FStopping = false;
    std::thread FThread;
};

#include "AnalyzerFifo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

// Real threads: the audio thread pushing while the message thread reads and a host thread asks
// for resets. scripts/run-sanitizers.sh also runs these under ThreadSanitizer.

namespace
{
constexpr int frameSize = AnalyzerFifo::frameSize;
using Clock = std::chrono::steady_clock;
constexpr auto hangGuard = std::chrono::seconds (60);

// The audio thread's side: stereo chunks of varying length whose mono mix is the running
// sample number 1, 2, 3, ... (the halves differ, so the mix is what arrives).
// mayPush (next, n) may hold the writer back before each chunk.
void writeSequence (AnalyzerFifo& fifo, int total, const std::function<bool (int, int)>& mayPush)
{
    juce::AudioBuffer<float> storage (2, 512);
    juce::Random random (7);

    for (int next = 1; next <= total;)
    {
        const int n = juce::jmin (1 + random.nextInt (512), total - next + 1);
        while (! mayPush (next, n))
            std::this_thread::yield();

        juce::AudioBuffer<float> chunk (storage.getArrayOfWritePointers(), 2, n);
        for (int i = 0; i < n; ++i)
        {
            chunk.setSample (0, i, (float) (next + i) + 0.25f);
            chunk.setSample (1, i, (float) (next + i) - 0.25f);
        }
        fifo.pushBlock (chunk);
        next += n;
    }
}
} // namespace

TEST (AnalyzerFifoConcurrency, EveryFrameIsAContiguousRunOfThePushedSequence)
{
    // Below 2^22, so every value and its quarter offsets are exact floats.
    constexpr int total = 2'000'000;
    auto fifo = std::make_unique<AnalyzerFifo>();
    std::atomic<int> newestRead { 0 };
    std::atomic<bool> stop { false };

    // The writer never lets more wait than the ring holds, so nothing is dropped and the
    // reader can expect every number exactly once.
    std::thread writer ([&] {
        writeSequence (*fifo, total, [&] (int next, int n) {
            return stop.load() || (next - 1 + n) - newestRead.load() <= AnalyzerFifo::capacity - 1;
        });
    });

    std::vector<float> frame (frameSize);
    int newest = 0, frames = 0, badFrames = 0;
    const auto deadline = Clock::now() + hangGuard;

    while (newest < total && Clock::now() < deadline)
    {
        fifo->readLatest (frame.data(), frameSize);
        const int latest = (int) frame.back();

        bool contiguous = latest >= newest;
        for (int i = 0; i < frameSize && contiguous; ++i)
            contiguous = frame[(size_t) i] == (float) juce::jmax (0, latest - (frameSize - 1 - i));

        badFrames += contiguous ? 0 : 1;
        newest = juce::jmax (newest, latest);
        newestRead.store (newest);
        ++frames;
    }

    stop.store (true);
    writer.join();

    EXPECT_EQ (newest, total);
    EXPECT_EQ (badFrames, 0);
    EXPECT_GT (frames, 20) << "the reader must have overlapped the writer";
}

TEST (AnalyzerFifoConcurrency, ResetsFromAnotherThreadNeverMixUpTheOrder)
{
    // A host thread asks for resets while both sides run, and the reader now and then stalls
    // long enough for the ring to fill, so samples are also lost; every frame must still be
    // zeros and then rising sample numbers.
    constexpr int total = 2'000'000;
    auto fifo = std::make_unique<AnalyzerFifo>();
    std::atomic<bool> writing { true };

    std::thread writer ([&] {
        writeSequence (*fifo, total, [] (int, int) {
            std::this_thread::sleep_for (std::chrono::microseconds (50));
            return true;
        });
        writing.store (false);
    });
    std::atomic<int> frames { 0 };
    std::thread host ([&] {
        for (int lastRequest = 0; writing.load();)
        {
            if (frames.load() >= lastRequest + 50)
            {
                fifo->requestReset();
                lastRequest = frames.load();
            }
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    });

    std::vector<float> frame (frameSize);
    int framesWithSamples = 0, badFrames = 0;
    const auto deadline = Clock::now() + hangGuard;

    while (writing.load() && Clock::now() < deadline)
    {
        fifo->readLatest (frame.data(), frameSize);
        const auto firstSample = std::find_if (frame.begin(), frame.end(), [] (float v) { return v != 0.0f; });
        const bool rising = std::adjacent_find (firstSample, frame.end(), std::greater_equal<float>()) == frame.end();
        const bool inSequence = std::all_of (firstSample, frame.end(), [] (float v) { return v >= 1 && v <= total; });
        badFrames += rising && inSequence ? 0 : 1;
        framesWithSamples += firstSample != frame.end() ? 1 : 0;

        if (++frames % 20 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    writer.join();
    host.join();
    EXPECT_EQ (badFrames, 0);
    EXPECT_GT (framesWithSamples, 20);
}

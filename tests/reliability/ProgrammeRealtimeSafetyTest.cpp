#include "DemoSignal.h"
#include "helpers/AllocationCounter.h"
#include "helpers/LockCounter.h"
#include "helpers/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

// Nothing on the audio thread may touch the heap. The demo programme runs through processBlock
// at several block sizes (including blocks larger than prepared, which are cut into chunks),
// across every event that rebuilds or re-seeds engine state: detector mode changes with their
// resync, an oversampling switch with its filter rebuild, a reset, host bypass, and auto gain
// restarts. Parameter changes happen between blocks, as a host's message thread would make them;
// only the processBlock calls are counted.

using namespace testing_helpers;
using P = TessaryAudioProcessor;

namespace
{
struct Step
{
    const char* what;
    std::function<void (P&)> before; // runs outside the counted region
    bool bypassed = false;
};

std::size_t countAllocations (P& p, juce::AudioBuffer<float>& audio, int blockSize, bool bypassed)
{
    juce::MidiBuffer midi;
    std::size_t total = 0;
    for (int start = 0; start + blockSize <= audio.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, blockSize);
        AllocationCounter counter;
        if (bypassed)
            p.processBlockBypassed (block, midi);
        else
            p.processBlock (block, midi);
        total += counter.allocations() + counter.deallocations();
    }
    return total;
}
} // namespace

TEST (RealtimeSafety, CounterSeesAllocationsOnItsOwnThreadOnly)
{
    std::atomic<bool> go { false };
    std::thread other ([&] {
        while (! go.load())
            std::this_thread::yield();
        ::operator delete (::operator new (64));
    });

    AllocationCounter counter;
    // Direct calls of the allocation functions: the compiler may not elide them.
    void* first = ::operator new (16);
    void* second = ::operator new[] (32);
    ::operator delete (first);
    go.store (true);
    other.join();
    EXPECT_EQ (counter.allocations(), 2u);
    EXPECT_EQ (counter.deallocations(), 1u);
    ::operator delete[] (second);
}

TEST (RealtimeSafety, LockCounterSeesLocksOnItsOwnThreadOnly)
{
    if (! LockCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer in this build owns the mutex functions";

    std::mutex standardMutex;
    juce::CriticalSection frameworkLock;
    LockCounter counter;
    std::thread other ([&] { const std::lock_guard<std::mutex> lock (standardMutex); });
    other.join();
    EXPECT_EQ (counter.locks(), 0u);

    {
        const std::lock_guard<std::mutex> lock (standardMutex);
    }
    {
        const juce::ScopedLock lock (frameworkLock);
    }
    {
        const juce::ScopedTryLock lock (frameworkLock);
    }
    EXPECT_EQ (counter.locks(), 3u);
}

TEST (RealtimeSafety, ProcessBlockNeverAllocates)
{
    const std::vector<Step> steps = {
        { "defaults", [] (P&) {} },
        { "Aggressive, full adapt",
          [] (P& p) {
              setParameter (p, "MODE", 3.0f);
              setParameter (p, "ADAPT", 100.0f);
          } },
        { "Mix Bus with resync", [] (P& p) { setParameter (p, "DETECTOR_MODE", 1.0f); } },
        { "Peak, unlinked, feedback",
          [] (P& p) {
              setParameter (p, "DETECTOR_TYPE", 0.0f);
              setParameter (p, "STEREO_LINK", 0.0f);
              setParameter (p, "FF_FB_BLEND", -100.0f);
          } },
        { "Loudness, crossovers moving",
          [] (P& p) {
              setParameter (p, "DETECTOR_TYPE", 2.0f);
              setParameter (p, "LOW_MID_HZ", 600.0f);
              setParameter (p, "MID_HIGH_HZ", 1500.0f);
          } },
        { "4x oversampling", [] (P& p) { setParameter (p, "OVERSAMPLING", 1.0f); } },
        { "auto gain off and on", [] (P& p) { setParameter (p, "AUTO_GAIN", 0.0f); } },
        { "auto gain on",
          [] (P& p) {
              setParameter (p, "AUTO_GAIN", 1.0f);
              setParameter (p, "WARMTH", 80.0f);
          } },
        { "reset", [] (P& p) { p.reset(); } },
        { "process off", [] (P& p) { setParameter (p, "PROCESS", 0.0f); } },
        { "process on, Instrument, 2x",
          [] (P& p) {
              setParameter (p, "PROCESS", 1.0f);
              setParameter (p, "DETECTOR_MODE", 0.0f);
              setParameter (p, "OVERSAMPLING", 0.0f);
          } },
        { "host bypass", [] (P&) {}, true },
    };

    for (int channels : { 2, 1 })
        for (int blockSize : { 1, 64, 333, 512, 2048 })
        {
            P p;
            prepare (p, 48000.0, 512, channels);
            auto programme = DemoSignal::generate (48000.0, 0.3, channels);
            for (const auto& step : steps)
            {
                step.before (p);
                auto audio = programme;
                EXPECT_EQ (countAllocations (p, audio, blockSize, step.bypassed), 0u)
                    << step.what << ", block " << blockSize << ", " << channels << " channel(s)";
            }
        }
}

#include "DemoSignal.h"
#include "helpers/AllocationCounter.h"
#include "helpers/LockCounter.h"
#include "helpers/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <thread>

// No heap allocation, release or mutex lock on the audio thread, across the host setups a
// plug-in meets: every rate from 8 kHz to 384 kHz, host blocks from 1 to 8192 samples (also
// larger than prepared, and a random sequence), mono and stereo, both oversampling factors.
// Each setup steps through every MODE with both detector modes, with automation every block,
// host bypass now and then, an OVERSAMPLING switch in the middle of the run and a state
// restore made by another thread between two blocks. Only processBlock and
// processBlockBypassed are counted: the parameter changes are the host wrapper's work.

using namespace testing_helpers;
using P = TessaryAudioProcessor;

namespace
{
struct HostSetup
{
    double rate;
    int preparedBlock;
    std::vector<int> hostBlocks; // cycled; empty means a random size from 1 to 8192 every block
    int channels;
    int oversampling; // 0 = 2x, 1 = 4x at the start; switched once in the middle
};

const HostSetup setups[] = {
    { 8000.0, 512, { 512 }, 2, 0 },
    { 11025.0, 8192, { 8192, 3 }, 1, 1 },
    { 22050.0, 333, { 333, 17, 1000 }, 2, 1 },
    { 44100.0, 1, { 1 }, 1, 1 },
    { 44100.0, 64, { 64, 8192 }, 2, 0 },
    { 48000.0, 256, {}, 2, 0 },
    { 88200.0, 4096, { 4096, 4095 }, 1, 0 },
    { 96000.0, 8192, { 8192 }, 2, 1 },
    { 176400.0, 128, {}, 1, 1 },
    { 192000.0, 64, { 64, 4096 }, 2, 0 },
    { 352800.0, 1024, { 1024, 2 }, 2, 1 },
    { 384000.0, 2048, { 2048, 8192, 1 }, 2, 1 },
};

// The parameters a host automates; the choices and switches move between states that
// rebuild or re-seed engine state.
constexpr const char* automated[] = { "INPUT",          "OUTPUT",      "ADAPT",  "STEREO_LINK", "FF_FB_BLEND",
                                      "LOW_MID_HZ",     "MID_HIGH_HZ", "WARMTH", "COLOR",       "DETECTOR_TYPE",
                                      "GAIN_COMP_MODE", "AUTO_GAIN",   "PROCESS" };

void automate (P& processor, juce::Random& random)
{
    for (int i = 0; i < 3; ++i)
    {
        auto* parameter =
            processor.valueTreeState.getParameter (automated[random.nextInt ((int) std::size (automated))]);
        // Switches mostly stay on, so that the processed path keeps running.
        const bool isSwitch = parameter->getNumSteps() == 2;
        parameter->setValueNotifyingHost (isSwitch ? (random.nextInt (8) == 0 ? 0.0f : 1.0f) : random.nextFloat());
    }
}

// A restore made by another thread between two blocks, as hosts do from their message thread.
void restoreFromAnotherThread (P& processor, const juce::MemoryBlock& blob)
{
    std::thread host ([&] { processor.setStateInformation (blob.getData(), (int) blob.getSize()); });
    host.join();
}

struct Counts
{
    std::size_t allocations = 0, releases = 0, locks = 0;
    int blocks = 0, restores = 0, finalOversampling = 0; // the active factor at the end
};

Counts runSetup (const HostSetup& setup)
{
    P processor;
    setParameter (processor, "OVERSAMPLING", (float) setup.oversampling);
    prepare (processor, setup.rate, setup.preparedBlock, setup.channels);

    // Every MODE with both detector modes, each for a short stretch of audio.
    const int stretch = juce::jmax ((int) (setup.rate * 0.06), 2 * 8192);
    const auto source = DemoSignal::generate (setup.rate, (stretch + 8192) / setup.rate, setup.channels);
    juce::AudioBuffer<float> block (setup.channels, 8192);
    juce::MidiBuffer midi;
    juce::Random random (static_cast<juce::int64> (setup.rate) + setup.preparedBlock);
    Counts counts;
    size_t nextBlock = 0;

    for (int combination = 0; combination < 8; ++combination)
    {
        setParameter (processor, "MODE", (float) (combination / 2));
        setParameter (processor, "DETECTOR_MODE", (float) (combination % 2));

        if (combination == 3)
        {
            setParameter (processor, "OVERSAMPLING", (float) (1 - setup.oversampling));
        }

        for (int done = 0; done < stretch;)
        {
            const int size = setup.hostBlocks.empty() ? 1 + random.nextInt (8192)
                                                      : setup.hostBlocks[nextBlock++ % setup.hostBlocks.size()];
            for (int c = 0; c < setup.channels; ++c)
                block.copyFrom (c, 0, source, c, done % 8192, size);
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), setup.channels, size);

            automate (processor, random);
            if (combination == 5 && done == 0)
            {
                juce::MemoryBlock state;
                processor.getStateInformation (state);
                restoreFromAnotherThread (processor, state);
                ++counts.restores;
            }

            {
                AllocationCounter allocations;
                LockCounter locks;
                if (counts.blocks % 7 == 6)
                    processor.processBlockBypassed (view, midi);
                else
                    processor.processBlock (view, midi);
                counts.allocations += allocations.allocations();
                counts.releases += allocations.deallocations();
                counts.locks += locks.locks();
            }

            ++counts.blocks;
            done += size;
        }
    }
    counts.finalOversampling = processor.getEngine().getOversampling().activeFactor();
    return counts;
}
} // namespace

TEST (RealtimeSafety, NoAllocationOrLockOnTheAudioThreadInAnyHostSetup)
{
    for (const auto& setup : setups)
    {
        const auto counts = runSetup (setup);
        const auto where = juce::String (setup.rate) + " Hz, prepared " + juce::String (setup.preparedBlock) + ", "
                           + (setup.hostBlocks.empty() ? juce::String ("random blocks")
                                                       : "blocks " + juce::String (setup.hostBlocks.front()) + "...")
                           + ", " + juce::String (setup.channels) + " ch, starting at "
                           + (setup.oversampling == 1 ? "4x" : "2x");

        EXPECT_EQ (counts.allocations, 0u) << where;
        EXPECT_EQ (counts.releases, 0u) << where;
        EXPECT_EQ (counts.locks, 0u) << where;
        EXPECT_EQ (counts.restores, 1) << where;
        EXPECT_EQ (counts.finalOversampling, setup.oversampling == 1 ? 2 : 4) << where << ": the switch must have run";
        EXPECT_GT (counts.blocks, 8) << where;
    }
}

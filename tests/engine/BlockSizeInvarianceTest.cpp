#include "DemoSignal.h"
#include "helpers/ProcessorHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

// With static parameters, nothing in the engine may depend on where the host cuts its
// blocks (the Mix Bus decisions are per chunk by design, so they stay off).
TEST (BlockSizeInvariance, VaryingHostBlocksGiveTheSameOutputAsAFixedBlock)
{
    const auto input = DemoSignal::generate (48000.0, 2.0);

    auto render = [&] (const std::vector<int>& blocks) {
        TessaryAudioProcessor processor;
        setParameter (processor, "AUTO_GAIN", 0.0f);
        setParameter (processor, "MODE", 2.0f);
        setParameter (processor, "WARMTH", 40.0f);
        prepare (processor, 48000.0, 4096);
        auto audio = input;
        processInBlocks (processor, audio, blocks);
        return audio;
    };

    const auto reference = render ({ 512 });
    juce::Random random (42);
    std::vector<int> randomSizes;
    for (int i = 0; i < 400; ++i)
        randomSizes.push_back (1 + random.nextInt (4096));

    for (const auto& blocks : std::vector<std::vector<int>> { { 1 }, { 7 }, { 64 }, { 4096 }, randomSizes })
    {
        const auto output = render (blocks);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (c, i), reference.getSample (c, i))
                    << "block " << blocks.front() << " channel " << c << " sample " << i;
    }
}

// The same while settings glide: parameters moved after prepareToPlay, as a host's automation
// does, glide per sample whatever the chunks (WARMTH and the crossovers included, whose glides
// once stepped per chunk). The crossovers move by less than their coefficients' threshold per
// sample, so where they come to rest decides when the filters change. The crossovers move by less than their coefficients' threshold per
// sample, so only where they come to rest decides when the filters change.
TEST (BlockSizeInvariance, GlidesAfterPrepareGiveTheSameOutputForEveryBlockSize)
{
    const auto input = DemoSignal::generate (48000.0, 1.5);

    auto render = [&] (int blockSize) {
        TessaryAudioProcessor processor;
        setParameter (processor, "AUTO_GAIN", 0.0f);
        prepare (processor, 48000.0, blockSize);
        for (const auto& [id, value] : { std::pair { "WARMTH", 70.0f },
                                         { "LOW_MID_HZ", 181.0f },
                                         { "MID_HIGH_HZ", 3002.0f },
                                         { "MODE", 3.0f },
                                         { "COLOR", 90.0f },
                                         { "INPUT", 4.0f },
                                         { "ADAPT", 20.0f },
                                         { "STEREO_LINK", 30.0f },
                                         { "FF_FB_BLEND", -40.0f },
                                         { "OUTPUT", -2.0f } })
            setParameter (processor, id, value);
        auto audio = input;
        processInBlocks (processor, audio, { blockSize });
        return audio;
    };

    const auto reference = render (512);
    for (int blockSize : { 1, 37, 4096 })
    {
        const auto output = render (blockSize);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (c, i), reference.getSample (c, i))
                    << "block " << blockSize << " channel " << c << " sample " << i;
    }
}

// Auto gain updates its correction on a fixed grid of host samples, so a bounce at any buffer
// size matches playback: once it updated per host block, and a 64-sample block moved the
// level by up to 2 dB against a 512-sample one over the first seconds of the demo.
TEST (BlockSizeInvariance, AutoGainGivesTheSameOutputForEveryBlockSizeInEveryCompensationMode)
{
    const auto input = DemoSignal::generate (48000.0, 3.0);

    auto render = [&] (float gainCompMode, int blockSize) {
        TessaryAudioProcessor processor;
        setParameter (processor, "AUTO_GAIN", 1.0f);
        setParameter (processor, "GAIN_COMP_MODE", gainCompMode);
        setParameter (processor, "MODE", 3.0f);
        prepare (processor, 48000.0, blockSize);
        auto audio = input;
        processInBlocks (processor, audio, { blockSize });
        return audio;
    };

    for (float gainCompMode : { 0.0f, 1.0f, 2.0f })
    {
        const auto reference = render (gainCompMode, 512);
        for (int blockSize : { 1, 64, 100, 1000, 4096 })
        {
            const auto output = render (gainCompMode, blockSize);
            float largestDifference = 0.0f;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < output.getNumSamples(); ++i)
                    largestDifference =
                        juce::jmax (largestDifference, std::abs (output.getSample (c, i) - reference.getSample (c, i)));
            EXPECT_EQ (largestDifference, 0.0f) << "GAIN_COMP_MODE " << gainCompMode << ", block " << blockSize;
        }
    }
}

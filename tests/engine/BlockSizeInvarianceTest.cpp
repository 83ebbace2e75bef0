#include "DemoSignal.h"
#include "helpers/ProcessorHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
// The programme with silences in it: a little before it, and a pause in the middle, where the
// Mix Bus resync starts.
juce::AudioBuffer<float> withSilences (const juce::AudioBuffer<float>& programme, int lead, int pause)
{
    const int half = programme.getNumSamples() / 2;
    juce::AudioBuffer<float> audio (programme.getNumChannels(), lead + programme.getNumSamples() + pause);
    audio.clear();
    for (int c = 0; c < programme.getNumChannels(); ++c)
    {
        audio.copyFrom (c, lead, programme, c, 0, half);
        audio.copyFrom (c, lead + half + pause, programme, c, half, programme.getNumSamples() - half);
    }
    return audio;
}
} // namespace

// With static parameters, nothing in the engine may depend on where the host cuts its blocks, in
// either detector mode. Mix Bus re-seeds its detectors where programme starts and after a
// pause, from a fixed span of programme: it once measured the first chunk, whatever its length,
// and 64-sample blocks moved its output by -25 dB against 512-sample ones for seconds.
TEST (BlockSizeInvariance, VaryingHostBlocksGiveTheSameOutputAsAFixedBlock)
{
    const auto input = withSilences (DemoSignal::generate (48000.0, 2.0), 1500, 5000);

    juce::Random random (42);
    std::vector<int> randomSizes;
    for (int i = 0; i < 400; ++i)
        randomSizes.push_back (1 + random.nextInt (4096));

    for (const auto& setting : { std::pair { 0.0f, 0.0f }, { 1.0f, 1.0f } })
    {
        const float detectorMode = setting.first, oversampling = setting.second;
        auto render = [&] (const std::vector<int>& blocks) {
            TessaryAudioProcessor processor;
            setParameter (processor, "AUTO_GAIN", 0.0f);
            setParameter (processor, "MODE", 2.0f);
            setParameter (processor, "WARMTH", 40.0f);
            setParameter (processor, "DETECTOR_MODE", detectorMode);
            setParameter (processor, "OVERSAMPLING", oversampling);
            prepare (processor, 48000.0, 4096);
            auto audio = input;
            processInBlocks (processor, audio, blocks);
            return audio;
        };

        const auto reference = render ({ 512 });
        for (const auto& blocks : std::vector<std::vector<int>> { { 1 }, { 7 }, { 64 }, { 78 }, { 4096 }, randomSizes })
        {
            const auto output = render (blocks);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < output.getNumSamples(); ++i)
                    ASSERT_EQ (output.getSample (c, i), reference.getSample (c, i))
                        << (detectorMode > 0.0f ? "Mix Bus" : "Instrument") << ", block " << blocks.front()
                        << " channel " << c << " sample " << i;
        }
    }
}

// A DAW exporting a track plays the plug-in silence first: Debian 12's Ardour about 2 s of
// pre-roll, in 1024-sample blocks the last of which ends 78 samples (the latency) before the
// programme's first output sample. In Mix Bus the resync starts with the programme whatever came
// before it, so the export sounds as the renderer's file, which starts with the programme; only
// the first 10 ms, while the detectors measure, keep a trace of their history, in float
// rounding. (It once differed by -24 dB over the first seconds.)
TEST (BlockSizeInvariance, MixBusProgrammeAfterAHostsPreRollSoundsAsFromTheStart)
{
    const auto programme = DemoSignal::generate (48000.0, 1.5);
    const int length = programme.getNumSamples();

    auto render = [&] (int silence, const std::vector<int>& blocks) {
        TessaryAudioProcessor processor;
        for (const auto& [id, value] :
             { std::pair { "AUTO_GAIN", 0.0f }, { "MODE", 2.0f }, { "DETECTOR_MODE", 1.0f }, { "OVERSAMPLING", 1.0f } })
            setParameter (processor, id, value);
        prepare (processor, 48000.0, 1024);
        auto audio = withSilences (programme, silence, 0);
        processInBlocks (processor, audio, blocks);
        juce::AudioBuffer<float> afterSilence (2, length);
        for (int c = 0; c < 2; ++c)
            afterSilence.copyFrom (c, 0, audio, c, silence, length);
        return afterSilence;
    };
    const auto fromTheStart = render (0, { 512 });

    // Ardour's export: 96 blocks of silence, then the one that ends where the programme starts.
    std::vector<int> ardourBlocks (96, 1024);
    ardourBlocks.insert (ardourBlocks.end(), { 946, 78 });
    ardourBlocks.resize (ardourBlocks.size() + (size_t) (length / 1024 + 1), 1024);

    struct Case
    {
        int silence;
        std::vector<int> blocks;
    };
    for (const auto& [silence, blocks] :
         { Case { 99250, ardourBlocks }, Case { 2900, { 64 } }, Case { 1000, { 333 } } })
    {
        const auto output = render (silence, blocks);
        float largest = 0.0f, largestAfter100ms = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
            {
                const float difference = std::abs (output.getSample (c, i) - fromTheStart.getSample (c, i));
                largest = juce::jmax (largest, difference);
                if (i >= 4800)
                    largestAfter100ms = juce::jmax (largestAfter100ms, difference);
            }
        EXPECT_LT (largest, 3.2e-4f) << silence << " samples of silence first"; // -70 dBFS
        EXPECT_LT (largestAfter100ms, 1.0e-5f) << silence << " samples of silence first";
    }
}

// An oversampling change while audio runs fades the processed side out, switches, holds and
// fades it back in; each step takes effect at the same host samples whatever the block size (a
// step once ended at the first chunk after it was due).
TEST (BlockSizeInvariance, AnOversamplingChangeMidRunHappensAtTheSameSamplesForEveryBlockSize)
{
    const auto input = DemoSignal::generate (48000.0, 1.5);
    const int toFourTimes = 20000, backToTwice = 50000;

    auto render = [&] (const std::vector<int>& blocks) {
        TessaryAudioProcessor processor;
        setParameter (processor, "MODE", 2.0f);
        prepare (processor, 48000.0, 4096);
        auto audio = input;
        int start = 0;
        for (const auto& [end, oversampling] :
             { std::pair { toFourTimes, 1.0f }, { backToTwice, 0.0f }, { input.getNumSamples(), 0.0f } })
        {
            juce::AudioBuffer<float> part (audio.getArrayOfWritePointers(), 2, start, end - start);
            processInBlocks (processor, part, blocks);
            setParameter (processor, "OVERSAMPLING", oversampling);
            start = end;
        }
        return audio;
    };

    const auto reference = render ({ 512 });
    for (const auto& blocks : std::vector<std::vector<int>> { { 1 }, { 37 }, { 4096 }, { 100, 1, 700, 33 } })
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

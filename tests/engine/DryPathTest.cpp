#include "helpers/ProcessorHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
juce::AudioBuffer<float> programme (int samples)
{
    return makeSignal (2, samples, [] (int c, int i) {
        return 0.3f * std::sin (0.031f * (float) i + (float) c) + 0.2f * std::sin (0.0047f * (float) i);
    });
}
} // namespace

// PROCESS off is the A/B reference: the input with INPUT applied, delayed by exactly the
// latency the host compensates, and nothing else.
TEST (DryPath, ProcessOffIsTheInputGainDelayedByTheReportedLatency)
{
    TessaryAudioProcessor processor;
    setParameter (processor, "PROCESS", 0.0f);
    setParameter (processor, "INPUT", 6.0f);
    setParameter (processor, "OUTPUT", -12.0f); // acts on the processed side only
    prepare (processor, 48000.0, 300);

    const auto input = programme (9000);
    auto output = input;
    processInBlocks (processor, output, { 300, 17, 512 });

    const int latency = processor.getLatencySamples();
    const float gain = std::pow (10.0f, 6.0f / 20.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            const float expected = i >= latency ? input.getSample (c, i - latency) * gain : 0.0f;
            ASSERT_NEAR (output.getSample (c, i), expected, 1.0e-6f) << "channel " << c << " sample " << i;
        }
}

TEST (DryPath, HostBypassOutputsTheRawInputDelayedAndKeepsTheEngineRunning)
{
    TessaryAudioProcessor processor;
    setParameter (processor, "INPUT", -9.0f);
    prepare (processor, 44100.0, 256);

    const auto input = programme (6000);
    auto output = input;
    const auto chunksBefore = processor.processedChunkCount.load();
    processInBlocks (processor, output, { 256 }, true);

    const int latency = processor.getLatencySamples();
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), i >= latency ? input.getSample (c, i - latency) : 0.0f) << i;
    EXPECT_GT (processor.processedChunkCount.load(), chunksBefore);
}

TEST (DryPath, SwitchingProcessCrossfadesOver20msWithoutAStep)
{
    TessaryAudioProcessor processor;
    setParameter (processor, "AUTO_GAIN", 0.0f);
    prepare (processor, 48000.0, 64);

    const double frequency = 220.0;
    auto input = makeSignal (2, 48000, [&] (int, int i) {
        return 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / 48000.0);
    });
    auto output = input;

    // Half a second on, then PROCESS off for the rest.
    juce::AudioBuffer<float> first (output.getArrayOfWritePointers(), 2, 0, 24000);
    processInBlocks (processor, first, { 64 });
    setParameter (processor, "PROCESS", 0.0f);
    juce::AudioBuffer<float> second (output.getArrayOfWritePointers(), 2, 24000, 24000);
    processInBlocks (processor, second, { 64 });

    const float sineStep = largestStep (input, 0);
    EXPECT_LT (largestStep (output, 0, 20000), sineStep * 1.05f + 0.002f);

    // 20 ms after the switch (rounded up to the 64-sample block) only the dry signal is left.
    const int latency = processor.getLatencySamples();
    const int dryFrom = 24000 + 960 + 64;
    for (int i = dryFrom; i < 48000; ++i)
        ASSERT_FLOAT_EQ (output.getSample (0, i), input.getSample (0, i - latency)) << i;
    // ...and not before: the fade takes its time.
    EXPECT_GT (std::abs (output.getSample (0, 24000 + 480) - input.getSample (0, 24000 + 480 - latency)), 1.0e-4f);
}

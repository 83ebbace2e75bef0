#include "DemoSignal.h"
#include "helpers/ProcessorHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
bool allFinite (const juce::AudioBuffer<float>& b, int start, int end)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = start; i < end; ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}

bool hasSubnormal (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (std::fpclassify (b.getSample (c, i)) == FP_SUBNORMAL)
                return true;
    return false;
}
} // namespace

// One bad sample from a host or an upstream plug-in must not leave the engine outputting
// NaN for the rest of the session.
TEST (HostileInput, NonFiniteBurstsDoNotPoisonTheEngine)
{
    for (float poison : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() })
        for (int mode : { 0, 3 })
        {
            TessaryAudioProcessor processor;
            setParameter (processor, "MODE", (float) mode);
            prepare (processor, 48000.0, 256);

            auto audio = DemoSignal::generate (48000.0, 1.5);
            const int burstStart = 24000, burstEnd = 24100;
            for (int c = 0; c < 2; ++c)
                for (int i = burstStart; i < burstEnd; ++i)
                    audio.setSample (c, i, poison);
            processInBlocks (processor, audio, { 256 });

            const int recovered = burstEnd + processor.getLatencySamples() + 4800; // latency + 100 ms
            EXPECT_TRUE (allFinite (audio, 0, burstStart)) << poison;
            EXPECT_TRUE (allFinite (audio, recovered, audio.getNumSamples())) << poison << " mode " << mode;
        }
}

TEST (HostileInput, ExtremeFiniteInputStaysFiniteAndBounded)
{
    const int n = 48000;
    const std::function<float (int, int)> signals[] = {
        [] (int, int i) { return 1000.0f * std::sin (0.01f * (float) i); }, // +60 dBFS
        [] (int, int) { return 1.0f; },                                     // DC
        [] (int, int i) { return (i / 50) % 2 == 0 ? 1.0f : -1.0f; },       // full-scale square
        [] (int, int i) { return i % 2 == 0 ? 1.0f : -1.0f; },              // Nyquist
        [] (int, int i) { return i % 3 == 0 ? 1.0e-40f : -1.0e-39f; },      // subnormals
        [] (int, int i) { return i % 100 == 0 ? 3.0e38f : 0.0f; },          // near float max
    };

    for (const auto& signal : signals)
    {
        TessaryAudioProcessor processor;
        setParameter (processor, "INPUT", 18.0f);
        setParameter (processor, "MODE", 3.0f);
        setParameter (processor, "AUTO_GAIN", 0.0f);
        prepare (processor, 48000.0, 512);

        auto audio = makeSignal (2, n, signal);
        processInBlocks (processor, audio, { 512 });
        EXPECT_TRUE (allFinite (audio, 0, n));
        EXPECT_FALSE (hasSubnormal (audio));

        // The processed path is held under the 0.985 ceiling at the oversampled rate; after the
        // downsampling filters (which ring on clipped squares and spikes) and the Aggressive
        // make-up of +4 dB the output still stays within a few times full scale.
        EXPECT_LE (audio.getMagnitude (0, n), 0.985f * std::pow (10.0f, 4.0f / 20.0f) * 2.6f);
    }
}

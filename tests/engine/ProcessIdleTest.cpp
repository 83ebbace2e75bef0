#include "helpers/EngineRig.h"

#include <gtest/gtest.h>

#include <random>

using namespace testing_helpers;

namespace
{
constexpr double rate = 48000.0;

// Runs whole chunks of a steady programme and keeps the output.
struct IdleRig
{
    explicit IdleRig (int chunkSize) : chunk (chunkSize) { rig.prepare (rate, chunk); }

    float inputSample (int c, int i) const
    {
        return inputLevel
               * (0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate + c)
                  + noise[(size_t) (i % 977)]);
    }

    void runChunks (int count)
    {
        juce::AudioBuffer<float> block (2, chunk);
        for (int k = 0; k < count; ++k)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < chunk; ++i)
                    block.setSample (c, i, inputSample (c, position + i));
            rig.process (block, orlenta::engine::Engine::HostState { false, transportPlaying });
            for (int i = 0; i < chunk; ++i)
                output.push_back (block.getSample (0, i));
            position += chunk;
        }
    }

    void runFor (double seconds) { runChunks ((int) std::ceil (seconds * rate / chunk)); }

    // The dry reference: the input delayed by the reported latency (INPUT at 0 dB).
    float dry (int i) const
    {
        const int source = i - rig->getLatencySamples();
        return source >= 0 ? inputSample (0, source) : 0.0f;
    }

    EngineRig rig;
    bool transportPlaying = false;
    const int chunk;
    int position = 0;
    float inputLevel = 1.0f;
    std::vector<float> output;
    std::array<float, 977> noise = [] {
        std::array<float, 977> values {};
        std::mt19937 random (11);
        std::uniform_real_distribution<float> uniform (-0.05f, 0.05f);
        for (auto& v : values)
            v = uniform (random);
        return values;
    }();
};
} // namespace

// With PROCESS off and the transport stopped, auto gain alone keeps the oversampled section
// running for 2 s; then it stops (the heartbeat stands still) and the auto-gain averages
// freeze. A playing transport keeps it running.
TEST (ProcessIdle, StoppedTransportStopsTheSectionAfterTwoSecondsWhenOnlyAutoGainNeedsIt)
{
    constexpr int chunk = 512;
    struct Case
    {
        const char* name;
        bool playing, autoGain;
        std::uint64_t expectedRuns; // chunks with the section running in the 3.2 s after PROCESS off
    };
    const std::uint64_t allChunks = 300;
    const auto untilTwoSeconds = (std::uint64_t) std::ceil (2.0 / (chunk / rate)) - 1; // 187: the 188th reaches 2 s
    const Case cases[] = {
        { "stopped", false, true, untilTwoSeconds },
        { "playing", true, true, allChunks },
        { "stopped, AUTO_GAIN off", false, false, 2 }, // the 20 ms fade: 2 chunks
    };

    for (const auto& c : cases)
    {
        IdleRig idle (chunk);
        idle.transportPlaying = c.playing;
        idle.rig.set ("AUTO_GAIN", c.autoGain ? 1.0f : 0.0f);
        idle.runFor (1.0); // PROCESS on never idles, whatever the transport does
        const auto before = idle.rig->getSectionRunCount();
        EXPECT_EQ (before, (std::uint64_t) (idle.output.size() / chunk)) << c.name;

        idle.rig.set ("PROCESS", 0.0f);
        std::vector<float> corrections;
        for (std::uint64_t k = 0; k < allChunks; ++k)
        {
            idle.runChunks (1);
            corrections.push_back (idle.rig->getAutoGain().correctionDb());
        }
        EXPECT_EQ (idle.rig->getSectionRunCount() - before, c.expectedRuns) << c.name;

        if (! c.playing && c.autoGain)
        {
            EXPECT_TRUE (idle.rig->getOutputStage().processIdleLong);
            EXPECT_EQ (corrections.back(), corrections[(size_t) untilTwoSeconds]) << "the measurement pauses";

            // Starting playback ends the idle at once.
            idle.transportPlaying = true;
            const auto stopped = idle.rig->getSectionRunCount();
            idle.runChunks (1);
            EXPECT_EQ (idle.rig->getSectionRunCount(), stopped + 1);
        }
    }
}

// Back from a long idle the alignment ring still holds the unprocessed audio written while the
// section stood still: the processed side stays silent (the output is exactly the dry
// reference) for the alignment delay, in whole chunks, and then fades in over 20 ms. After a
// short idle, or with the transport playing, PROCESS simply crossfades.
TEST (ProcessIdle, SwitchingOnAfterALongIdleHoldsTheProcessedSideThenFadesIn)
{
    constexpr int chunk = 16;
    struct Case
    {
        const char* name;
        bool playing;
        double idleSeconds;
        bool held;
    };
    const Case cases[] = {
        { "after 2.5 s stopped", false, 2.5, true },
        { "after 1.5 s stopped", false, 1.5, false },
        { "after 2.5 s playing", true, 2.5, false },
    };

    for (const auto& c : cases)
    {
        IdleRig idle (chunk);
        idle.transportPlaying = c.playing;
        const int alignment = idle.rig->getAlignmentDelaySamples();
        ASSERT_GT (alignment, 0) << "2x must be the faster path for this test";

        idle.runFor (0.5);
        idle.rig.set ("PROCESS", 0.0f);
        idle.runFor (c.idleSeconds);
        idle.rig.set ("PROCESS", 1.0f);
        const int switchedOn = idle.position;

        const int holdChunks = c.held ? (alignment + chunk - 1) / chunk : 0;
        for (int k = 0; k < holdChunks; ++k)
        {
            idle.runChunks (1);
            EXPECT_EQ (idle.rig->getParameters().processMixSmoothed.getCurrentValue(), 0.0f)
                << c.name << ": the fade waits";
        }
        idle.runFor (0.1);

        // Exactly dry while held, then the fade's first step already shows.
        const int fadeStart = switchedOn + holdChunks * chunk;
        for (int i = switchedOn; i < fadeStart; ++i)
            ASSERT_EQ (idle.output[(size_t) i], idle.dry (i)) << c.name << " sample " << i;
        EXPECT_NE (idle.output[(size_t) fadeStart], idle.dry (fadeStart)) << c.name;

        // The processed side comes in along the 20 ms ramp (960 steps), never ahead of it.
        for (int i = fadeStart; i < fadeStart + 960; ++i)
            ASSERT_LE (std::abs (idle.output[(size_t) i] - idle.dry (i)),
                       (float) (i - fadeStart + 1) / 960.0f + 1.0e-6f)
                << c.name << " sample " << i;
        EXPECT_EQ (idle.rig->getParameters().processMixSmoothed.getCurrentValue(), 1.0f);
    }
}

// The oversampled section stands still whenever nothing needs it (a long idle, or AUTO_GAIN off
// once PROCESS has faded out). Audio caught in its filters, rings and oversampler at that moment
// must not come back when PROCESS is switched on again, whatever the path and chunk size.
TEST (ProcessIdle, ResumingReleasesNoStaleAudio)
{
    struct Case
    {
        const char* name;
        bool playing, autoGain;
        double offSeconds;
    };
    const Case cases[] = {
        { "long idle, transport stopped", false, true, 2.5 },
        { "AUTO_GAIN off, transport playing", true, false, 0.5 },
    };

    for (const auto& c : cases)
        for (const float oversampling : { 0.0f, 1.0f })
            for (const int chunk : { 16, 512 })
            {
                IdleRig idle (chunk);
                idle.transportPlaying = c.playing;
                idle.rig.set ("AUTO_GAIN", c.autoGain ? 1.0f : 0.0f);
                idle.rig.set ("OVERSAMPLING", oversampling);
                idle.runFor (0.3);

                // The programme plays on while the section stops, then falls silent.
                idle.rig.set ("PROCESS", 0.0f);
                idle.runFor (c.offSeconds);
                const auto heartbeat = idle.rig->getSectionRunCount();
                idle.inputLevel = 0.0f;
                idle.runFor (0.2);
                ASSERT_EQ (idle.rig->getSectionRunCount(), heartbeat) << c.name << ": the section stood still";

                idle.rig.set ("PROCESS", 1.0f);
                const size_t switchedOn = idle.output.size();
                idle.runFor (0.3);
                EXPECT_GT (idle.rig->getSectionRunCount(), heartbeat);
                float largest = 0.0f;
                for (size_t i = switchedOn; i < idle.output.size(); ++i)
                    largest = juce::jmax (largest, std::abs (idle.output[i]));
                EXPECT_EQ (largest, 0.0f)
                    << c.name << ", " << (oversampling > 0.0f ? "4x" : "2x") << ", chunks of " << chunk;
            }
}

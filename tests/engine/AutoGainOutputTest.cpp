#include "helpers/EngineRig.h"
#include "helpers/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <random>

using namespace testing_helpers;

namespace
{
constexpr double rate = 48000.0;
constexpr int chunk = 512;
const double pi = juce::MathConstants<double>::pi;

// K-weighting written out once more: the cookbook +4 dB shelf at 1681.9745 Hz (Q 0.7071752)
// followed by the 38.13547 Hz high-pass (Q 0.5003270), in double precision.
struct KWeighting
{
    struct Biquad
    {
        double b0, b1, b2, a1, a2, z1 = 0.0, z2 = 0.0;
        double process (double x)
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    Biquad shelf, highPass;

    KWeighting()
    {
        const double a = std::pow (10.0, 4.0 / 40.0), w0 = 2.0 * pi * 1681.9745 / rate;
        const double alpha = std::sin (w0) / (2.0 * 0.7071752), cw = std::cos (w0), r = 2.0 * std::sqrt (a) * alpha;
        const double a0 = (a + 1) - (a - 1) * cw + r;
        shelf = { a * ((a + 1) + (a - 1) * cw + r) / a0, -2 * a * ((a - 1) + (a + 1) * cw) / a0,
                  a * ((a + 1) + (a - 1) * cw - r) / a0, 2 * ((a - 1) - (a + 1) * cw) / a0,
                  ((a + 1) - (a - 1) * cw - r) / a0 };
        const double k = std::tan (pi * 38.13547 / rate), q = 0.5003270, h0 = 1 + k / q + k * k;
        highPass = { 1 / h0, -2 / h0, 1 / h0, 2 * (k * k - 1) / h0, (1 - k / q + k * k) / h0 };
    }

    double process (double x) { return highPass.process (shelf.process (x)); }
};

// Two engines on the same steady programme, one of them with AUTO_GAIN: their processed
// paths are identical, so any difference in the output is the auto-gain factor.
struct Twin
{
    explicit Twin (float modeIndex, float compensation)
    {
        for (auto* rig : { &corrected, &plain })
        {
            rig->set ("MODE", modeIndex);
            rig->set ("GAIN_COMP_MODE", compensation);
            rig->set ("AUTO_GAIN", 0.0f);
            rig->prepare (rate, chunk);
        }
    }

    float inputSample (int c, int i)
    {
        const double t = i / rate;
        return (float) (0.12 * std::sin (2 * pi * 70.0 * t + c) + 0.07 * std::sin (2 * pi * 310.0 * t)
                        + 0.05 * std::sin (2 * pi * 1270.0 * t + 2 * c) + 0.03 * std::sin (2 * pi * 5300.0 * t))
               + noise[(size_t) ((i * 7 + c * 131) % 4099)];
    }

    enum class Factor
    {
        carriedOver, // the correction left by the previous chunk
        restarted,   // a restart at the first chunk's start: 0 dB there
        none         // PROCESS off and faded: the dry signal, untouched
    };

    void runChunks (int count, Factor factorKind = Factor::carriedOver)
    {
        for (int k = 0; k < count; ++k)
        {
            juce::AudioBuffer<float> a (2, chunk), b (2, chunk);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < chunk; ++i)
                    a.setSample (c, i, inputSample (c, position + i));
            b.makeCopyOf (a);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < chunk; ++i)
                    inputs[(size_t) c].push_back (a.getSample (c, i));

            corrected.process (a);
            plain.process (b);

            const bool restarted = factorKind == Factor::restarted && k == 0;
            const float expectedDb = factorKind == Factor::none || restarted ? 0.0f : appliedDb;
            const float factor = std::pow (10.0f, expectedDb / 20.0f);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < chunk; ++i)
                {
                    worstFactorError =
                        juce::jmax (worstFactorError, std::abs (a.getSample (c, i) - b.getSample (c, i) * factor));
                    processed[(size_t) c].push_back (b.getSample (c, i));
                }
            factorsDb.push_back (expectedDb);
            appliedDb = corrected->getAutoGainCorrectionDb();
            position += chunk;
        }
    }

    // Loudness of the input and of the plain engine's output over the last given samples.
    double loudnessChangeDb (int samples) const
    {
        double in = 0.0, out = 0.0;
        for (int c = 0; c < 2; ++c)
        {
            KWeighting inFilter, outFilter;
            const size_t end = inputs[(size_t) c].size(), start = end - (size_t) samples;
            for (size_t i = 0; i < end; ++i)
            {
                const double x = inFilter.process (inputs[(size_t) c][i]),
                             y = outFilter.process (processed[(size_t) c][i]);
                if (i >= start)
                    in += x * x, out += y * y;
            }
        }
        return 10.0 * std::log10 (out / in);
    }

    EngineRig corrected, plain;
    std::array<std::vector<float>, 2> inputs, processed;
    std::vector<float> factorsDb;
    float appliedDb = 0.0f, worstFactorError = 0.0f;
    int position = 0;
    std::array<float, 4099> noise = [] {
        std::array<float, 4099> values {};
        std::mt19937 random (5);
        std::normal_distribution<float> normal (0.0f, 0.02f);
        for (auto& v : values)
            v = normal (random);
        return values;
    }();
};

int chunksIn (double seconds) { return (int) std::ceil (seconds * rate / chunk); }
} // namespace

// Switched on, auto gain starts at exactly 0 dB, needs the 650 ms start before it does anything
// noticeable, and then brings the processed side to the input's loudness as measured with
// K-weighting; only the processed side is scaled, and PROCESS off leaves the dry signal alone.
// (Which directions GAIN_COMP_MODE lets through is checked on the correction update itself.)
TEST (AutoGain, ProcessedSideIsBroughtToTheInputLoudness)
{
    Twin twin (1.0f, 2.0f); // Punchy, "Both"
    twin.runChunks (chunksIn (1.0));
    twin.corrected.set ("AUTO_GAIN", 1.0f);
    twin.runChunks (1, Twin::Factor::restarted);
    twin.runChunks (chunksIn (10.0));

    const size_t switchedOn = (size_t) chunksIn (1.0);
    for (size_t k = switchedOn; k < switchedOn + (size_t) chunksIn (0.65); ++k)
        ASSERT_LT (std::abs (twin.factorsDb[k]), 0.1f) << "chunk " << k - switchedOn << " after switching on";
    EXPECT_LT (twin.worstFactorError, 2.0e-6f);

    const double change = twin.loudnessChangeDb ((int) (6.0 * rate));
    ASSERT_GT (std::abs (change), 1.0) << "the programme must give auto gain something to do";
    EXPECT_NEAR (twin.appliedDb, -change, 0.1);

    // PROCESS off: after the 20 ms fade both are the same dry signal.
    for (auto* rig : { &twin.corrected, &twin.plain })
        rig->set ("PROCESS", 0.0f);
    twin.runChunks (chunksIn (0.03));
    twin.worstFactorError = 0.0f;
    twin.runChunks (10, Twin::Factor::none);
    EXPECT_EQ (twin.worstFactorError, 0.0f);
}

// A restored state during playback restarts auto gain from 0 dB at the next chunk.
TEST (AutoGain, RestoredStateRestartsFromZero)
{
    Twin twin (1.0f, 2.0f); // Punchy, "Both"
    twin.corrected.set ("AUTO_GAIN", 1.0f);
    twin.runChunks (chunksIn (6.0), Twin::Factor::restarted);
    ASSERT_GT (std::abs (twin.appliedDb), 0.5f);

    twin.corrected.engine->onStateRestored();
    twin.runChunks (1, Twin::Factor::restarted);
    EXPECT_EQ (twin.factorsDb.back(), 0.0f);
    EXPECT_LT (std::abs (twin.corrected->getAutoGain().correctionDb()), 0.01f);
    EXPECT_LT (twin.worstFactorError, 2.0e-6f);
}

/*
 * Sends sines through both of auto gain's weighting chains and compares output with input power,
 * in dB, against one table for three sample rates. Each point starts from cleared filters, so
 * results don't depend on the order of the loops. Power is summed only once the start-up transient
 * has passed.
 */
#include "engine/AutoGain.h"

#include <gtest/gtest.h>

// Both loudness chains (+4 dB shelf, then the 38 Hz high-pass) measure the same at every
// rate: the design is redone for the rate, not carried over from 48 kHz.
TEST (AutoGain, KWeightingHasTheSameResponseAtEveryRate)
{
    struct Point
    {
        double frequency, gainDb;
    };
    const Point points[] = { { 38.1, -6.0 }, { 100.0, -1.18 }, { 1000.0, 0.44 }, { 10000.0, 4.0 } };

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        orlenta::engine::AutoGain autoGain;
        autoGain.prepare (rate);

        for (const bool outputChain : { false, true })
            for (const auto& point : points)
            {
                autoGain.resetFilters();
                const double w = 2.0 * juce::MathConstants<double>::pi * point.frequency / rate;
                const int settle = (int) (0.3 * rate);
                const int cycles = (int) std::ceil (0.5 * point.frequency);
                // Whole cycles keep a partial period from biasing the power sums. At 38.1 Hz and
                // 48 kHz, 20 cycles give 25197 samples.
                const int length = (int) std::round (cycles * rate / point.frequency); // whole cycles
                double in = 0.0, out = 0.0;
                for (int i = 0; i < settle + length; ++i)
                {
                    const float x = (float) (0.5 * std::sin (w * i));
                    const float y = autoGain.kWeighted (outputChain, 1, x);
                    if (i >= settle)
                    {
                        in += (double) x * x;
                        out += (double) y * y;
                    }
                }
                // A ratio of powers, so the 0.5 amplitude cancels.
                EXPECT_NEAR (10.0 * std::log10 (out / in), point.gainDb, 0.05)
                    << (outputChain ? "output" : "input") << " chain at " << rate << " Hz, " << point.frequency
                    << " Hz";
            }
    }
}

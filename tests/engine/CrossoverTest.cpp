/*
 * Two views of the crossover: the first test pushes a unit impulse straight through a fresh
 * splitter and examines the spectrum of the summed bands, the second changes a crossover while the
 * whole engine processes a sine. The first needs prepare before setCrossovers, and a new splitter
 * per setting so no filter state carries over. The second reads the applied frequency back between
 * runs, so its checks depend on how many samples have already been processed.
 */
#include "engine/BandSplit.h"
#include "helpers/EngineRig.h"
#include "helpers/ProcessorHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

// The three bands must add back to an all-pass: any ripple here is audible as a coloured
// "neutral" setting and as comb filtering on the PROCESS A/B.
TEST (Crossover, BandsSumToAFlatMagnitudeForEveryRateFactorAndSetting)
{
    constexpr int order = 16, size = 1 << order;
    juce::dsp::FFT fft (order);

    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int factor : { 2, 4 })
            for (auto [lowMid, midHigh] : { std::pair { 180.0f, 3000.0f }, { 80.0f, 1200.0f }, { 700.0f, 9000.0f } })
            {
                const double oversampledRate = rate * factor;
                orlenta::engine::BandSplit split;
                split.prepare (oversampledRate);
                split.setCrossovers (lowMid, midHigh);

                // The transform works in place and needs twice its size; the upper half is
                // workspace, and the magnitudes overwrite the impulse response.
                std::vector<float> response ((size_t) size * 2, 0.0f);
                for (int i = 0; i < size; ++i)
                {
                    float low = 0.0f, mid = 0.0f, high = 0.0f;
                    split.split (0, i == 0 ? 1.0f : 0.0f, low, mid, high);
                    response[(size_t) i] = low + mid + high;
                }
                fft.performFrequencyOnlyForwardTransform (response.data());

                float worstDb = 0.0f;
                for (double f = 20.0; f <= 20000.0; f *= 1.02)
                {
                    // At 96 kHz, 1 kHz gives 682.67 and so bin 683. Even at the lowest rate, 88.2
                    // kHz, 20 kHz lands on bin 14861, well below Nyquist at 32768.
                    const auto bin = (size_t) std::round (f / oversampledRate * size);
                    // Measured against 0 dB, so a constant gain error fails as well as ripple.
                    worstDb = juce::jmax (worstDb, std::abs (20.0f * std::log10 (response[bin])));
                }
                EXPECT_LT (worstDb, 0.01f) << rate << " Hz x" << factor << " at " << lowMid << "/" << midHigh;
            }
}

TEST (Crossover, AutomationGlidesOver60msAndSettles)
{
    EngineRig rig ({ { "LOW_MID_HZ", 100.0f }, { "AUTO_GAIN", 0.0f } });
    rig.prepare (48000.0, 48);

    int position = 0; // one continuous sine across the runs
    auto run = [&] (int samples) {
        auto audio =
            makeSignal (2, samples, [&] (int, int i) { return 0.2f * std::sin (0.02f * (float) (position + i)); });
        // Advances only after the generator has read it by reference; otherwise runs of different
        // lengths would not join up.
        position += samples;
        rig.process (audio);
        return audio;
    };
    run (4800);
    EXPECT_FLOAT_EQ (rig->getBandSplit().appliedCrossovers().first, 100.0f);

    rig.set ("LOW_MID_HZ", 600.0f);
    const auto during = run (1440); // 30 ms: halfway
    // A linear glide passes (100 + 600) / 2 = 350 Hz here; one even in octaves would be near 245
    // Hz. It moves about 8.3 Hz per 48-sample block, so the tolerance allows roughly one block of
    // offset.
    EXPECT_NEAR (rig->getBandSplit().appliedCrossovers().first, 350.0f, 10.0f);
    // The remaining 30 ms plus one spare block, since the next check expects the target exactly.
    run (1440 + 48);
    EXPECT_FLOAT_EQ (rig->getBandSplit().appliedCrossovers().first, 600.0f);

    // A sine through a moving crossover: no click beyond the sine's own slope.
    EXPECT_LT (largestStep (during, 0), 0.2f * 0.02f * 1.2f);
}

#include "helpers/ToneStagesRig.h"

#include <gtest/gtest.h>

#include <random>

// The drive stage and soft ceiling, with COLOR and WARMTH at 0 % unless a case says otherwise.
namespace
{
constexpr double oversampledRate = 96000.0;

// The ceiling's curve from 0.9 (slope 1) to 0.985 (slope 0), expanded by hand from the cubic
// Hermite basis: 0.9 + 0.1 t + 0.055 t^2 - 0.07 t^3 with t = (|x| - 0.9) / 0.1.
double ceilingByHand (double x)
{
    const double a = std::abs (x);
    if (a <= 0.9)
        return x;
    const double t = juce::jmin (1.0, (a - 0.9) / 0.1);
    return std::copysign (0.9 + 0.1 * t + 0.055 * t * t - 0.07 * t * t * t, x);
}
} // namespace

// Quiet material (power envelope at or below -18 dB) with peaks up to 0.9 is not touched at
// all: neither the drive nor the ceiling may colour it.
TEST (ToneStages, QuietSignalWithPeaksBelowTheKneePassesBitExact)
{
    ToneStagesRig rig (oversampledRate, 0.0f, 3); // Aggressive: the strongest drive

    // Channels in quadrature keep the power constant (0.12^2 / 2 = -21.4 dB); sparse pulses of
    // 0.75 on top lift the peaks to 0.87 but barely move the 10 ms envelope.
    const double w = 2.0 * juce::MathConstants<double>::pi * 700.0 / oversampledRate;
    for (int i = 0; i < 96000; ++i)
    {
        const float pulse = i % 4801 == 100 ? 0.75f : 0.0f;
        float frame[2] = { 0.12f * (float) std::sin (w * i) + pulse, 0.12f * (float) std::cos (w * i) - pulse };
        const float in0 = frame[0], in1 = frame[1];
        rig.process (frame, 2);
        ASSERT_EQ (frame[0], in0) << i;
        ASSERT_EQ (frame[1], in1) << i;
    }
}

// Above -18 dB the saturation fades in (smoothstep up to -6 dB) with the mode's depth and mix.
TEST (ToneStages, DriveMixesTheModesSaturationByLevel)
{
    struct Case
    {
        int mode;
        double depth, mix; // drive depth and mix of the mode
        double levelDb;    // steady power of the stereo pair
        double amount;     // smoothstep of (level + 18) / 12
    };
    const Case cases[] = {
        { 0, 0.55, 0.10, -4.0, 1.0 }, { 1, 1.0, 0.16, -4.0, 1.0 },  { 2, 1.5, 0.22, -4.0, 1.0 },
        { 3, 2.0, 0.28, -4.0, 1.0 },  { 3, 2.0, 0.28, -12.0, 0.5 }, { 1, 1.0, 0.16, -15.0, 0.15625 },
    };

    for (const auto& c : cases)
    {
        ToneStagesRig rig (oversampledRate, 0.0f, c.mode);
        // Quadrature channels: the instantaneous power equals the envelope's target.
        const double amplitude = std::sqrt (2.0 * std::pow (10.0, c.levelDb / 10.0));
        const double w = 2.0 * juce::MathConstants<double>::pi * 440.0 / oversampledRate;
        const double drive = 1.0 + c.depth * c.amount, mix = c.mix * c.amount;

        double worst = 0.0;
        for (int i = 0; i < 48000; ++i)
        {
            const double x[2] = { amplitude * std::sin (w * i), amplitude * std::cos (w * i) };
            float frame[2] = { (float) x[0], (float) x[1] };
            rig.process (frame, 2);
            if (i < 24000) // the envelope needs a few of its 10 ms rise times
                continue;
            for (int ch = 0; ch < 2; ++ch)
            {
                const double expected = ceilingByHand (x[ch] + (std::tanh (x[ch] * drive) / drive - x[ch]) * mix);
                worst = juce::jmax (worst, std::abs (frame[ch] - expected));
            }
        }
        EXPECT_LT (worst, 2.0e-5) << "mode " << c.mode << " at " << c.levelDb << " dB";
    }
}

// Single peaks after silence leave the envelope low, so only the ceiling acts on them.
TEST (ToneStages, CeilingRoundsPeaksOffTowards0985)
{
    for (const double peak : { 0.5, 0.9, 0.93, 0.95, 0.99, 1.0, 1.5, 8.0, -0.95, -4.0 })
    {
        ToneStagesRig rig (oversampledRate);
        float frame[1] = { (float) peak };
        rig.process (frame, 1);
        EXPECT_NEAR (frame[0], ceilingByHand (peak), 1.0e-6) << peak;
    }
}

// Whatever arrives, including full-scale and +18 dB squares at full COLOR and WARMTH, nothing
// leaves the stage above 0.985.
TEST (ToneStages, NothingLeavesAbove0985)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-8.0f, 8.0f);
    const float plus18dB = std::pow (10.0f, 18.0f / 20.0f);

    for (const float toneAmount : { 0.0f, 100.0f })
        for (int mode = 0; mode < 4; ++mode)
        {
            ToneStagesRig rig (oversampledRate, toneAmount * 0.01f, mode);
            float largest = 0.0f;
            for (int i = 0; i < 30000; ++i)
            {
                const float square = (i / 48) % 2 == 0 ? 1.0f : -1.0f;
                const float level = i < 10000 ? 1.0f : plus18dB;
                float frame[2] = { i < 20000 ? square * level : noise (random), square * level };
                rig.process (frame, 2, toneAmount * 0.01f);
                largest = juce::jmax (largest, std::abs (frame[0]), std::abs (frame[1]));
            }
            EXPECT_LE (largest, 0.985f) << "mode " << mode << ", COLOR and WARMTH " << toneAmount << " %";
            EXPECT_GT (largest, 0.98f);
        }
}

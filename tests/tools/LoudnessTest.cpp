#include "render/Loudness.h"
#include "helpers/Tones.h"

#include <gtest/gtest.h>

#include <complex>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// The weighting's gain at f, in dB, from the two biquads printed in the standard for 48 kHz.
double publishedKWeightingDb (double frequency)
{
    const std::complex<double> z = std::polar (1.0, -2.0 * pi * frequency / 48000.0); // z^-1
    const auto biquad = [&] (double b0, double b1, double b2, double a1, double a2) {
        return (b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z);
    };
    const auto h = biquad (1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585)
                   * biquad (1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621);
    return 20.0 * std::log10 (std::abs (h));
}
} // namespace

// The standard's anchor: a 997 Hz sine at 0 dBFS in one channel reads -3.01 LUFS, and a
// level change or a second identical channel moves the reading by exactly as many dB.
TEST (Loudness, SteadyTonesReadTheirCalibratedLevel)
{
    struct Case
    {
        double rate;
        int channels;
        double levelDbfs;
    };
    for (const auto& c : { Case { 48000.0, 1, 0.0 }, Case { 48000.0, 2, -23.0 }, Case { 48000.0, 2, -33.0 },
                           Case { 44100.0, 2, -23.0 }, Case { 96000.0, 1, -20.0 }, Case { 32000.0, 2, -23.0 } })
    {
        const auto measured =
            measureLoudness (steppedTone (c.rate, c.channels, 997.0, { { 5.0, c.levelDbfs } }), c.rate);
        const double expected = -3.01 + c.levelDbfs + 10.0 * std::log10 ((double) c.channels);
        EXPECT_NEAR (measured.integratedLufs, expected, 0.05)
            << c.rate << " Hz, " << c.channels << " ch, " << c.levelDbfs;
        EXPECT_NEAR (measured.momentaryLufs.back(), expected, 0.05);
        EXPECT_NEAR (measured.shortTermLufs.back(), expected, 0.05);
        EXPECT_NEAR (measured.loudnessRangeLu, 0.0, 0.05);
    }
}

// Tones across the spectrum read their level plus the K-weighting gain taken from the
// published 48 kHz coefficients, at 48 kHz and, through the filter design, at other rates.
TEST (Loudness, FollowsThePublishedWeightingCurve)
{
    for (double rate : { 48000.0, 44100.0, 96000.0 })
        for (double frequency : { 30.0, 60.0, 150.0, 500.0, 2000.0, 5000.0, 10000.0 })
        {
            const auto measured = measureLoudness (steppedTone (rate, 1, frequency, { { 3.0, -20.0 } }), rate);
            // -0.691 + 10 log10 (mean square of a sine of amplitude 0.1) + the weighting gain.
            const double expected = -0.691 + 10.0 * std::log10 (0.01 / 2.0) + publishedKWeightingDb (frequency);
            EXPECT_NEAR (measured.integratedLufs, expected, rate == 48000.0 ? 0.01 : 0.03)
                << frequency << " Hz at " << rate;
        }
}

// Gating cases built like the broadcast conformance signals (1 kHz, stereo): quiet passages
// 13 LU below the programme fall under the relative gate, passages at -72 dBFS under the
// absolute one; so each programme reads -23 LUFS.
TEST (Loudness, GatesLeaveOutQuietPassages)
{
    const double rate = 48000.0;
    EXPECT_NEAR (
        measureLoudness (steppedTone (rate, 2, 1000.0, { { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 } }), rate)
            .integratedLufs,
        -23.0, 0.1);
    EXPECT_NEAR (
        measureLoudness (
            steppedTone (rate, 2, 1000.0,
                         { { 10.0, -72.0 }, { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 }, { 10.0, -72.0 } }),
            rate)
            .integratedLufs,
        -23.0, 0.1);
    // Nothing is gated here: 20 s at -26 and 20.1 s at -20 (6 dB = 3.98 times the power):
    // 10 log10 ((40 + 20.1 * 3.98) / 60.1) = +3.0 dB over -26.
    EXPECT_NEAR (
        measureLoudness (steppedTone (rate, 2, 1000.0, { { 20.0, -26.0 }, { 20.1, -20.0 }, { 20.0, -26.0 } }), rate)
            .integratedLufs,
        -23.0, 0.1);
}

// Loudness range of stepped tones: the distance between the steps, within 1 LU. In the
// last case the -50 dBFS steps lie more than 20 LU below the mean of the programme and fall
// under the relative gate, so the range is 15 LU, not 30.
TEST (Loudness, RangeOfSteppedTones)
{
    const double rate = 48000.0;
    struct Case
    {
        std::initializer_list<std::pair<double, double>> steps;
        double expectedLu;
    };
    for (const auto& c :
         { Case { { { 20.0, -20.0 }, { 20.0, -30.0 } }, 10.0 }, Case { { { 20.0, -20.0 }, { 20.0, -15.0 } }, 5.0 },
           Case { { { 20.0, -40.0 }, { 20.0, -20.0 } }, 20.0 },
           Case { { { 20.0, -50.0 }, { 20.0, -35.0 }, { 20.0, -20.0 }, { 20.0, -35.0 }, { 20.0, -50.0 } }, 15.0 } })
        EXPECT_NEAR (measureLoudness (steppedTone (rate, 2, 1000.0, c.steps), rate).loudnessRangeLu, c.expectedLu, 1.0);
}

// Between-sample peaks: a sine at a quarter of the rate sampled 45 degrees off its crest
// shows only 0.707 of its amplitude in the samples, but its true peak is the amplitude; at
// a sixth of the rate and zero phase the samples show 0.866 of it.
TEST (Loudness, TruePeakFindsPeaksBetweenSamples)
{
    const double rate = 48000.0;
    struct Case
    {
        double frequency, phase, samplePeakShare;
    };
    for (const auto& c : { Case { rate / 4.0, pi / 4.0, std::sqrt (0.5) }, Case { rate / 6.0, 0.0, std::sqrt (0.75) },
                           Case { 997.0, 0.3, 1.0 } })
    {
        // Faded in and out over 10 ms: a tone that starts at full level rings at its edges.
        auto tone = steppedTone (rate, 2, c.frequency, { { 1.0, -6.0 } }, c.phase);
        tone.applyGainRamp (0, 480, 0.0f, 1.0f);
        tone.applyGainRamp (tone.getNumSamples() - 480, 480, 1.0f, 0.0f);
        const auto measured = measureLoudness (tone, rate);
        EXPECT_NEAR (measured.truePeakDbtp, -6.0, 0.05) << c.frequency;
        EXPECT_NEAR (measured.samplePeakDb, -6.0 + 20.0 * std::log10 (c.samplePeakShare), 0.05) << c.frequency;
    }
}

TEST (Loudness, SilenceAndShortProgrammesHaveNoIntegratedLoudness)
{
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    const auto quiet = measureLoudness (silence, 48000.0);
    EXPECT_EQ (quiet.integratedLufs, LoudnessMeasurement::silence);
    EXPECT_EQ (quiet.truePeakDbtp, LoudnessMeasurement::silence);
    EXPECT_EQ (quiet.loudnessRangeLu, 0.0);
    EXPECT_EQ (quiet.momentaryLufs.size(), 10u);

    // 350 ms is shorter than one 400 ms gating block.
    EXPECT_EQ (measureLoudness (steppedTone (48000.0, 2, 1000.0, { { 0.35, -10.0 } }), 48000.0).integratedLufs,
               LoudnessMeasurement::silence);
}

// The meter runs as the audio passes: fed in blocks of any size, down to single samples, it
// reads exactly what it reads over the whole buffer at once (segment edges and the true
// peak's interpolation window cross the block edges).
TEST (Loudness, BlocksOfAnySizeReadTheSame)
{
    const double rate = 44100.0;
    auto programme = steppedTone (rate, 2, 3000.0, { { 4.0, -12.0 }, { 0.5, -40.0 }, { 3.3, -3.0 } }, 0.4);
    programme.applyGainRamp (0, 4410, 0.0f, 1.0f);
    const auto whole = measureLoudness (programme, rate);

    for (int blockSize : { 1, 7, 512, 4410, 100000 })
    {
        LoudnessMeter meter (rate, 2);
        for (int start = 0; start < programme.getNumSamples(); start += blockSize)
            meter.add (programme, start, juce::jmin (blockSize, programme.getNumSamples() - start));
        const auto streamed = meter.finish();
        EXPECT_EQ (streamed.integratedLufs, whole.integratedLufs) << blockSize;
        EXPECT_EQ (streamed.loudnessRangeLu, whole.loudnessRangeLu) << blockSize;
        EXPECT_EQ (streamed.truePeakDbtp, whole.truePeakDbtp) << blockSize;
        EXPECT_EQ (streamed.samplePeakDb, whole.samplePeakDb) << blockSize;
        EXPECT_EQ (streamed.shortTermLufs, whole.shortTermLufs) << blockSize;
    }
}

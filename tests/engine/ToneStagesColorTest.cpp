#include "helpers/ToneStagesRig.h"

#include <gtest/gtest.h>

#include <complex>
#include <random>

namespace
{
constexpr double fs = 96000.0;
const double twoPi = 2.0 * juce::MathConstants<double>::pi;

// The component of a signal at one frequency, over whole cycles.
std::complex<double> phasor (const std::vector<double>& x, double frequency)
{
    std::complex<double> sum;
    for (size_t i = 0; i < x.size(); ++i)
        sum += x[i] * std::polar (1.0, -twoPi * frequency * (double) i / fs);
    return sum * (2.0 / (double) x.size());
}

// COLOR written out once more, in double precision, straight from the description: body
// band-pass, mid range, crest-aware harmonic amount, 5 Hz high-pass and two 6500 Hz low-passes.
struct ColorModel
{
    struct OnePole
    {
        double gain, state = 0.0;
        OnePole (double frequency) : gain (std::tan (juce::MathConstants<double>::pi * frequency / fs))
        {
            gain /= 1.0 + gain;
        }
        double lowPass (double x)
        {
            const double v = (x - state) * gain;
            const double y = state + v;
            state = y + v;
            return y;
        }
    };
    struct Channel
    {
        OnePole l55 { 55.0 }, l240 { 240.0 }, l60 { 60.0 }, l4500 { 4500.0 }, dc { 5.0 }, top1 { 6500.0 },
            top2 { 6500.0 };
    };

    std::array<Channel, 2> channels;
    double envelope = 0.0, lastHarmonicAmount = 0.0;
    bool crestAware = true;

    void process (double* x, double amount)
    {
        double body[2], mid[2];
        for (int c = 0; c < 2; ++c)
        {
            auto& ch = channels[(size_t) c];
            body[c] = (ch.l240.lowPass (x[c]) - ch.l55.lowPass (x[c])) * 59.0 / 37.0;
            mid[c] = ch.l4500.lowPass (x[c] - ch.l60.lowPass (x[c]));
        }
        const double a = std::max (std::abs (mid[0]), std::abs (mid[1]));
        const double p = a * a;
        envelope = p + (envelope - p) * std::exp (-1.0 / ((p > envelope ? 0.01 : 0.1) * fs));
        const double t = juce::jlimit (0.0, 1.0, (a / (std::sqrt (envelope) + 1.0e-6) - 2.0) / 2.0);
        const double transient = crestAware ? t * t * (3.0 - 2.0 * t) : 0.0;
        lastHarmonicAmount = 0.25 * amount * (1.0 - 0.6 * transient);

        const double bias = std::tanh (0.12), slope = 1.0 / (4.0 * (1.0 - bias * bias));
        for (int c = 0; c < 2; ++c)
        {
            auto& ch = channels[(size_t) c];
            const double m = mid[c];
            const double residual = (m == 0.0 ? 0.0 : (std::tanh (4.0 * m + 0.12) - bias) * slope) - m;
            const double highPassed = residual - ch.dc.lowPass (residual);
            const double harmonics = ch.top2.lowPass (ch.top1.lowPass (highPassed));
            x[c] += (std::pow (10.0, 1.4 / 20.0) - 1.0) * amount * body[c] + lastHarmonicAmount * harmonics;
        }
    }
};
} // namespace

// On a quiet 115 Hz sine COLOR 100 % adds its full body lift of 1.4 dB and a faint second
// harmonic from the slightly asymmetric shaper.
TEST (ToneStages, ColorLiftsTheBodyBy14dBWithAFaintSecondHarmonic)
{
    ToneStagesRig rig (fs, 1.0f); // COLOR 100 %

    const double amplitude = 0.01;
    std::vector<double> in, out;
    for (int i = 0; i < 2 * (int) fs; ++i)
    {
        const double x = amplitude * std::sin (twoPi * 115.0 * i / fs);
        float frame[1] = { (float) x };
        rig.process (frame, 1);
        if (i >= (int) fs)
        {
            in.push_back (x);
            out.push_back (frame[0]);
        }
    }

    const auto fundamental = phasor (out, 115.0) / phasor (in, 115.0);
    EXPECT_NEAR (20.0 * std::log10 (std::abs (fundamental)), 20.0 * std::log10 (1.0 + 0.17489755), 0.02);

    // Small-signal shaper: (tanh (4m + 0.12) - tanh 0.12) / (4 sech^2 0.12) = m - 4 tanh (0.12) m^2 + ...
    // With m the 60..4500 Hz part of the sine, the second harmonic is 0.25 * 4 tanh (0.12) m^2 / 2.
    const double midPart = amplitude * (115.0 / 60.0) / std::sqrt (1.0 + std::pow (115.0 / 60.0, 2.0));
    const double secondExpected = 0.25 * 4.0 * std::tanh (0.12) * midPart * midPart / 2.0;
    EXPECT_NEAR (20.0 * std::log10 (std::abs (phasor (out, 230.0)) / secondExpected), 0.0, 1.0);
}

// A drum hit after a quiet bed: while the crest factor of the mid range exceeds 2 the harmonic
// amount falls (by 60 % at a crest of 4), and the stage follows the written-out model sample by
// sample, stereo crest measure included.
TEST (ToneStages, ColorBacksOffItsHarmonicsOnTransients)
{
    ToneStagesRig rig (fs, 1.0f); // COLOR 100 %

    ColorModel model, crestBlind;
    crestBlind.crestAware = false;

    std::mt19937 random (3);
    std::normal_distribution<double> noise (0.0, 1.0);
    double worstError = 0.0, largestHarmonicDrop = 0.0, lowestAmount = 1.0, quietAmount = 0.0;
    for (int i = 0; i < (int) (0.6 * fs); ++i)
    {
        const double t = i / fs, hit = t - 0.3;
        // The crest measure does not care about level: stay quiet (power below -18 dB) so that
        // the drive stage behind COLOR leaves the comparison alone.
        double x[2] = { 0.008 * std::sin (twoPi * 440.0 * t), 0.006 * std::sin (twoPi * 330.0 * t) };
        if (hit >= 0.0)
        {
            const double thump = 0.08 * std::exp (-hit / 0.04) * std::sin (twoPi * 180.0 * hit);
            const double crack = 0.03 * std::exp (-hit / 0.008) * noise (random);
            x[0] += thump + crack;
            x[1] += thump - 0.5 * crack;
        }

        float frame[2] = { (float) x[0], (float) x[1] };
        double reference[2] = { x[0], x[1] }, blind[2] = { x[0], x[1] };
        rig.process (frame, 2);
        model.process (reference, 1.0);
        crestBlind.process (blind, 1.0);

        for (int c = 0; c < 2; ++c)
        {
            worstError = juce::jmax (worstError, std::abs (frame[c] - reference[c]));
            largestHarmonicDrop = juce::jmax (largestHarmonicDrop, std::abs (blind[c] - reference[c]));
        }
        if (t > 0.2 && t < 0.3)
            quietAmount = model.lastHarmonicAmount;
        lowestAmount = juce::jmin (lowestAmount, model.lastHarmonicAmount);
    }

    EXPECT_DOUBLE_EQ (quietAmount, 0.25);           // a steady bed has a crest below 2
    EXPECT_NEAR (lowestAmount, 0.25 * 0.4, 1.0e-9); // the hit reaches a crest of 4 or more
    EXPECT_GT (largestHarmonicDrop, 1.0e-4);        // so the crest measure shows in the output...
    EXPECT_LT (worstError, 5.0e-6);                 // ...and the stage follows it
}

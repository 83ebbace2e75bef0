#include "helpers/EngineRig.h"
#include "helpers/ProcessorHelpers.h"

#include <gtest/gtest.h>

// The band stage after the gains: the low band's level trim and its harmonic residual, and
// what goes back to the detectors as feedback. A quiet 60 Hz tone in settings where the gain
// computer settles at 0 dB passes the rest of the chain unchanged (COLOR and WARMTH off, the
// drive stage idle while its power envelope stays below -18 dB, the ceiling idle below 0.9),
// so the output's harmonics are the residual alone and can be worked out from its formula.

using namespace testing_helpers;
using P = EngineRig;
using orlenta::engine::modeProfile;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double rate = 48000.0, fs = 96000.0, tone = 60.0, amplitude = 0.1;

// Amplitude of harmonic k of a steady tone in x, over a whole number of periods.
double harmonicAmplitude (const float* x, int start, int length, double frequency)
{
    double re = 0.0, im = 0.0;
    for (int i = start; i < start + length; ++i)
    {
        re += x[i] * std::cos (2.0 * pi * frequency * i / rate);
        im += x[i] * std::sin (2.0 * pi * frequency * i / rate);
    }
    return 2.0 * std::sqrt (re * re + im * im) / length;
}

// The in-phase (sine) component of harmonic k of the residual, signed.
double residualSineComponent (double a, double drive, int k)
{
    const int n = 8192;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double phi = 2.0 * pi * i / n;
        const double v = a * std::sin (phi);
        sum += ((std::tanh ((v + 0.015) * drive) - std::tanh (0.015 * drive)) / drive - v) * std::sin (k * phi);
    }
    return 2.0 * sum / n;
}

// Harmonic k of the residual h(v) = (tanh((v + 0.015) Bd) - tanh(0.015 Bd)) / Bd - v for
// v = a sin(phi), by numerical Fourier analysis of the formula.
double residualHarmonic (double a, double drive, int k)
{
    const int n = 8192;
    double re = 0.0, im = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double phi = 2.0 * pi * i / n;
        const double v = a * std::sin (phi);
        const double h = (std::tanh ((v + 0.015) * drive) - std::tanh (0.015 * drive)) / drive - v;
        re += h * std::cos (k * phi);
        im += h * std::sin (k * phi);
    }
    return 2.0 * std::sqrt (re * re + im * im) / n;
}

// The 60 Hz tone's magnitude through the low band: the fourth-order Linkwitz-Riley low-pass at
// 180 Hz (bilinear, prewarped, at the oversampled rate); the all-pass leaves it as it is.
double lowBandMagnitude()
{
    const double ratio = std::tan (pi * tone / fs) / std::tan (pi * 180.0 / fs);
    return 1.0 / (1.0 + std::pow (ratio, 4.0));
}
} // namespace

TEST (GainComputer, LowBandTrimAndHarmonicResidualMatchTheFormula)
{
    struct Case
    {
        int mode, detectorMode;
        double drive, amount, trim;
    };
    // Instrument: Transparent..Aggressive (drives 1.06..1.20, amount 0.11, no trim). Mix Bus:
    // Loud fully feedback, which also settles at 0 dB (amount 0.08, trim 1.02).
    const Case cases[] = { { 0, 0, 1.06, 0.11, 1.0 },
                           { 1, 0, 1.10, 0.11, 1.0 },
                           { 2, 0, 1.14, 0.11, 1.0 },
                           { 3, 0, 1.20, 0.11, 1.0 },
                           { 2, 1, 1.14, 0.08, 1.02 } };

    for (const auto& c : cases)
    {
        P p;
        setParameter (p, "AUTO_GAIN", 0.0f);
        setParameter (p, "COLOR", 0.0f);
        setParameter (p, "ADAPT", 0.0f);
        setParameter (p, "DETECTOR_TYPE", 2.0f); // long windows: steady levels for the feedback check
        setParameter (p, "MODE", (float) c.mode);
        setParameter (p, "DETECTOR_MODE", (float) c.detectorMode);
        setParameter (p, "FF_FB_BLEND", c.detectorMode == 1 ? -100.0f : 0.0f);
        prepare (p, rate, 480);

        // Mix Bus seeds its detectors from the first chunk; its 1.6 s feedback window needs
        // the time to forget that.
        const int seconds = c.detectorMode == 1 ? 10 : 3;
        const int length = seconds * (int) rate;
        auto audio = makeSignal (
            2, length, [] (int, int i) { return (float) (amplitude * std::sin (2.0 * pi * tone * i / rate)); });
        processInBlocks (p, audio, { 480 });

        const auto where = ::testing::Message() << "mode " << c.mode << " detector mode " << c.detectorMode;
        for (int ch = 0; ch < 2; ++ch)
            for (int b = 0; b < 3; ++b)
                ASSERT_NEAR (p->getBandDynamics().bandDynamics[(size_t) ch][(size_t) b].gainDb, 0.0f, 1e-6f) << where;

        // Analyse the last second (whole periods of 60 Hz), without the mode's make-up gain.
        const float* out = audio.getReadPointer (0);
        const int start = length - (int) rate, window = (int) rate;
        const double makeup = juce::Decibels::decibelsToGain ((double) modeProfile (c.mode).makeupDb);
        const double v = amplitude * lowBandMagnitude() * c.trim;

        // The trim lifts the low band's share of the fundamental (the bands are in phase at
        // 60 Hz); the residual adds its own small in-phase part.
        const double fundamental = harmonicAmplitude (out, start, window, tone) / makeup;
        const double expectedFundamental =
            amplitude * (1.0 - lowBandMagnitude()) + v + c.amount * residualSineComponent (v, c.drive, 1);
        EXPECT_NEAR (20.0 * std::log10 (fundamental / expectedFundamental), 0.0, 0.003) << where;

        for (int k : { 2, 3 })
        {
            const double expected = c.amount * residualHarmonic (v, c.drive, k);
            const double measured = harmonicAmplitude (out, start, window, k * tone) / makeup;
            EXPECT_NEAR (measured / expected, 1.0, 0.01) << where << " harmonic " << k << " expected " << expected;
        }

        // Feedback is the band after its gain, before trim and harmonics: with 0 dB gains the
        // low band's feedback level measures what its feed-forward level measures.
        const auto& d = p->getBandDynamics().bandDynamics[0][0];
        EXPECT_NEAR (10.0 * std::log10 (d.fbMeanSquare / d.ffMeanSquare), 0.0, 0.05) << where;
    }
}

// Cross-band coupling: each band moves toward avg = 0.34 low + 0.41 mid + 0.25 high, the low band
// by 0.55 E, the mid band by E, the high band by 0.75 E (E = 0.22 in Mix Bus). Transparent with
// ADAPT 0 never reduces, so with only the mid band lifted (an upward gain after a 60 dB drop of a
// 1 kHz tone; the outer bands hear it only below -76 dB, without presence, and stay at 0 dB)
// the coupled gains are fixed multiples of the mid band's own gain g: low 0.55 E 0.41 g,
// mid (1 - 0.59 E) g, high 0.75 E 0.41 g. The meters keep these ratios chunk by chunk.
TEST (GainComputer, CrossBandCouplingSpreadsOneBandsGainByItsWeights)
{
    P p;
    setParameter (p, "AUTO_GAIN", 0.0f);
    setParameter (p, "ADAPT", 0.0f);
    setParameter (p, "DETECTOR_MODE", 1.0f);
    setParameter (p, "DETECTOR_TYPE", 0.0f);
    setParameter (p, "FF_FB_BLEND", 100.0f);
    setParameter (p, "LOW_MID_HZ", 80.0f);
    setParameter (p, "MID_HIGH_HZ", 9000.0f);
    prepare (p, rate, 256);

    // Smooth 20 ms fades (in, and down by 60 dB after a second) keep the tone's spectrum
    // narrow, so the outer bands never hear a click.
    auto fade = [] (double t) { return 0.5 - 0.5 * std::cos (pi * juce::jlimit (0.0, 1.0, t / 0.02)); };
    auto audio = makeSignal (2, (int) (2.0 * rate), [&] (int, int i) {
        const double t = i / rate;
        const double level = 0.9 * fade (t) * (1.0 - 0.999 * fade (t - 1.0));
        return (float) (level * std::sin (2.0 * pi * 1000.0 * t));
    });

    const double e = 0.22, mid = 1.0 - 0.59 * e;
    int compared = 0;
    for (int start = 0; start < audio.getNumSamples(); start += 256)
    {
        juce::AudioBuffer<float> chunk (audio.getArrayOfWritePointers(), 2, start, 256);
        p.process (chunk);
        for (size_t b = 0; b < 3; ++b)
            ASSERT_EQ (p->getMeters().reductionDb[b], 0.0f);

        const float g = p->getMeters().upwardDb[1];
        if (g > 0.02f)
        {
            EXPECT_NEAR (p->getMeters().upwardDb[0] / g, 0.55 * e * 0.41 / mid, 1e-4);
            EXPECT_NEAR (p->getMeters().upwardDb[2] / g, 0.75 * e * 0.41 / mid, 1e-4);
            ++compared;
        }
    }
    EXPECT_GT (compared, 20);
}

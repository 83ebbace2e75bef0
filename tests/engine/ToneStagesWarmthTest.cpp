#include "helpers/ProcessorHelpers.h"
#include "helpers/ToneStagesRig.h"

#include <gtest/gtest.h>

#include <complex>

using namespace testing_helpers;

namespace
{
constexpr double fs = 96000.0;
const double pi = juce::MathConstants<double>::pi;

std::complex<double> phasor (const std::vector<double>& x, double frequency)
{
    std::complex<double> sum;
    for (size_t i = 0; i < x.size(); ++i)
        sum += x[i] * std::polar (1.0, -2.0 * pi * frequency * (double) i / fs);
    return sum;
}

// A one-pole low-pass designed by the bilinear transform with prewarping.
std::complex<double> onePoleLowPass (double frequency, double cutoff)
{
    return 1.0 / std::complex<double> (1.0, std::tan (pi * frequency / fs) / std::tan (pi * cutoff / fs));
}

// WARMTH 100 % as a filter, for a given easing of the bass lift: up to +2.2 dB under 155 Hz,
// up to -0.9 dB over 5.2 kHz, and 0.12 dB less overall.
double expectedGainDb (double frequency, double ease)
{
    const double lift = std::pow (10.0, 2.2 / 20.0) - 1.0;
    const double softening = 1.0 - std::pow (10.0, -0.9 / 20.0);
    const auto response = (1.0 + lift * ease * onePoleLowPass (frequency, 155.0))
                          * (1.0 - softening * (1.0 - onePoleLowPass (frequency, 5200.0)))
                          * std::pow (10.0, -0.12 / 20.0);
    return 20.0 * std::log10 (std::abs (response));
}
} // namespace

// Bass-light material gets the full lift; material whose bass is within 4 dB of its total power
// gets 55 % less; the top is softened the same in both.
TEST (ToneStages, WarmthLiftsBassByShareAndSoftensTheTop)
{
    const double frequencies[] = { 40.0, 3000.0, 12000.0 };
    struct Case
    {
        const char* name;
        double amplitudes[3];
        double ease;
    };
    // Both stay below -18 dB of power, so the drive stage behind WARMTH stays out of the way.
    const Case cases[] = {
        { "bass-light (share about -19 dB)", { 0.008, 0.08, 0.01 }, 1.0 },
        { "bass-heavy (share about -1 dB)", { 0.06, 0.02, 0.01 }, 1.0 - 0.55 },
    };

    for (const auto& c : cases)
    {
        ToneStagesRig rig (fs); // COLOR 0 %

        std::vector<double> in, out;
        for (int i = 0; i < 2 * (int) fs; ++i)
        {
            double x = 0.0;
            for (int k = 0; k < 3; ++k)
                x += c.amplitudes[k] * std::sin (2.0 * pi * frequencies[k] * i / fs);
            float frame[1] = { (float) x };
            rig.process (frame, 1, 1.0f);
            if (i >= (int) fs) // one second for the 350 ms bass-share averages
            {
                in.push_back (x);
                out.push_back (frame[0]);
            }
        }

        for (const double f : frequencies)
        {
            const double measured = 20.0 * std::log10 (std::abs (phasor (out, f) / phasor (in, f)));
            EXPECT_NEAR (measured, expectedGainDb (f, c.ease), 0.03) << c.name << " at " << f << " Hz";
        }
    }

    // The figures the control promises.
    EXPECT_NEAR (expectedGainDb (20.0, 1.0), 2.2 - 0.12, 0.05);
    EXPECT_NEAR (expectedGainDb (40000.0, 1.0), -0.9 - 0.12, 0.05);
}

// A WARMTH move glides over 80 ms sample by sample, across chunk boundaries: the change in the
// output has no step where a chunk begins.
TEST (ToneStages, WarmthMoveGlidesAcrossChunksWithoutSteps)
{
    constexpr double rate = 48000.0;
    constexpr int chunk = 960; // 20 ms: a per-chunk WARMTH would step by a quarter of its range
    auto makeProcessor = [&] (float warmth) {
        auto p = std::make_unique<TessaryAudioProcessor>();
        setParameter (*p, "AUTO_GAIN", 0.0f); // keep the three outputs comparable
        setParameter (*p, "WARMTH", warmth);
        prepare (*p, rate, chunk);
        return p;
    };
    auto moving = makeProcessor (0.0f), off = makeProcessor (0.0f), full = makeProcessor (100.0f);

    // Quiet bass: the drive stays off, and the band gains do not depend on WARMTH.
    const int changeAt = 20 * chunk, length = 40 * chunk;
    const auto input =
        makeSignal (2, length, [] (int, int i) { return 0.05f * (float) std::sin (2.0 * pi * 40.0 * i / rate); });
    auto a = input, b = input, c = input;
    for (int start = 0; start < length; start += chunk)
    {
        if (start == changeAt)
            setParameter (*moving, "WARMTH", 100.0f);
        juce::MidiBuffer midi;
        for (auto [p, buffer] : { std::pair { moving.get(), &a }, { off.get(), &b }, { full.get(), &c } })
        {
            juce::AudioBuffer<float> block (buffer->getArrayOfWritePointers(), 2, start, chunk);
            p->processBlock (block, midi);
        }
    }

    juce::AudioBuffer<float> change (1, length);
    for (int i = 0; i < length; ++i)
        change.setSample (0, i, a.getSample (0, i) - b.getSample (0, i));

    const int settled = changeAt + 3840 + moving->getLatencySamples() + chunk;
    float fullLift = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        if (i < changeAt)
        {
            ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;
        }
        else if (i >= settled)
        {
            ASSERT_NEAR (a.getSample (0, i), c.getSample (0, i), 1.0e-6f) << i;
        }
        fullLift = juce::jmax (fullLift, std::abs (c.getSample (0, i) - b.getSample (0, i)));
    }
    EXPECT_GT (fullLift, 0.004f);
    // A 40 Hz lift of 0.006 moves by about 3e-5 per sample; a quarter-range step would be 1e-3.
    EXPECT_LT (largestStep (change, 0), 3.0e-4f);
}

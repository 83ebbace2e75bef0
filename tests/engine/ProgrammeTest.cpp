#include "DemoSignal.h"
#include "helpers/ProcessorHelpers.h"

#include <gtest/gtest.h>

// The whole processor on the demo drums (a kit over a bass line, with a quieter fourth bar):
// the modes must audibly work on programme, and stay within their bounds while doing it.

using namespace testing_helpers;
using P = TessaryAudioProcessor;

namespace
{
constexpr double rate = 48000.0;
const double barSeconds = 4.0 * 60.0 / 112.0; // the demo's tempo

struct Render
{
    int block = 512;
    // After every chunk: the published meters [chunk][band] and the chunk's input level in dB.
    std::vector<std::array<float, 3>> reduction, upward;
    std::vector<double> inputLevelDb;
};

Render render (int mode, float adapt, int detectorMode, double seconds = 9.0, int block = 512)
{
    P p;
    setParameter (p, "MODE", (float) mode);
    setParameter (p, "ADAPT", adapt);
    setParameter (p, "DETECTOR_MODE", (float) detectorMode);
    setParameter (p, "AUTO_GAIN", 0.0f);
    prepare (p, rate, block);

    Render r;
    r.block = block;
    auto audio = DemoSignal::generate (rate, seconds);
    juce::MidiBuffer midi;
    for (int start = 0; start + block <= audio.getNumSamples(); start += block)
    {
        double power = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = start; i < start + block; ++i)
                power += (double) audio.getSample (c, i) * audio.getSample (c, i);
        r.inputLevelDb.push_back (10.0 * std::log10 (power / (2 * block) + 1e-12));

        juce::AudioBuffer<float> chunk (audio.getArrayOfWritePointers(), 2, start, block);
        p.processBlock (chunk, midi);
        std::array<float, 3> down {}, up {};
        for (size_t b = 0; b < 3; ++b)
        {
            down[b] = p.bandGainReductionDb[b].load();
            up[b] = p.bandUpwardGainDb[b].load();
        }
        r.reduction.push_back (down);
        r.upward.push_back (up);
    }
    return r;
}

float largest (const std::vector<std::array<float, 3>>& meters, size_t from = 0, size_t to = SIZE_MAX)
{
    float value = 0.0f;
    for (size_t k = from; k < juce::jmin (to, meters.size()); ++k)
        for (float v : meters[k])
            value = juce::jmax (value, v);
    return value;
}

size_t chunkAt (const Render& r, double seconds) { return (size_t) (seconds * rate / r.block); }

// Mean input level of the chunks in which a meter rose (fresh gain rather than its release).
double levelWhereMeterRises (const Render& r, const std::vector<std::array<float, 3>>& meters)
{
    double sum = 0.0;
    int count = 0;
    for (size_t k = chunkAt (r, 1.0); k < meters.size(); ++k)
        for (size_t b = 0; b < 3; ++b)
            if (meters[k][b] > 0.1f && meters[k][b] > meters[k - 1][b] + 0.02f)
            {
                sum += r.inputLevelDb[k];
                ++count;
                break;
            }
    EXPECT_GT (count, 20);
    return sum / juce::jmax (1, count);
}
} // namespace

TEST (Programme, LoudAndAggressiveWithFullAdaptReduceTheDrums)
{
    for (int mode : { 2, 3 })
        for (int detectorMode : { 0, 1 })
        {
            const auto r = render (mode, 100.0f, detectorMode, 3.0);
            EXPECT_GT (largest (r.reduction), 2.0f) << "mode " << mode << " detector mode " << detectorMode;
        }
}

// Transparent with ADAPT 0 never reduces (its threshold stays above the level) and its upward
// gain stays within 5 dB.
TEST (Programme, TransparentWithoutAdaptStaysWithinItsBounds)
{
    for (int detectorMode : { 0, 1 })
    {
        const auto r = render (0, 0.0f, detectorMode);
        EXPECT_EQ (largest (r.reduction), 0.0f) << "detector mode " << detectorMode;
        EXPECT_LE (largest (r.upward), 5.0f) << "detector mode " << detectorMode;
    }
}

// Upward gain lifts what falls well below the programme's recent level: the decays and gaps
// between the hits, in the quiet fourth bar as in the others. The moments where it rises are
// quieter than the moments where the reduction rises.
TEST (Programme, QuietPassagesGetUpwardGain)
{
    for (int mode : { 2, 3 })
    {
        const auto r = render (mode, 65.0f, 0, 9.0, 128);
        for (int bar = 0; bar < 4; ++bar)
            EXPECT_GT (largest (r.upward, chunkAt (r, bar * barSeconds), chunkAt (r, (bar + 1) * barSeconds)), 0.3f)
                << "mode " << mode << " bar " << bar;
        EXPECT_LT (levelWhereMeterRises (r, r.upward), levelWhereMeterRises (r, r.reduction) - 2.0) << "mode " << mode;
    }
}

// Before make-up the processed demo is finite and below full scale in every mode, with both
// tone stages fully on. (The ceiling holds the oversampled signal at 0.985; material driven
// far into it can overshoot after downsampling, so the programme is taken at its own level.)
TEST (Programme, OutputStaysFiniteAndBelowFullScaleBeforeMakeUp)
{
    for (int mode = 0; mode < 4; ++mode)
        for (int detectorMode : { 0, 1 })
        {
            P p;
            setParameter (p, "MODE", (float) mode);
            setParameter (p, "ADAPT", 100.0f);
            setParameter (p, "DETECTOR_MODE", (float) detectorMode);
            setParameter (p, "AUTO_GAIN", 0.0f);
            setParameter (p, "WARMTH", 100.0f);
            setParameter (p, "COLOR", 100.0f);
            prepare (p, rate, 512);
            auto audio = DemoSignal::generate (rate, 3.0);
            processInBlocks (p, audio, { 512 });

            const float makeup = juce::Decibels::decibelsToGain (orlenta::engine::modeProfile (mode).makeupDb);
            float peak = 0.0f;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                {
                    const float x = audio.getSample (c, i);
                    ASSERT_TRUE (std::isfinite (x));
                    peak = juce::jmax (peak, std::abs (x) / makeup);
                }
            EXPECT_LT (peak, 1.0f) << "mode " << mode << ", detector mode " << detectorMode;
            EXPECT_GT (peak, 0.1f);
        }
}

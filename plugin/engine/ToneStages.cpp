/*
 * Derives the one-pole gains and envelope coefficients from the sample rate, keeps the state that
 * lasts between blocks and runs each block through a Pipeline. prepare() must come first and ends
 * in reset(), which clears glidesStarted, so the next setTargets() sets the glides instead of
 * moving them. process() then lets the pipeline work on a copy of the state, which is stored back
 * when the block ends.
 */
#include "engine/ToneStages.h"

#include "dsp/VectorClones.h"

namespace orlenta::engine
{
namespace
{
float onePoleGain (double frequency, double rate, double highestFrequency)
{
    // The cap keeps the angle at or below 0.4 pi, short of the pole of tan at pi / 2. 4500 Hz at
    // 96000 gives t = 0.148 and a gain of 0.129; at the cap the gain is about 0.755.
    const double t = std::tan (juce::MathConstants<double>::pi * juce::jmin (frequency, highestFrequency) / rate);
    return (float) (t / (1.0 + t));
}

// The gain of a one-pole as the inline filters compute it.
float tunedOnePoleGain (double rate, float cutoffHz) noexcept
{
    filters::OnePole filter;
    filter.prepare (rate);
    filter.setCutoffFrequency (cutoffHz);
    return filter.getGain();
}
} // namespace

void ToneStages::prepare (double rate) noexcept
{
    const double r = juce::jmax (1000.0, rate);
    const double highest = 0.4 * r;

    auto& k = coefficients;
    k.g55 = onePoleGain (55.0, r, highest);
    k.g240 = onePoleGain (240.0, r, highest);
    k.g60 = onePoleGain (60.0, r, highest);
    k.g4500 = onePoleGain (4500.0, r, highest);
    k.g5 = onePoleGain (5.0, r, highest);
    k.g6500 = onePoleGain (6500.0, r, highest);
    // A 10 ms time constant: at 96000 this is exp (-1 / 960), whose 960th power is 1 / e.
    k.colorRise = (float) std::exp (-1.0 / (0.01 * r));
    k.colorFall = (float) std::exp (-1.0 / (0.1 * r));
    state.colorGlide.reset ((int) std::floor (0.05 * r));

    const float fs = (float) juce::jmax (1.0, rate);
    k.warmthRise = std::exp (-1.0f / (0.035f * fs));
    k.warmthFall = std::exp (-1.0f / (0.35f * fs));
    k.driveRise = std::exp (-1.0f / (0.01f * fs));
    k.driveFall = std::exp (-1.0f / (0.1f * fs));

    // Below Nyquist even at very low host rates; at every usual rate these never bind.
    const double usable = 0.45 * juce::jmax (1.0, rate);
    k.warmthLowGain = tunedOnePoleGain (rate, juce::jmin (155.0f, (float) usable));
    // 0.2 * rate falls below 5200 only for rates under 26000: 20000 gives 4000 Hz.
    k.warmthHighCutGain =
        tunedOnePoleGain (rate, juce::jmin (juce::jlimit (80.0f, 5200.0f, (float) (0.2 * rate)), (float) usable));
    for (auto* glide : { &state.driveDepthGlide, &state.driveMixGlide })
        glide->reset (rate, 0.020);

    reset();
}

void ToneStages::reset() noexcept
{
    forgetAudio();
    state.colorCrestEnvelope = 0.0f;
    // Both powers restart at a small positive value, -80 dB as a power, not at zero.
    state.warmthPowerLow = 1.0e-8f;
    state.warmthPowerTotal = 1.0e-8f;
    state.warmthPowerPrimed = false;
    state.outputPowerEnvelope = 1.0e-8f;
    glidesStarted = false;
}

// Leaves glidesStarted alone, so the next setTargets() still glides.
void ToneStages::forgetAudio() noexcept
{
    for (auto& filter : state.color)
        filter = dsp::ChannelLanes {};
    state.warmthLow = state.warmthHighCut = dsp::ChannelLanes {};
}

void ToneStages::setTargets (float colorAmount, int modeIndex) noexcept
{
    const auto& mode = modeConstants (modeIndex);
    auto& s = state;
    if (glidesStarted)
    {
        s.colorGlide.setTargetValue (colorAmount);
        s.driveDepthGlide.setTargetValue (mode.driveDepth);
        s.driveMixGlide.setTargetValue (mode.driveMix);
        return;
    }
    s.colorGlide.setCurrentAndTargetValue (colorAmount);
    s.driveDepthGlide.setCurrentAndTargetValue (mode.driveDepth);
    s.driveMixGlide.setCurrentAndTargetValue (mode.driveMix);
    glidesStarted = true;
}

// The loop is compiled for stereo and for mono blocks: with the channel count known, the
// compiler unrolls the per-channel steps.
ORLENTA_VECTOR_CLONES
void ToneStages::process (float* const* channels, int numChannels, int numSamples, Smoother& warmthGlide,
                          int factor) noexcept
{
    // Any count above one reads exactly channels[0] and channels[1]; further channels stay
    // untouched.
    if (numChannels > 1)
        tone_passes::Pipeline<2> (state, coefficients, channels, numSamples, warmthGlide, factor).run();
    else
        tone_passes::Pipeline<1> (state, coefficients, channels, numSamples, warmthGlide, factor).run();
}
} // namespace orlenta::engine

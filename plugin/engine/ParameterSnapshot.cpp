/*
 * Turns the raw parameter values into clamped engine values and sends the smoothers after them.
 * read() stores each value and sets the targets, and jumpSmoothersToTargets() uses those stored
 * values, so read() has to run before a jump for it to land on the current parameters. Audio code
 * then advances the smoothers at the host rate.
 */
#include "engine/ParameterSnapshot.h"

#include "dsp/Curves.h"
#include "processor/CrossoverLimits.h"

namespace orlenta::engine
{
namespace
{
// A missing parameter, or a non-finite value from a misbehaving host, reads as 0 so that
// it can never reach a filter design or a smoother.
float readOrZero (const std::atomic<float>* value) noexcept
{
    // Relaxed order is enough because each value stands alone; two parameters changed together may
    // still be seen one chunk apart.
    const float v = value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
    return std::isfinite (v) ? v : 0.0f;
}

// 65 % becomes 0.65, and 130 % is held at 1.
float unitFromPercent (float percent) noexcept { return juce::jlimit (0.0f, 1.0f, percent * 0.01f); }
} // namespace

void ParameterSnapshot::read() noexcept
{
    using dsp::decibelsToGain;

    // The cast drops the fraction, so 2.9 reads as mode 2, and the clamp keeps the index within
    // the four modes.
    modeIndex = juce::jlimit (0, 3, (int) readOrZero (parameters.mode));
    // A new MODE brings a new make-up gain (up to 4 dB apart); applied at once it is a click
    // on anything loud, so it glides like OUTPUT does.
    makeupGainSmoothed.setTargetValue (decibelsToGain (modeProfile (modeIndex).makeupDb));
    detectorMode = (int) readOrZero (parameters.detectorMode) > 0 ? DetectorMode::mixBus : DetectorMode::instrument;
    // Clamped before the cast, so an out-of-range number never becomes an enum value.
    detectorType = (DetectorType) juce::jlimit (0, 2, (int) readOrZero (parameters.detectorType));
    gainCompMode = (GainCompMode) juce::jlimit (0, 2, (int) readOrZero (parameters.gainCompMode));
    oversamplingChoice =
        (int) readOrZero (parameters.oversampling) > 0 ? OversamplingPath::fourTimes : OversamplingPath::twoTimes;

    // The two cutoffs are limited as a pair, and the fields and the glide targets take the same
    // result.
    std::tie (lowMidHz, midHighHz) =
        CrossoverLimits::constrain (readOrZero (parameters.lowMidHz), readOrZero (parameters.midHighHz));
    lowMidSmoothed.setTargetValue (lowMidHz);
    midHighSmoothed.setTargetValue (midHighHz);

    inputGain = decibelsToGain (readOrZero (parameters.input));
    inputGainSmoothed.setTargetValue (inputGain);

    adaptAmount = unitFromPercent (readOrZero (parameters.adapt));
    stereoLinkAmount = unitFromPercent (readOrZero (parameters.stereoLink));
    // Maps -100..100 to 0..1 with 0 in the middle: 50 gives 0.5 + 0.25 = 0.75.
    ffFbBlend =
        juce::jlimit (0.0f, 1.0f, 0.5f + 0.005f * juce::jlimit (-100.0f, 100.0f, readOrZero (parameters.ffFbBlend)));
    warmthAmount = unitFromPercent (readOrZero (parameters.warmth));
    adaptSmoothed.setTargetValue (adaptAmount);
    stereoLinkSmoothed.setTargetValue (stereoLinkAmount);
    ffFbBlendSmoothed.setTargetValue (ffFbBlend);
    warmthSmoothed.setTargetValue (warmthAmount);

    // No smoother here: ToneStages::setTargets takes a colour amount and glides it itself.
    colorAmount = unitFromPercent (readOrZero (parameters.color));

    // The switch itself flips at once; the mix glides, so turning processing on or off is a 20 ms
    // crossfade.
    processOn = readOrZero (parameters.process) >= 0.5f;
    processMixSmoothed.setTargetValue (processOn ? 1.0f : 0.0f);

    autoGainOn = readOrZero (parameters.autoGain) >= 0.5f;

    outputGain = decibelsToGain (readOrZero (parameters.output));
    outputGainSmoothed.setTargetValue (outputGain);
}

// reset() also snaps a smoother to its target, so calling this during playback would cut running
// glides short. At 48 kHz, 20 ms is 960 steps and 80 ms is 3840.
void ParameterSnapshot::setSmootherRamps (double hostRate) noexcept
{
    const double rate = juce::jmax (1.0, hostRate);
    inputGainSmoothed.reset (rate, 0.020);
    adaptSmoothed.reset (rate, 0.030);
    stereoLinkSmoothed.reset (rate, 0.030);
    ffFbBlendSmoothed.reset (rate, 0.030);
    lowMidSmoothed.reset (rate, 0.060);
    midHighSmoothed.reset (rate, 0.060);
    warmthSmoothed.reset (rate, 0.080);
    processMixSmoothed.reset (rate, 0.020);
    outputGainSmoothed.reset (rate, 0.020);
    makeupGainSmoothed.reset (rate, 0.020);
}

void ParameterSnapshot::jumpSmoothersToTargets() noexcept
{
    inputGainSmoothed.setCurrentAndTargetValue (inputGain);
    adaptSmoothed.setCurrentAndTargetValue (adaptAmount);
    stereoLinkSmoothed.setCurrentAndTargetValue (stereoLinkAmount);
    ffFbBlendSmoothed.setCurrentAndTargetValue (ffFbBlend);
    lowMidSmoothed.setCurrentAndTargetValue (lowMidHz);
    midHighSmoothed.setCurrentAndTargetValue (midHighHz);
    warmthSmoothed.setCurrentAndTargetValue (warmthAmount);
    processMixSmoothed.setCurrentAndTargetValue (processOn ? 1.0f : 0.0f);
    outputGainSmoothed.setCurrentAndTargetValue (outputGain);
    // The make-up gain has no field of its own, so it is worked out again from the mode, just as
    // read() does.
    makeupGainSmoothed.setCurrentAndTargetValue (dsp::decibelsToGain (modeProfile (modeIndex).makeupDb));
}

// The two cutoffs glide separately, so the pair is limited again at each point along the way, not
// only at the targets.
std::pair<float, float> ParameterSnapshot::currentCrossoverCutoffs() const noexcept
{
    return CrossoverLimits::constrain (lowMidSmoothed.getCurrentValue(), midHighSmoothed.getCurrentValue());
}
} // namespace orlenta::engine

/*
 * Holds the processor's tuning tables per mode and per detector mode, and turns the host's
 * parameters into clamped values and glide targets. cacheParameterHandles looks the atomics up by
 * ID; updateRealtimeParameters then only loads them, stores the results in members and sets the
 * smoothers' targets. setSmootherRamps and jumpSmoothersToTargets set up those same smoothers, and
 * a jump uses the members from the last update, so the update has to come first.
 */
#include "PluginProcessor.h"
#include "processor/ParameterIds.h"

namespace
{
// ratio, upwardRatio, attackMs, releaseMs, gainAttackMs, gainReleaseMs, kneeDb, thresholdOffsetDb,
// upwardOffsetDb, adaptDepth, maxReductionDb, maxUpwardDb, makeupDb
constexpr TessaryAudioProcessor::ModeProfile profiles[] = {
    { 2.2f, 1.25f, 20.0f, 170.0f, 12.0f, 150.0f, 8.0f, 3.0f, 13.0f, 0.38f, 14.0f, 5.0f, 0.0f }, // Transparent
    { 3.8f, 1.35f, 10.0f, 120.0f, 7.0f, 100.0f, 6.0f, 1.0f, 10.5f, 0.55f, 18.0f, 6.5f, 1.6f },  // Punchy
    { 5.8f, 1.85f, 5.0f, 90.0f, 4.0f, 80.0f, 4.5f, -0.5f, 8.5f, 0.72f, 22.0f, 10.0f, 2.8f },    // Loud
    { 7.8f, 1.5f, 13.0f, 60.0f, 7.0f, 85.0f, 9.0f, -1.5f, 9.5f, 0.64f, 26.0f, 8.0f, 4.0f },     // Aggressive
};

// low-band floor (dB), low-band harmonic drive, drive depth, drive mix
constexpr TessaryAudioProcessor::ModeConstants constants[] = {
    { -12.0f, 1.06f, 0.55f, 0.10f },
    { -11.0f, 1.10f, 1.0f, 0.16f },
    { -10.0f, 1.14f, 1.5f, 0.22f },
    { -9.0f, 1.20f, 2.0f, 0.28f },
};

// detector high-passes (low, mid/high), band power averaging (fast, slow), coupling depth,
// low-band level trim, low-band harmonic amount
constexpr TessaryAudioProcessor::DetectorModeConstants detectorConstants[] = {
    { 30.0f, 27.0f, 0.08f, 1.8f, 0.14f, 1.0f, 0.11f },    // Instrument
    { 120.0f, 120.0f, 0.18f, 3.0f, 0.22f, 1.02f, 0.08f }, // Mix Bus
};

// A missing parameter, or a non-finite value from a misbehaving host, reads as 0 so that
// it can never reach a filter design or a smoother.
float readOrZero (const std::atomic<float>* value) noexcept
{
    // A relaxed load never blocks and gives no order between parameters, which are each read on
    // their own.
    const float v = value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
    return std::isfinite (v) ? v : 0.0f;
}

// -6 dB gives about 0.5 and 20 dB gives 10. At -100 dB and below the result is exactly 0, true
// silence instead of a tiny gain.
float decibelsToGain (float db) noexcept { return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f; }
} // namespace

// Clamps the index itself, so any integer returns a valid row: -1 gives the first, 9 the last. The
// rows follow the order of the MODE choice.
const TessaryAudioProcessor::ModeProfile& TessaryAudioProcessor::modeProfile (int index) noexcept
{
    return profiles[juce::jlimit (0, 3, index)];
}

const TessaryAudioProcessor::ModeConstants& TessaryAudioProcessor::modeConstants (int index) noexcept
{
    return constants[juce::jlimit (0, 3, index)];
}

const TessaryAudioProcessor::DetectorModeConstants& TessaryAudioProcessor::detectorModeConstants (
    DetectorMode mode) noexcept
{
    // Row 0 is Instrument and row 1 Mix Bus; the order of the table must stay in step with this
    // choice.
    return detectorConstants[mode == DetectorMode::mixBus ? 1 : 0];
}

void TessaryAudioProcessor::cacheParameterHandles()
{
    namespace id = ParameterIds;
    // getRawParameterValue searches by ID and returns null for an unknown one, which readOrZero
    // later turns into 0.
    auto handle = [this] (const char* parameterId) { return valueTreeState.getRawParameterValue (parameterId); };
    parameters.mode = handle (id::mode);
    parameters.gainCompMode = handle (id::gainCompMode);
    parameters.oversampling = handle (id::oversampling);
    parameters.lowMidHz = handle (id::lowMidHz);
    parameters.midHighHz = handle (id::midHighHz);
    parameters.input = handle (id::input);
    parameters.adapt = handle (id::adapt);
    parameters.stereoLink = handle (id::stereoLink);
    parameters.process = handle (id::process);
    parameters.ffFbBlend = handle (id::ffFbBlend);
    parameters.autoGain = handle (id::autoGain);
    parameters.output = handle (id::output);
    parameters.warmth = handle (id::warmth);
    parameters.color = handle (id::color);
}

// Changes targets and plain values only; where the smoothers stand now is left alone, so calling
// it often does not disturb a glide.
void TessaryAudioProcessor::updateRealtimeParameters()
{
    // Truncated, then clamped, so the mode is always 0 to 3 when it indexes the tables.
    modeIndex = juce::jlimit (0, 3, (int) readOrZero (parameters.mode));
    // A new MODE brings a new make-up gain (up to 4 dB apart); applied at once it is a click
    // on anything loud, so it glides like OUTPUT does.
    makeupGainSmoothed.setTargetValue (decibelsToGain (modeProfile (modeIndex).makeupDb));
    detectorMode = (int) readOrZero (detectorModeValue) > 0 ? DetectorMode::mixBus : DetectorMode::instrument;
    detectorType = (DetectorType) juce::jlimit (0, 2, (int) readOrZero (detectorTypeValue));
    gainCompMode = juce::jlimit (0, 2, (int) readOrZero (parameters.gainCompMode));
    // This is only the wish. activeOversampling follows once the processed side has faded out.
    oversamplingChoice = (int) readOrZero (parameters.oversampling) > 0 ? 1 : 0;

    // The low cutoff is settled first because the upper one is measured against it. A missing
    // value reads as 0 and ends up at 80 Hz.
    lowMidHz = juce::jlimit (80.0f, 700.0f, readOrZero (parameters.lowMidHz));
    const float midHigh = readOrZero (parameters.midHighHz);
    // Keeps the mid band at least 300 Hz wide: with 700 and 800 Hz set, the upper cutoff becomes
    // 1000. The lower bound never collides with the 9000 Hz limit, since it is 1000 at most.
    midHighHz = midHigh < lowMidHz + 300.0f ? lowMidHz + 300.0f : juce::jmin (midHigh, 9000.0f);
    lowMidSmoothed.setTargetValue (lowMidHz);
    midHighSmoothed.setTargetValue (midHighHz);

    inputGain = decibelsToGain (readOrZero (parameters.input));
    inputGainSmoothed.setTargetValue (inputGain);

    adaptAmount = juce::jlimit (0.0f, 1.0f, readOrZero (parameters.adapt) * 0.01f);
    stereoLinkAmount = juce::jlimit (0.0f, 1.0f, readOrZero (parameters.stereoLink) * 0.01f);
    // -100 gives 0, 0 gives 0.5 and 100 gives 1, so a missing parameter lands on the even blend.
    ffFbBlend =
        juce::jlimit (0.0f, 1.0f, 0.5f + 0.005f * juce::jlimit (-100.0f, 100.0f, readOrZero (parameters.ffFbBlend)));
    warmthAmount = juce::jlimit (0.0f, 1.0f, readOrZero (parameters.warmth) * 0.01f);
    adaptSmoothed.setTargetValue (adaptAmount);
    stereoLinkSmoothed.setTargetValue (stereoLinkAmount);
    ffFbBlendSmoothed.setTargetValue (ffFbBlend);
    warmthSmoothed.setTargetValue (warmthAmount);

    colorAmount = juce::jlimit (0.0f, 1.0f, readOrZero (parameters.color) * 0.01f);
    colorSmoothed.setTargetValue (juce::jmax (0.0f, colorAmount));

    // Values from 0.5 up count as on. The flag flips at once while the mix takes 20 ms to follow.
    processOn = readOrZero (parameters.process) >= 0.5f;
    processMixSmoothed.setTargetValue (processOn ? 1.0f : 0.0f);

    autoGainOn = readOrZero (parameters.autoGain) >= 0.5f;

    outputGain = decibelsToGain (readOrZero (parameters.output));
    outputGainSmoothed.setTargetValue (outputGain);

    // Uses the active path, not the choice read above, so the delay stays matched to the audio
    // still running until the switch happens.
    checkAlignmentDelay();
}

void TessaryAudioProcessor::setSmootherRamps()
{
    // Keeps a rate of 0, before the host has given one, out of the ramp lengths.
    const double rate = juce::jmax (1.0, currentSampleRate);
    inputGainSmoothed.reset (rate, 0.020);
    adaptSmoothed.reset (rate, 0.030);
    stereoLinkSmoothed.reset (rate, 0.030);
    ffFbBlendSmoothed.reset (rate, 0.030);
    // The crossovers glide over 60 ms, three times as long as the gains: 2880 samples at 48 kHz
    // against 960.
    lowMidSmoothed.reset (rate, 0.060);
    midHighSmoothed.reset (rate, 0.060);
    warmthSmoothed.reset (rate, 0.080);
    processMixSmoothed.reset (rate, 0.020);
    outputGainSmoothed.reset (rate, 0.020);
    makeupGainSmoothed.reset (rate, 0.020);
    // One ramp length serves both the fade-out and the fade-in of an oversampling change.
    oversamplingSwitchGain.reset (rate, 0.025);
}

// Skips the glides, so audio starts at the set values instead of sliding in from older ones. The
// ramp lengths stay as they are.
void TessaryAudioProcessor::jumpSmoothersToTargets()
{
    inputGainSmoothed.setCurrentAndTargetValue (inputGain);
    adaptSmoothed.setCurrentAndTargetValue (adaptAmount);
    stereoLinkSmoothed.setCurrentAndTargetValue (stereoLinkAmount);
    ffFbBlendSmoothed.setCurrentAndTargetValue (ffFbBlend);
    lowMidSmoothed.setCurrentAndTargetValue (lowMidHz);
    midHighSmoothed.setCurrentAndTargetValue (midHighHz);
    warmthSmoothed.setCurrentAndTargetValue (warmthAmount);
    colorSmoothed.setCurrentAndTargetValue (colorAmount);
    processMixSmoothed.setCurrentAndTargetValue (processOn ? 1.0f : 0.0f);
    outputGainSmoothed.setCurrentAndTargetValue (outputGain);
    // Computed from the mode again because no member stores it; Aggressive's 4 dB gives a gain of
    // about 1.58.
    makeupGainSmoothed.setCurrentAndTargetValue (decibelsToGain (modeProfile (modeIndex).makeupDb));
    // Gain 1 is the resting value outside an oversampling change, with the processed side fully
    // heard.
    oversamplingSwitchGain.setCurrentAndTargetValue (1.0f);
}

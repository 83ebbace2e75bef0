/*
 * Brings buffers, rings, detectors and switching state to a fresh start. prepareEngine relies on
 * maxChunkSamples and currentSampleRate being set beforehand, and sizes the buffers before
 * clearing them. resetEngine keeps those sizes and clears the processed path's filters, detectors
 * and rings in place. Both take the chosen oversampling path at once instead of fading over to it.
 */
#include "PluginProcessor.h"

// Bringing the engine to a known state: fully in prepareToPlay (sizes, coefficients,
// smoothers), and without touching smoothers or the snapshot in reset().

void TessaryAudioProcessor::clearRings() noexcept
{
    for (auto* rings : { &bypassDryRing, &dryReferenceRing, &alignmentRing })
        for (auto& ring : *rings)
            ring.fill (0.0f);
    for (auto& ring : lookaheadRing)
        ring.fill (0.0f);
    bypassDryWriteIndex = dryReferenceWriteIndex = alignmentWriteIndex = lookaheadWriteIndex = 0;
}

void TessaryAudioProcessor::resetDetectorState() noexcept
{
    for (auto& channel : bandDynamics)
        for (auto& band : channel)
            band.resetState();
    for (auto& channel : feedbackLevel)
        channel.fill (0.0f);
    // Both averages restart from the same small power, 1e-8 or -80 dB, rather than zero, and the
    // flag drops with them so that it does not vouch for levels that are gone.
    bandPowerFast.fill (1.0e-8f);
    bandPowerSlow.fill (1.0e-8f);
    bandPowerPrimed = false;
}

void TessaryAudioProcessor::prepareEngine (int numChannels)
{
    preparedChannels = numChannels;
    bypassDryBuffer.setSize (numChannels, maxChunkSamples);
    inputCopyBuffer.setSize (numChannels, maxChunkSamples);
    bypassDryBuffer.clear();
    inputCopyBuffer.clear();
    clearRings();

    for (auto& channel : bandDynamics)
        for (auto& band : channel)
            band.invalidateCache();
    resetDetectorState();
    resetToneStages();
    for (auto& channel : colorState)
        channel.fill (0.0f);
    colorCrestEnvelope = 0.0f;

    computeLoudnessCoefficients();
    resetAutoGainFilters();

    updateRealtimeParameters();
    setSmootherRamps();
    jumpSmoothersToTargets();

    activeOversampling = oversamplingChoice;
    oversamplingSwitchState = 0;
    oversamplingSwitchHoldSamples = 0;

    // The ramp lasts 0.65 s, 31200 samples at 48 kHz; the inner limit covers a rate of zero and
    // the outer one keeps the length at one or more.
    autoGainRampLength = juce::jmax (1, (int) std::round (0.65 * juce::jmax (1.0, currentSampleRate)));
    crossoverSampleRate = 0.0;
    oversampledSectionPaused = false;
}

// The states of every filter of the processed path (not of the resync copies, which are
// scratch); coefficients stay.
void TessaryAudioProcessor::clearProcessedPathFilters() noexcept
{
    for (auto& split : crossover)
        split.reset();
    for (size_t channel = 0; channel < 2; ++channel)
    {
        for (auto& filter : detectorHighPass[channel])
            filter.reset();
        for (auto& filter : feedbackHighPass[channel])
            filter.reset();
        lowBandDcBlock[channel].reset();
        warmthLowPass[channel].reset();
        warmthHighCut[channel].reset();
    }
    for (auto& channel : colorState)
        channel.fill (0.0f);
}

void TessaryAudioProcessor::resetEngine()
{
    clearProcessedPathFilters();
    resetAutoGainFilters();

    resetDetectorState();
    resetToneStages();
    clearRings();

    activeOversampling = oversamplingChoice;
    oversamplingSwitchState = 0;
    oversamplingSwitchHoldSamples = 0;
    // A reset can land in the middle of a path switch. State, hold and gain go back together, or
    // the processed side could stay faded down with no switch left to raise it.
    oversamplingSwitchGain.setCurrentAndTargetValue (1.0f);
    crossoverSampleRate = 0.0;
    oversampledSectionPaused = false;

    // This follows the path choice above, because the delay depends on which path is active.
    checkAlignmentDelay();
    restartRunningDecisions (true);
}

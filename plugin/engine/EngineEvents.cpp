#include "engine/Engine.h"

// What each event does to the stages. These are the only places where engine state is cleared:
//   prepare         everything sized, every coefficient computed, every state cleared
//   host reset      every state cleared (the chosen oversampling path taken at once)
//   rate change     the oversampled stages prepared for their new rate
//   path switch     the new path's stages start from nothing
//   section resume  the audio held in the oversampled section's filters and delays is dropped,
//                   the detectors' levels and the auto-gain averages carry on
// All of them run with the host not processing, or on the audio thread between chunks.

namespace orlenta::engine
{
void Engine::prepare (double sampleRate, int maxChunkSize, int numChannels)
{
    currentSampleRate = sampleRate;
    maxChunkSamples = juce::jmax (1, maxChunkSize);
    preparedChannels = numChannels;

    parameters.read();
    parameters.setSmootherRamps (currentSampleRate);
    parameters.jumpSmoothersToTargets();

    oversampling.prepare (numChannels, maxChunkSamples, currentSampleRate, parameters.oversamplingChoice);
    rings.prepare (numChannels, maxChunkSamples);
    silenceWatch.prepare (currentSampleRate);
    resyncMeasurementSamples = juce::jmax (1, (int) std::round (0.01 * juce::jmax (1.0, currentSampleRate)));
    autoGain.prepare (currentSampleRate);
    updateLatency (true);

    prepareOversampledStages (currentSampleRate * oversampling.activeFactor());
    // A prepare starts the oversampled glides where the parameters stand now.
    toneStages.setTargets (parameters.colorAmount, parameters.modeIndex);
    bandDynamics.setFloorTarget (parameters.modeIndex);

    oversampledSectionPaused = false;
    restartRunningDecisions (false);
}

void Engine::onHostReset()
{
    const auto previousPath = oversampling.activePath();
    oversampling.resetTo (parameters.oversamplingChoice);

    if (oversampling.activePath() != previousPath)
    {
        prepareOversampledStages (currentSampleRate * oversampling.activeFactor());
    }
    else
    {
        bandSplit.reset();
        bandDynamics.reset();
        lowBandHarmonics.reset();
        toneStages.reset();
    }
    rings.reset();
    silenceWatch.reset();
    autoGain.resetFilters();
    oversampledSectionPaused = false;

    updateAlignmentDelay();
    restartRunningDecisions (true);
}

void Engine::prepareOversampledStages (double oversampledRate)
{
    bandSplit.prepare (oversampledRate);
    const auto [lowMid, midHigh] = parameters.currentCrossoverCutoffs();
    bandSplit.setCrossovers (lowMid, midHigh);
    bandDynamics.prepare (oversampledRate);
    lowBandHarmonics.prepare (oversampledRate);
    toneStages.prepare (oversampledRate);
}

// The processed side has faded out: switch paths while the listener hears only the aligned
// dry signal, and start the new path from nothing. Auto gain keeps its averages: it measures
// nothing until the change is over (see processChunk), by when the alignment ring holds the new
// path's audio; seeding them afresh from the new path's first, still settling chunks would
// swell the correction by over a decibel for seconds.
void Engine::onPathSwitch()
{
    const int holdSamples =
        juce::jmax (reportedLatencySamples, (int) std::round (0.05 * juce::jmax (1.0, currentSampleRate)));
    oversampling.switchTo (parameters.oversamplingChoice, holdSamples);

    prepareOversampledStages (currentSampleRate * oversampling.activeFactor());
    rings.alignmentRing.clear();
    rings.lookaheadRing.clear();

    bandDynamics.restartMixBusResync (parameters.detectorMode, false);
    updateAlignmentDelay();
}

// The oversampled section stood still while the processed side was faded out. Its filters,
// lookahead rings and oversampler still hold audio from before the pause, which would play
// into the fade-in; the detectors' levels and the auto-gain averages carry on instead.
void Engine::onSectionResume() noexcept
{
    if (auto* oversampler = oversampling.activeOversampler())
        oversampler->reset();
    bandSplit.reset();
    bandDynamics.forgetAudio();
    lowBandHarmonics.reset();
    toneStages.forgetAudio();
    rings.lookaheadRing.clear();
}

void Engine::restartRunningDecisions (bool keepLastDetectorMode)
{
    if (! keepLastDetectorMode)
        lastDetectorMode = parameters.detectorMode;

    outputStage.restart (parameters.processOn);
    bandDynamics.forgetAppliedGains();
    bandDynamics.restartMixBusResync (parameters.detectorMode, false);
    autoGain.restart (parameters.autoGainOn, alignmentDelaySamples);
}
} // namespace orlenta::engine

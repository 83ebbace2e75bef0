#include "engine/Engine.h"

#include "dsp/Curves.h"

// The order of the stages inside one chunk. Every stage here runs on the audio thread against
// buffers sized in prepare.

namespace orlenta::engine
{

void Engine::processChunk (juce::AudioBuffer<float>& chunk, HostState host)
{
    const int n = chunk.getNumSamples();
    startChunk (n, host.transportPlaying);

    const bool chunkIsSilent = inputStage.process (chunk, parameters.inputGainSmoothed, rings, reportedLatencySamples);
    if (taps != nullptr)
        taps->inputTapped (chunk);
    if (parameters.autoGainOn)
        autoGain.measureInput (chunk);
    if (inputStage.resumesAfterSilence (chunkIsSilent, n, parameters.detectorMode, currentSampleRate))
        bandDynamics.startMixBusResync (false);

    const auto& processMix = parameters.processMixSmoothed;
    const bool processFading = processMix.isSmoothing() || processMix.getCurrentValue() > 0.001f;
    const bool wetPathNeeded =
        parameters.processOn || (parameters.autoGainOn && ! outputStage.processIdleLong) || processFading;

    const bool sectionRuns = wetPathNeeded || oversampling.state() != OversamplingSwitch::SwitchState::idle;
    if (sectionRuns && oversampledSectionPaused)
        onSectionResume();
    // WARMTH's glide moves on with the host's samples, whether the tone stages hear it or not.
    if (! (sectionRuns && runOversampledSection (chunk, chunkIsSilent)))
        for (int i = 0; i < n; ++i)
            parameters.warmthSmoothed.getNextValue();
    oversampledSectionPaused = ! sectionRuns;

    // Auto gain measures the processed side while it is heard, and not through an oversampling
    // change (faded out, then a new path settling in).
    const bool wetHeld = outputStage.wetHoldSamples > 0;
    const bool measuring =
        wetPathNeeded && parameters.autoGainOn && oversampling.state() == OversamplingSwitch::SwitchState::idle;
    runOutputStage (chunk, host.bypassed, measuring, processFading);
    finishChunk (n, chunk.getNumChannels(), wetHeld, measuring);
}

// The parameters are read, and the decisions that follow from them and from the host are taken:
// a restored state, the transport, an oversampling change, PROCESS idling, a new detector mode,
// AUTO_GAIN switched.
void Engine::startChunk (int numSamples, bool transportPlaying)
{
    const bool restored = restoredStateWaiting.exchange (false);
    parameters.read();

    if (restored)
        restartRunningDecisions (false);

    if (oversampling.readyToSwitch (parameters.oversamplingChoice))
        onPathSwitch();

    outputStage.followProcess (parameters.processOn, transportPlaying, numSamples, currentSampleRate,
                               alignmentDelaySamples, parameters.processMixSmoothed);

    const auto detectorMode = parameters.detectorMode;
    const bool detectorModeChanged = detectorMode != lastDetectorMode;
    if (detectorModeChanged)
    {
        bandDynamics.restartMixBusResync (detectorMode, true);
        inputStage.restartSilenceWatch (detectorMode == DetectorMode::mixBus);
    }

    const bool autoGainOn = parameters.autoGainOn;
    if (autoGainOn != autoGain.wasOn())
    {
        if (autoGainOn)
            autoGain.restart (true, alignmentDelaySamples);
        else
            autoGain.stop();
    }
    else if (autoGainOn && detectorModeChanged)
    {
        autoGain.restart (true, alignmentDelaySamples);
    }

    lastDetectorMode = detectorMode;
}

void Engine::runOutputStage (juce::AudioBuffer<float>& chunk, bool hostBypassed, bool measuring,
                             bool processFadingAtStart)
{
    const bool autoGainApplies = parameters.autoGainOn && (parameters.processOn || processFadingAtStart);
    const OutputStage::Gains gains { parameters.processMixSmoothed, oversampling.oversamplingSwitchGain,
                                     parameters.outputGainSmoothed, parameters.makeupGainSmoothed,
                                     autoGainApplies ? orlenta::dsp::decibelsToGain (autoGain.appliedCorrectionDb())
                                                     : 1.0f };
    outputStage.process (chunk, hostBypassed, rings, alignmentDelaySamples, reportedLatencySamples, gains,
                         measuring ? &autoGain : nullptr);
    if (taps != nullptr)
        taps->outputTapped (chunk);
}

void Engine::finishChunk (int numSamples, int numChannels, bool wetHeldAtOutput, bool measuring)
{
    if (wetHeldAtOutput)
        outputStage.wetHoldSamples = juce::jmax (0, outputStage.wetHoldSamples - numSamples);

    oversampling.finishChunk (numSamples);
    autoGain.finishChunk (numSamples, numChannels, parameters.gainCompMode, measuring);
}
} // namespace orlenta::engine

#include "engine/Engine.h"

#include "dsp/Curves.h"

// The order of the stages inside one chunk. Every stage here runs on the audio thread against
// buffers sized in prepare.

namespace orlenta::engine
{
void Engine::processBlock (juce::AudioBuffer<float>& block, HostState host)
{
    const int numChannels = juce::jmin (block.getNumChannels(), maxChannels);
    const int numSamples = block.getNumSamples();
    for (int start = 0; start < numSamples;)
    {
        startChunk();
        const float* input[maxChannels] {};
        for (int c = 0; c < numChannels; ++c)
            input[c] = block.getReadPointer (c, start);
        const int length = cutChunk (input, numChannels, numSamples - start);

        // A view into the block: nothing is copied or allocated.
        juce::AudioBuffer<float> chunk (block.getArrayOfWritePointers(), numChannels, start, length);
        processChunk (chunk, host);
        start += length;
    }
}

// Where the chunk that starts here ends. Chunks end at the auto gain's update points and where a
// step of an oversampling change ends, so that both take effect at the same host samples
// whatever the host's block size. In Mix Bus, where programme comes back after a pause the
// detectors are to be re-seeded, and a waiting resync measures the programme from its first
// sample on: both must start a chunk, and the measurement must end one.
int Engine::cutChunk (const float* const* input, int numChannels, int available) noexcept
{
    int length =
        juce::jmin (available, maxChunkSamples, autoGain.samplesToNextUpdate(), oversampling.samplesToNextStep());
    const bool mixBus = parameters.detectorMode == DetectorMode::mixBus;
    if (mixBus)
    {
        const auto onset = silenceWatch.next (input, numChannels);
        if (onset.resumes)
            bandDynamics.startMixBusResync (false);
        if (onset.programme && bandDynamics.mixBusResyncWaiting() && bandDynamics.resyncSamplesLeft() == 0)
            bandDynamics.beginResyncMeasurement (resyncMeasurementSamples);
        if (bandDynamics.resyncSamplesLeft() > 0)
            length = juce::jmin (length, bandDynamics.resyncSamplesLeft());
    }
    return silenceWatch.walk (input, numChannels, length, mixBus);
}

void Engine::processChunk (juce::AudioBuffer<float>& chunk, HostState host)
{
    const int n = chunk.getNumSamples();
    outputStage.followProcess (parameters.processOn, host.transportPlaying, n, currentSampleRate, alignmentDelaySamples,
                               parameters.processMixSmoothed);

    const bool chunkIsSilent = inputStage.process (chunk, parameters.inputGainSmoothed, rings, reportedLatencySamples);
    if (taps != nullptr)
        taps->inputTapped (chunk);
    if (parameters.autoGainOn)
        autoGain.measureInput (chunk);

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

// The parameters are read, and the decisions that follow from them are taken before the chunk
// is cut: a restored state, an oversampling change, a new detector mode, AUTO_GAIN switched.
// PROCESS idling, which counts the chunk's samples, follows at the start of processChunk.
void Engine::startChunk()
{
    const bool restored = restoredStateWaiting.exchange (false);
    parameters.read();

    if (restored)
        restartRunningDecisions (false);

    if (oversampling.readyToSwitch (parameters.oversamplingChoice))
        onPathSwitch();

    const auto detectorMode = parameters.detectorMode;
    const bool detectorModeChanged = detectorMode != lastDetectorMode;
    if (detectorModeChanged)
        bandDynamics.restartMixBusResync (detectorMode, true);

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

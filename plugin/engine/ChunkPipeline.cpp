#include "PluginProcessor.h"

// The order of the stages inside one chunk, the input and output stages and the dry paths.
// Every stage here runs on the audio thread against buffers sized in prepareToPlay.

namespace
{
float decibelsToGain (float db) noexcept { return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f; }

// One NaN or infinity from the host would otherwise settle in every filter and detector
// state and silence the plug-in for good; absurd levels are held to +100 dBFS so that no
// power or level computed from them can overflow.
float sanitise (float x) noexcept
{
    constexpr float limit = 1.0e5f;
    return std::isnan (x) ? 0.0f : juce::jlimit (-limit, limit, x);
}
} // namespace

void TessaryAudioProcessor::processChunk (juce::AudioBuffer<float>& chunk, bool hostBypassed)
{
    const int n = chunk.getNumSamples();

    startChunk (n);
    const bool chunkIsSilent = runInputStage (chunk);

    const bool processFading = processMixSmoothed.isSmoothing() || processMixSmoothed.getCurrentValue() > 0.001f;
    const bool wetPathNeeded = processOn || (autoGainOn && ! processIdleLong) || processFading;

    const float warmthStart = juce::jlimit (0.0f, 1.0f, warmthSmoothed.getCurrentValue());
    const float warmthEnd = juce::jlimit (0.0f, 1.0f, warmthSmoothed.skip (n));

    const bool sectionRuns = wetPathNeeded || oversamplingSwitchState != 0;
    if (sectionRuns)
    {
        if (oversampledSectionPaused)
            forgetProcessedPathAudio();
        runOversampledSection (chunk, chunkIsSilent, warmthStart, warmthEnd);
    }
    oversampledSectionPaused = ! sectionRuns;

    const bool wetHeld = wetHoldSamples > 0;
    const bool measuring = wetPathNeeded && autoGainOn;
    runOutputStage (chunk, hostBypassed, measuring, processFading);
    finishChunk (n, chunk.getNumChannels(), wetHeld, measuring);
}

//==============================================================================
void TessaryAudioProcessor::startChunk (int numSamples)
{
    const bool restored = stateResetPending.exchange (false);
    updateRealtimeParameters();

    if (restored)
        restartRunningDecisions (false);

    transportPlaying = true;
    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
            transportPlaying = position->getIsPlaying();

    beginOversamplingChangeIfNeeded();

    const double sr = juce::jmax (1.0, currentSampleRate);
    if (processOn)
    {
        const bool wasIdleLong = processIdleLong;
        processIdleSeconds = 0.0;
        processIdleLong = false;

        // After a long idle the alignment ring still holds unprocessed audio: keep the
        // processed side silent until it has flushed, then fade it in.
        if (! previousProcessOn && wasIdleLong)
        {
            wetHoldSamples = alignmentDelaySamples;
            processMixSmoothed.setCurrentAndTargetValue (0.0f);
            processMixSmoothed.setTargetValue (1.0f);
        }
    }
    else
    {
        if (previousProcessOn || transportPlaying)
        {
            processIdleSeconds = 0.0;
            processIdleLong = false;
        }
        if (! transportPlaying)
        {
            processIdleSeconds += numSamples / sr;
            if (processIdleSeconds >= 2.0)
                processIdleLong = true;
        }
    }
    previousProcessOn = processOn;

    const bool detectorModeChanged = detectorMode != lastDetectorMode;
    if (detectorModeChanged)
    {
        restartMixBusResync (true);
        silenceSamples = 0;
        silenceArmed = detectorMode == DetectorMode::mixBus;
    }

    if (autoGainOn != previousAutoGainOn)
    {
        if (autoGainOn)
            restartAutoGain();
        else
            stopAutoGain();
    }
    else if (autoGainOn && detectorModeChanged)
    {
        restartAutoGain();
    }

    lastDetectorMode = detectorMode;
}

void TessaryAudioProcessor::restartRunningDecisions (bool keepLastDetectorMode)
{
    if (! keepLastDetectorMode)
        lastDetectorMode = detectorMode;

    previousProcessOn = processOn;
    processIdleSeconds = 0.0;
    processIdleLong = false;
    wetHoldSamples = 0;
    silenceSamples = 0;
    silenceArmed = true;

    lastAppliedGainDb = {};
    restartMixBusResync (false);

    restartAutoGain();
}

// The oversampled section stood still while the processed side was faded out. Its filters,
// lookahead rings and oversampler still hold audio from before the pause, which would play
// into the fade-in; the detectors' levels and the auto-gain averages carry on instead.
void TessaryAudioProcessor::forgetProcessedPathAudio() noexcept
{
    if (auto* oversampler = activeOversampler())
        oversampler->reset();
    clearProcessedPathFilters();
    for (auto& ring : lookaheadRing)
        ring.fill (0.0f);
    lookaheadWriteIndex = 0;
    for (auto& channel : feedbackLevel)
        channel.fill (0.0f);
}

//==============================================================================
bool TessaryAudioProcessor::runInputStage (juce::AudioBuffer<float>& chunk)
{
    const int n = chunk.getNumSamples();
    const int numChannels = chunk.getNumChannels();
    const int bypassDelay = reportedLatencySamples;

    for (int i = 0; i < n; ++i)
    {
        const float gain = inputGainSmoothed.getNextValue();
        for (int c = 0; c < numChannels; ++c)
        {
            auto& ring = bypassDryRing[(size_t) c];
            const float raw = chunk.getSample (c, i);
            ring[(size_t) bypassDryWriteIndex] = raw;
            bypassDryBuffer.setSample (c, i, ring[(size_t) ((bypassDryWriteIndex - bypassDelay) & ringMask)]);
            chunk.setSample (c, i, sanitise (raw * gain));
        }
        bypassDryWriteIndex = (bypassDryWriteIndex + 1) & ringMask;
    }

    inputAnalyzer.pushBlock (chunk);

    double power = 0.0;
    for (int c = 0; c < numChannels; ++c)
    {
        inputCopyBuffer.copyFrom (c, 0, chunk, c, 0, n);
        const auto* x = chunk.getReadPointer (c);
        for (int i = 0; i < n; ++i)
            power += (double) x[i] * (double) x[i];
    }
    const double meanPower = power / juce::jmax (1, n * numChannels);
    const double levelDb = juce::jmax (-120.0, 20.0 * std::log10 (std::sqrt (juce::jmax (1.0e-12, meanPower))));
    const bool silent = levelDb < -70.0;

    autoGainInputSum = 0.0;
    autoGainOutputSum = 0.0;
    if (autoGainOn)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto& chain = inputLoudnessFilters[(size_t) c];
            const auto* x = chunk.getReadPointer (c);
            for (int i = 0; i < n; ++i)
            {
                const double y = chain.process (x[i]);
                autoGainInputSum += y * y;
            }
        }
    }

    if (detectorMode == DetectorMode::mixBus)
    {
        // Playback that resumes after a pause re-seeds the detectors instead of letting them
        // overreact to levels remembered from before the silence.
        if (silent)
        {
            silenceSamples = juce::jmin (silenceSamples + n, 1 << 26);
            silenceArmed = true;
        }
        else
        {
            const int minimumSilence = juce::jmax (1, (int) std::round (0.05 * juce::jmax (1.0, currentSampleRate)));
            if (silenceArmed && silenceSamples >= minimumSilence)
                startMixBusResync (false);
            silenceSamples = 0;
            silenceArmed = false;
        }
    }
    else
    {
        silenceSamples = 0;
        silenceArmed = false;
    }

    return silent;
}

//==============================================================================
void TessaryAudioProcessor::runOutputStage (juce::AudioBuffer<float>& chunk, bool hostBypassed, bool measuring,
                                            bool processFadingAtStart)
{
    const int n = chunk.getNumSamples();
    const int numChannels = chunk.getNumChannels();

    const float autoGainFactor =
        autoGainOn && (processOn || processFadingAtStart) ? decibelsToGain (appliedAutoGainCorrectionDb()) : 1.0f;
    const int unaligned = measuring ? juce::jlimit (0, n, autoGainUnalignedSamples) : 0;
    const bool holdWet = wetHoldSamples > 0;
    const int alignDelay = alignmentDelaySamples;
    const int dryDelay = reportedLatencySamples;

    for (int i = 0; i < n; ++i)
    {
        const float mix = holdWet ? 0.0f : processMixSmoothed.getNextValue();
        const float switchGain = oversamplingSwitchGain.getNextValue();
        const float outputGainNow = outputGainSmoothed.getNextValue();
        const float makeup = makeupGainSmoothed.getNextValue();
        const float wet = mix * switchGain;

        for (int c = 0; c < numChannels; ++c)
        {
            auto& aligned = alignmentRing[(size_t) c];
            auto& dry = dryReferenceRing[(size_t) c];

            const float processed = chunk.getSample (c, i) * makeup;
            aligned[(size_t) alignmentWriteIndex] = processed;
            const float processedAligned = aligned[(size_t) ((alignmentWriteIndex - alignDelay) & ringMask)];

            dry[(size_t) dryReferenceWriteIndex] = inputCopyBuffer.getSample (c, i);
            const float reference = dry[(size_t) ((dryReferenceWriteIndex - dryDelay) & ringMask)];

            if (measuring)
            {
                // Until the alignment ring holds processed audio, measure what enters it.
                const double y =
                    outputLoudnessFilters[(size_t) c].process (i < unaligned ? processed : processedAligned);
                autoGainOutputSum += y * y;
            }

            const float out = hostBypassed
                                  ? bypassDryBuffer.getSample (c, i)
                                  : reference + (processedAligned * autoGainFactor * outputGainNow - reference) * wet;
            chunk.setSample (c, i, out);
        }

        alignmentWriteIndex = (alignmentWriteIndex + 1) & ringMask;
        dryReferenceWriteIndex = (dryReferenceWriteIndex + 1) & ringMask;
    }

    outputAnalyzer.pushBlock (chunk);
}

void TessaryAudioProcessor::finishChunk (int numSamples, int numChannels, bool wetHeldAtOutput, bool measuring)
{
    if (measuring)
        autoGainUnalignedSamples = juce::jmax (0, autoGainUnalignedSamples - numSamples);

    if (wetHeldAtOutput)
        wetHoldSamples = juce::jmax (0, wetHoldSamples - numSamples);

    finishOversamplingChangeStep (numSamples);

    if (measuring)
        updateAutoGainCorrection (numSamples, numChannels);
}

/*
 * Changes between the 2x and 4x oversampling paths behind a fade, and pads the active path's
 * latency up to the reported one. oversamplingSwitchState runs 0 idle, 1 fading out, 2 holding, 3
 * fading in, then 0 again. beginOversamplingChangeIfNeeded makes the steps to 1 and 2,
 * finishOversamplingChangeStep those to 3 and 0, so a choice made during the hold or the fade-in
 * waits for the next idle state.
 */
#include "PluginProcessor.h"

namespace
{
// Rounds instead of truncating, so a latency stored as 3.9999 counts as 4 samples, not 3.
int wholeSamples (float latency) noexcept { return (int) std::round (latency); }

// log2Factor is an exponent: 1 gives the 2x path, 2 gives 4x.
std::unique_ptr<juce::dsp::Oversampling<float>> makeProbe (size_t log2Factor)
{
    auto oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        2, log2Factor, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    oversampler->setUsingIntegerLatency (true);
    oversampler->initProcessing (512);
    return oversampler;
}
} // namespace

std::pair<int, int> TessaryAudioProcessor::getOversamplingLatencySamples() const
{
    if (oversampler2x != nullptr && oversampler4x != nullptr)
        return { wholeSamples (oversampler2x->getLatencyInSamples()),
                 wholeSamples (oversampler4x->getLatencyInSamples()) };

    // Before the first prepareToPlay the latency still has to be known (hosts ask for it
    // right after construction); the filters' latency does not depend on the rate.
    static const std::pair<int, int> fallbackLatencies = [] {
        // Built once, on the first call that gets here; each probe is destroyed as soon as its
        // latency has been read, and later calls only return the stored pair.
        return std::pair<int, int> { wholeSamples (makeProbe (1)->getLatencyInSamples()),
                                     wholeSamples (makeProbe (2)->getLatencyInSamples()) };
    }();
    return fallbackLatencies;
}

juce::dsp::Oversampling<float>* TessaryAudioProcessor::activeOversampler() const noexcept
{
    // Any value other than 1 selects 2x. The result is null until that oversampler exists, so
    // callers check it.
    return activeOversampling == 1 ? oversampler4x.get() : oversampler2x.get();
}

void TessaryAudioProcessor::checkAlignmentDelay()
{
    const int activeLatency = oversamplingLatencySamples[activeOversampling == 1 ? 1u : 0u];
    // Lookahead, path latency and this delay add up to the reported latency. With 100 reported, 60
    // of lookahead and 25 in the path, the delay is 15; the clamp keeps it inside the ring.
    const int delay = juce::jlimit (0, ringMask, reportedLatencySamples - (lookaheadSamples + activeLatency));

    if (delay != alignmentDelaySamples)
    {
        alignmentDelaySamples = delay;
        onAlignmentDelayChanged();
    }
}

void TessaryAudioProcessor::beginOversamplingChangeIfNeeded()
{
    if (oversamplingSwitchState == 0 && oversamplingChoice != activeOversampling)
    {
        oversamplingSwitchGain.setTargetValue (0.0f);
        oversamplingSwitchState = 1;
    }

    // The path changes only at the bottom of the fade, at a gain of 0.0001 (-80 dB) or less. Until
    // then each call returns here, and the choice that counts is the one standing when the fade
    // ends.
    if (oversamplingSwitchState != 1 || oversamplingSwitchGain.isSmoothing()
        || oversamplingSwitchGain.getCurrentValue() > 0.0001f)
        return;

    // Faded out: switch paths while the listener hears only the aligned dry signal.
    activeOversampling = oversamplingChoice;
    if (auto* oversampler = activeOversampler())
        oversampler->reset();

    crossoverSampleRate = 0.0;

    alignmentWriteIndex = 0;
    lookaheadWriteIndex = 0;
    for (auto& channel : feedbackLevel)
        channel.fill (0.0f);
    for (auto& ring : lookaheadRing)
        ring.fill (0.0f);
    for (auto& ring : alignmentRing)
        ring.fill (0.0f);

    // The powers restart at 1e-8 (-80 dB) instead of zero.
    bandPowerFast.fill (1.0e-8f);
    bandPowerSlow.fill (1.0e-8f);
    outputPowerEnvelope = 1.0e-8f;
    bandPowerPrimed = false;

    resetAutoGainFilters();
    autoGainPrimed = false;
    autoGainUnalignedSamples = alignmentDelaySamples;

    if (detectorMode == DetectorMode::mixBus)
        startMixBusResync (false);

    // Must follow the change of activeOversampling, because the delay is worked out from the
    // active path's latency.
    checkAlignmentDelay();

    // The hold lasts 50 ms or the reported latency, whichever is longer: at 48 kHz at least 2400
    // samples.
    oversamplingSwitchHoldSamples =
        juce::jmax (reportedLatencySamples, (int) std::round (0.05 * juce::jmax (1.0, currentSampleRate)));
    oversamplingSwitchState = 2;
}

void TessaryAudioProcessor::finishOversamplingChangeStep (int numSamples)
{
    if (oversamplingSwitchState == 2)
    {
        // Counts in whole calls: 2400 samples in steps of 512 take five calls, the last one
        // clamped at 0.
        oversamplingSwitchHoldSamples = juce::jmax (0, oversamplingSwitchHoldSamples - numSamples);
        if (oversamplingSwitchHoldSamples == 0)
        {
            oversamplingSwitchGain.setTargetValue (1.0f);
            oversamplingSwitchState = 3;
        }
    }
    else if (oversamplingSwitchState == 3 && ! oversamplingSwitchGain.isSmoothing()
             && oversamplingSwitchGain.getCurrentValue() >= 0.9999f)
    {
        oversamplingSwitchState = 0;
    }
}

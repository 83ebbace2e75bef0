/*
 * Tracks how long the processed side has been unneeded, then crossfades it with the dry input.
 * followProcess comes before process in a chunk, since it may set the hold and restart the mix
 * glide that process reads. Within process every sample passes through the rings and gains even
 * under host bypass, so leaving bypass finds them up to date.
 */
#include "engine/OutputStage.h"

namespace orlenta::engine
{
void OutputStage::followProcess (bool processOn, bool transportPlaying, int numSamples, double hostRate,
                                 int alignmentDelaySamples, Smoother& processMix) noexcept
{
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
            processMix.setCurrentAndTargetValue (0.0f);
            processMix.setTargetValue (1.0f);
        }
    }
    else
    {
        // Playback restarts the count and ends a long idle even while PROCESS stays off. With the
        // transport stopped, the chunk that turns PROCESS off already counts: 480 samples at 48
        // kHz add 10 ms.
        if (previousProcessOn || transportPlaying)
        {
            processIdleSeconds = 0.0;
            processIdleLong = false;
        }
        if (! transportPlaying)
        {
            processIdleSeconds += numSamples / juce::jmax (1.0, hostRate);
            if (processIdleSeconds >= 2.0)
                processIdleLong = true;
        }
    }
    previousProcessOn = processOn;
}

void OutputStage::process (juce::AudioBuffer<float>& chunk, bool hostBypassed, DelayRings& rings, int alignmentDelay,
                           int dryDelay, const Gains& gains, AutoGain* measurement) noexcept
{
    const int n = chunk.getNumSamples();
    const int numChannels = chunk.getNumChannels();
    const bool holdWet = wetHoldSamples > 0;
    const int unaligned = measurement != nullptr ? measurement->unalignedSamples (n) : 0;

    for (int i = 0; i < n; ++i)
    {
        // A hold covers the whole chunk, even if fewer samples remain. The mix glide is not
        // advanced meanwhile, so the fade-in starts from zero once the hold is over.
        const float mix = holdWet ? 0.0f : gains.processMix.getNextValue();
        const float switchGain = gains.oversamplingSwitch.getNextValue();
        const float outputGainNow = gains.outputGain.getNextValue();
        const float makeup = gains.makeupGain.getNextValue();
        const float wet = mix * switchGain;

        for (int c = 0; c < numChannels; ++c)
        {
            // Make-up is part of what auto gain measures, but the correction and OUTPUT are
            // applied after the measurement, so the correction does not feed back into its own
            // reading.
            const float processed = chunk.getSample (c, i) * makeup;
            const float processedAligned = rings.alignmentRing.push (c, processed, alignmentDelay);
            const float reference = rings.dryReferenceRing.push (c, rings.inputCopyBuffer.getSample (c, i), dryDelay);

            // Until the alignment ring holds processed audio, measure what enters it.
            if (measurement != nullptr)
                measurement->measureOutputSample (c, i < unaligned ? processed : processedAligned);

            // A wet of 0 leaves exactly the dry reference. With a reference of 0.2, a processed
            // sample of 0.5 after its gains and a wet of 0.5, the result is 0.35.
            const float out = hostBypassed
                                  ? rings.bypassDryBuffer.getSample (c, i)
                                  : reference + (processedAligned * gains.autoGain * outputGainNow - reference) * wet;
            chunk.setSample (c, i, out);
        }

        rings.alignmentRing.advance();
        rings.dryReferenceRing.advance();
    }
}

void OutputStage::restart (bool processOn) noexcept
{
    // Taking PROCESS as the previous value means the next chunk sees no switch-on unless it really
    // changes.
    previousProcessOn = processOn;
    processIdleSeconds = 0.0;
    processIdleLong = false;
    wetHoldSamples = 0;
}
} // namespace orlenta::engine

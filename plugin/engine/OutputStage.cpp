/*
 * Turns the processed chunk into the plug-in's output and tracks whether the processed side has
 * gone unused for long. followProcess runs at a chunk's start and may set wetHoldSamples, which
 * process then reads to keep the wet side silent. Within process, both sides pass through their
 * delay rings before being crossfaded, so they mix time-aligned. restart clears the idle and hold
 * state that chunks carry over.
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
            // With a delay of 0 nothing is held and the fade-in starts with this chunk.
            wetHoldSamples = alignmentDelaySamples;
            processMix.setCurrentAndTargetValue (0.0f);
            processMix.setTargetValue (1.0f);
        }
    }
    else
    {
        // Idle time counts only while PROCESS is off and the transport stopped; playback or the
        // switch-off itself restarts it from zero. At 48 kHz, two seconds are 96000 samples.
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

// In blocks: the gains' glides for the block, then each channel's processed side through the
// alignment ring and its dry side through the dry reference ring, the measurement, and the mix.
void OutputStage::process (juce::AudioBuffer<float>& chunk, bool hostBypassed, DelayRings& rings, int alignmentDelay,
                           int dryDelay, const Gains& gains, AutoGain* measurement) noexcept
{
    const int n = chunk.getNumSamples();
    const int numChannels = chunk.getNumChannels();
    // Read once, so a hold covers the whole chunk even if fewer samples remain.
    const bool holdWet = wetHoldSamples > 0;
    const int unaligned = measurement != nullptr ? measurement->unalignedSamples (n) : 0;

    constexpr int blockLength = 64;
    for (int start = 0; start < n; start += blockLength)
    {
        const int m = juce::jmin (blockLength, n - start);
        float wet[blockLength], outputGain[blockLength], makeup[blockLength];
        for (int j = 0; j < m; ++j)
        {
            // A held processMix is not advanced, so its fade-in still starts from 0 once the hold
            // ends.
            const float mix = holdWet ? 0.0f : gains.processMix.getNextValue();
            const float switchGain = gains.oversamplingSwitch.getNextValue();
            outputGain[j] = gains.outputGain.getNextValue();
            makeup[j] = gains.makeupGain.getNextValue();
            wet[j] = mix * switchGain;
        }

        float processed[maxChannels][blockLength], aligned[maxChannels][blockLength],
            reference[maxChannels][blockLength];
        for (int c = 0; c < numChannels; ++c)
        {
            const float* x = chunk.getReadPointer (c) + start;
            for (int j = 0; j < m; ++j)
                processed[c][j] = x[j] * makeup[j];
            rings.alignmentRing.pushRun (c, processed[c], aligned[c], m, alignmentDelay);
            rings.dryReferenceRing.pushRun (c, rings.inputCopyBuffer.getReadPointer (c) + start, reference[c], m,
                                            dryDelay);
        }
        // Advanced once per block, after every channel has been pushed at the same ring position.
        rings.alignmentRing.advance (m);
        rings.dryReferenceRing.advance (m);

        // Until the alignment ring holds processed audio, measure what enters it.
        if (measurement != nullptr)
        {
            float measured[maxChannels][blockLength];
            // With unaligned at 100, the first block takes all 64 samples from the entering side,
            // the second 36, later ones none.
            const int entering = juce::jlimit (0, m, unaligned - start);
            for (int c = 0; c < numChannels; ++c)
                for (int j = 0; j < m; ++j)
                    measured[c][j] = j < entering ? processed[c][j] : aligned[c][j];
            const float* channels[maxChannels] = { measured[0], measured[1] };
            // Measured after make-up but before auto gain and OUTPUT, so the correction does not
            // feed back into its own measurement.
            measurement->measureOutput (channels, numChannels, m);
        }

        for (int c = 0; c < numChannels; ++c)
        {
            float* out = chunk.getWritePointer (c) + start;
            // Bypass replaces only the written output; glides, rings and measurement have already
            // moved on as usual.
            if (hostBypassed)
                std::copy_n (rings.bypassDryBuffer.getReadPointer (c) + start, m, out);
            else
                for (int j = 0; j < m; ++j)
                    out[j] =
                        reference[c][j] + (aligned[c][j] * gains.autoGain * outputGain[j] - reference[c][j]) * wet[j];
        }
    }
}

void OutputStage::restart (bool processOn) noexcept
{
    // Taking PROCESS as it stands keeps the next followProcess from seeing a switch that never
    // happened.
    previousProcessOn = processOn;
    processIdleSeconds = 0.0;
    processIdleLong = false;
    wetHoldSamples = 0;
}
} // namespace orlenta::engine

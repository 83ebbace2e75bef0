#include "engine/InputStage.h"

namespace orlenta::engine
{
namespace
{
// One NaN or infinity from the host would otherwise settle in every filter and detector
// state and silence the plug-in for good; absurd levels are held to +100 dBFS so that no
// power or level computed from them can overflow.
float sanitise (float x) noexcept
{
    constexpr float limit = 1.0e5f;
    return std::isnan (x) ? 0.0f : juce::jlimit (-limit, limit, x);
}
} // namespace

bool InputStage::process (juce::AudioBuffer<float>& chunk, Smoother& inputGain, DelayRings& rings,
                          int bypassDelay) noexcept
{
    const int n = chunk.getNumSamples();
    const int numChannels = chunk.getNumChannels();

    for (int i = 0; i < n; ++i)
    {
        const float gain = inputGain.getNextValue();
        for (int c = 0; c < numChannels; ++c)
        {
            const float raw = chunk.getSample (c, i);
            rings.bypassDryBuffer.setSample (c, i, rings.bypassDryRing.push (c, raw, bypassDelay));
            chunk.setSample (c, i, sanitise (raw * gain));
        }
        rings.bypassDryRing.advance();
    }

    double power = 0.0;
    for (int c = 0; c < numChannels; ++c)
    {
        rings.inputCopyBuffer.copyFrom (c, 0, chunk, c, 0, n);
        const auto* x = chunk.getReadPointer (c);
        for (int i = 0; i < n; ++i)
            power += (double) x[i] * (double) x[i];
    }
    const double meanPower = power / juce::jmax (1, n * numChannels);
    const double levelDb = juce::jmax (-120.0, 20.0 * std::log10 (std::sqrt (juce::jmax (1.0e-12, meanPower))));
    return levelDb < -70.0;
}

bool InputStage::resumesAfterSilence (bool chunkIsSilent, int numSamples, DetectorMode mode, double hostRate) noexcept
{
    if (mode != DetectorMode::mixBus)
    {
        restartSilenceWatch (false);
        return false;
    }

    if (chunkIsSilent)
    {
        silenceSamples = juce::jmin (silenceSamples + numSamples, 1 << 26);
        silenceArmed = true;
        return false;
    }

    const int minimumSilence = juce::jmax (1, (int) std::round (0.05 * juce::jmax (1.0, hostRate)));
    const bool resumed = silenceArmed && silenceSamples >= minimumSilence;
    restartSilenceWatch (false);
    return resumed;
}

//==============================================================================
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
        const float mix = holdWet ? 0.0f : gains.processMix.getNextValue();
        const float switchGain = gains.oversamplingSwitch.getNextValue();
        const float outputGainNow = gains.outputGain.getNextValue();
        const float makeup = gains.makeupGain.getNextValue();
        const float wet = mix * switchGain;

        for (int c = 0; c < numChannels; ++c)
        {
            const float processed = chunk.getSample (c, i) * makeup;
            const float processedAligned = rings.alignmentRing.push (c, processed, alignmentDelay);
            const float reference = rings.dryReferenceRing.push (c, rings.inputCopyBuffer.getSample (c, i), dryDelay);

            // Until the alignment ring holds processed audio, measure what enters it.
            if (measurement != nullptr)
                measurement->measureOutputSample (c, i < unaligned ? processed : processedAligned);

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
    previousProcessOn = processOn;
    processIdleSeconds = 0.0;
    processIdleLong = false;
    wetHoldSamples = 0;
}
} // namespace orlenta::engine

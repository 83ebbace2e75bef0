/*
 * Steps a path change through its states for a caller that works in chunks: readyToSwitch() at a
 * chunk's start, switchTo() once that returns true, finishChunk() at the end. No audio passes
 * through here, and the gain isn't advanced here either: a fade ends only as the caller draws
 * values from the public gain.
 */
#include "engine/OversamplingSwitch.h"

namespace orlenta::engine
{
namespace
{
int wholeSamples (float latency) noexcept { return (int) std::round (latency); }

std::unique_ptr<juce::dsp::Oversampling<float>> makeOversampler (int numChannels, size_t log2Factor,
                                                                 int maxChunkSamples)
{
    auto oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        (size_t) numChannels, log2Factor, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    oversampler->setUsingIntegerLatency (true);
    oversampler->initProcessing ((size_t) maxChunkSamples);
    return oversampler;
}
} // namespace

void OversamplingSwitch::prepare (int numChannels, int maxChunkSamples, double hostRate, OversamplingPath choice)
{
    oversampler2x = makeOversampler (numChannels, 1, maxChunkSamples);
    oversampler4x = makeOversampler (numChannels, 2, maxChunkSamples);
    oversampler2x->reset();
    oversampler4x->reset();

    // At 48000 Hz the 25 ms ramp takes 1200 steps; the floor of 1 keeps a zero or negative rate
    // out of the ramp length.
    oversamplingSwitchGain.reset (juce::jmax (1.0, hostRate), 0.025);
    activeOversampling = choice;
    oversamplingSwitchState = SwitchState::idle;
    oversamplingSwitchHoldSamples = 0;
    oversamplingSwitchGain.setCurrentAndTargetValue (1.0f);
}

std::pair<int, int> OversamplingSwitch::latencySamples() const
{
    if (isPrepared())
        return { wholeSamples (oversampler2x->getLatencyInSamples()),
                 wholeSamples (oversampler4x->getLatencyInSamples()) };

    // Built on the first call that needs it: that call allocates two temporary oversamplers, later
    // ones only return the stored pair.
    static const std::pair<int, int> beforePrepare = [] {
        return std::pair<int, int> { wholeSamples (makeOversampler (2, 1, 512)->getLatencyInSamples()),
                                     wholeSamples (makeOversampler (2, 2, 512)->getLatencyInSamples()) };
    }();
    return beforePrepare;
}

void OversamplingSwitch::resetTo (OversamplingPath choice) noexcept
{
    if (isPrepared())
    {
        oversampler2x->reset();
        oversampler4x->reset();
    }
    activeOversampling = choice;
    oversamplingSwitchState = SwitchState::idle;
    oversamplingSwitchHoldSamples = 0;
    oversamplingSwitchGain.setCurrentAndTargetValue (1.0f);
}

bool OversamplingSwitch::readyToSwitch (OversamplingPath choice) noexcept
{
    // A change starts only from idle, so a choice made during the hold or the fade-in waits. A
    // fade-out under way runs to its end even if the choice returns to the active path.
    if (oversamplingSwitchState == SwitchState::idle && choice != activeOversampling)
    {
        oversamplingSwitchGain.setTargetValue (0.0f);
        oversamplingSwitchState = SwitchState::fadingOut;
    }

    return oversamplingSwitchState == SwitchState::fadingOut && ! oversamplingSwitchGain.isSmoothing()
           && oversamplingSwitchGain.getCurrentValue() <= 0.0001f;
}

void OversamplingSwitch::switchTo (OversamplingPath choice, int holdSamples) noexcept
{
    // Set first, because activeOversampler() picks by it: the reset has to clear the new path's
    // filters, not the old one's.
    activeOversampling = choice;
    if (auto* oversampler = activeOversampler())
        oversampler->reset();
    oversamplingSwitchHoldSamples = holdSamples;
    oversamplingSwitchState = SwitchState::holding;
}

int OversamplingSwitch::samplesToNextStep() const noexcept
{
    switch (oversamplingSwitchState)
    {
        // At least 1, so that a chunk cut to this length is not empty, even with a hold of 0.
        case SwitchState::holding: return juce::jmax (1, oversamplingSwitchHoldSamples);
        case SwitchState::fadingOut:
        case SwitchState::fadingIn: return juce::jmax (1, oversamplingSwitchGain.stepsLeft());
        case SwitchState::idle: break;
    }
    return std::numeric_limits<int>::max();
}

void OversamplingSwitch::finishChunk (int numSamples) noexcept
{
    if (oversamplingSwitchState == SwitchState::holding)
    {
        // A hold of 100 after a chunk of 64 leaves 36; at 0 the gain gets its new target, and the
        // fade-in starts with the next chunk.
        oversamplingSwitchHoldSamples = juce::jmax (0, oversamplingSwitchHoldSamples - numSamples);
        if (oversamplingSwitchHoldSamples == 0)
        {
            oversamplingSwitchGain.setTargetValue (1.0f);
            oversamplingSwitchState = SwitchState::fadingIn;
        }
    }
    else if (oversamplingSwitchState == SwitchState::fadingIn && ! oversamplingSwitchGain.isSmoothing()
             && oversamplingSwitchGain.getCurrentValue() >= 0.9999f)
    {
        oversamplingSwitchState = SwitchState::idle;
    }
}
} // namespace orlenta::engine

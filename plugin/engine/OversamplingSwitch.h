#pragma once

#include "engine/EngineTypes.h"
#include "engine/ParameterSnapshot.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <utility>

namespace orlenta::engine
{
// The two oversampling paths (2x and 4x, half-band polyphase IIR filters at whole-sample
// latency) and the change between them: the processed side fades out over 25 ms, the path
// switches while only the aligned dry signal is heard, holds until the new path's audio has come
// through, and fades back in. Each step of the change starts on a chunk's first sample, and the
// engine ends a chunk where a step ends, so that the change happens at the same host samples
// whatever the host's block size.
class OversamplingSwitch
{
public:
    enum class SwitchState
    {
        idle,
        fadingOut,
        holding,
        fadingIn
    };

    // Both oversamplers for the channel count and largest chunk; the chosen path active at once.
    void prepare (int numChannels, int maxChunkSamples, double hostRate, OversamplingPath choice);
    bool isPrepared() const noexcept { return oversampler2x != nullptr && oversampler4x != nullptr; }

    // Whole-sample latency of the 2x and the 4x path (also before the first prepare: hosts ask
    // right after construction, and the filters' latency does not depend on the rate).
    std::pair<int, int> latencySamples() const;

    // The host reset: both oversamplers cleared, the chosen path active at once, no change under way.
    void resetTo (OversamplingPath choice) noexcept;

    juce::dsp::Oversampling<float>* activeOversampler() const noexcept
    {
        return activeOversampling == OversamplingPath::fourTimes ? oversampler4x.get() : oversampler2x.get();
    }
    OversamplingPath activePath() const noexcept { return activeOversampling; }
    int activeFactor() const noexcept { return factorOf (activeOversampling); }

    // At a chunk's start: begins a change when the choice differs from the active path, and
    // returns true once the processed side has faded out, when the caller switches the path
    // (switchTo) and clears what belonged to the old one.
    bool readyToSwitch (OversamplingPath choice) noexcept;

    // Makes the choice the active path, with its oversampler cleared, and holds the processed side
    // silent for holdSamples before fading it in.
    void switchTo (OversamplingPath choice, int holdSamples) noexcept;

    // At a chunk's end: counts the hold down and ends the fade-in.
    void finishChunk (int numSamples) noexcept;

    SwitchState state() const noexcept { return oversamplingSwitchState; }

    // Host samples until the change's current step ends (the fade-out, the hold or the fade-in);
    // with no change under way, as many as can be.
    int samplesToNextStep() const noexcept;

    // The processed side's gain through a change (1 when idle), one host sample at a time.
    struct SwitchGain : Smoother
    {
        int stepsLeft() const noexcept { return countdown; }
    };
    SwitchGain oversamplingSwitchGain;

private:
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler2x, oversampler4x;
    OversamplingPath activeOversampling = OversamplingPath::twoTimes;
    SwitchState oversamplingSwitchState = SwitchState::idle;
    int oversamplingSwitchHoldSamples = 0;
};
} // namespace orlenta::engine

#pragma once

#include "engine/DelayRings.h"
#include "engine/ParameterSnapshot.h"

namespace orlenta::engine
{
// The chunk as it enters: the raw input kept for the host's bypass, INPUT applied, non-finite
// samples silenced, a copy kept for the dry side, and whether the chunk is silent; and in Mix
// Bus, whether playback has just resumed after a pause (which re-seeds the detectors instead of
// letting them overreact to levels remembered from before the silence).
class InputStage
{
public:
    // INPUT (gliding) applied in place; the raw input into bypassDryRing and its delayed copy
    // into bypassDryBuffer; the result into inputCopyBuffer. Returns whether the chunk is silent
    // (below -70 dBFS).
    bool process (juce::AudioBuffer<float>& chunk, Smoother& inputGain, DelayRings& rings, int bypassDelay) noexcept;

    // Mix Bus only: whether this chunk resumes programme after at least 50 ms of silence.
    bool resumesAfterSilence (bool chunkIsSilent, int numSamples, DetectorMode mode, double hostRate) noexcept;

    // After a restart (armed: the next programme counts as resumed) or a detector mode change
    // (armed in Mix Bus only).
    void restartSilenceWatch (bool armed) noexcept
    {
        silenceSamples = 0;
        silenceArmed = armed;
    }

    int silenceSamples = 0;
    bool silenceArmed = true;
};
} // namespace orlenta::engine

#pragma once

#include "engine/DelayRings.h"
#include "engine/ParameterSnapshot.h"

namespace orlenta::engine
{
// The chunk as it enters: the raw input kept for the host's bypass, INPUT applied, non-finite
// samples silenced, a copy kept for the dry side, and whether the chunk is silent (for the
// meters; where the Mix Bus resync starts is the silence watch's, SilenceWatch.h).
class InputStage
{
public:
    // INPUT (gliding) applied in place; the raw input into bypassDryRing and its delayed copy
    // into bypassDryBuffer; the result into inputCopyBuffer. Returns whether the chunk is silent
    // (below -70 dBFS).
    bool process (juce::AudioBuffer<float>& chunk, Smoother& inputGain, DelayRings& rings, int bypassDelay) noexcept;
};
} // namespace orlenta::engine

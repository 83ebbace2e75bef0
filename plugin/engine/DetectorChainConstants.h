#pragma once

#include "engine/DetectorChain.h"

namespace orlenta::engine::detector_chain
{
// The gain computer's values shared by the lanes, with the sums that change only with them (per
// chunk, or per host sample while ADAPT or the blend glide) taken beforehand.
inline void foldShared (Constants& c, const detector_lanes::Shared& shared) noexcept
{
    c.blendShape = shared.blendShape;
    c.anchorOffset = shared.anchorOffset;
    c.thresholdOffset = shared.thresholdOffset + shared.adaptLift - shared.adaptDrop + shared.blendOffset;
    c.levelLift = shared.levelLift;
    c.halfKnee = shared.knee * 0.5f;
    c.kneeFactor = shared.slope / (2.0f * shared.knee);
    c.slope = shared.slope;
    c.upwardOffset = shared.upwardOffset;
    c.upwardFactor = shared.upwardFactor;
    c.maxUpward = shared.maxUpward;
    c.lowestTarget = shared.lowestTarget;
    c.highestTarget = shared.highestTarget;
}
} // namespace orlenta::engine::detector_chain

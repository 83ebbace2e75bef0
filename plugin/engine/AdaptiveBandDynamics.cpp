/*
 * Keeps a detector's levels, gain and cached smoothing coefficients, and computes one gain per
 * call from them. initialise comes first, since the coefficients and the warm-up length depend on
 * the sample rate; after that resetState or seed sets the starting point. processDetector copies
 * the state into a one-lane set, runs the shared step and copies the result back.
 */
#include "engine/AdaptiveBandDynamics.h"

#include "engine/DetectorLanes.h"

#include <juce_core/juce_core.h>

// The state of one band's detector between chunks, and processDetector, which runs the lane
// step (DetectorLanes.h) for a single detector.

namespace orlenta::engine
{
using Dynamics = AdaptiveBandDynamics;

void Dynamics::initialise (double rate) noexcept
{
    sampleRate = rate;
    warmupLength = juce::jmax (1, (int) std::round (0.1 * rate));
    invalidateCache();
    resetState();
}

void Dynamics::invalidateCache() noexcept
{
    // coefficient clamps its times to at least 0.05 ms, so -1 matches none of them and the next
    // call for each slot recomputes.
    cachedTimeMs.fill (-1.0f);
    cachedCoefficient.fill (0.0f);
}

void Dynamics::resetState() noexcept
{
    detectorLevelDb = ffLevelDb = fbLevelDb = referenceLevelDb = -30.0f;
    gainDb = 0.0f;
    ffMeanSquare = fbMeanSquare = 1.0e-8f;
    activity = 0.0f;
    primed = false;
    warmupLength = juce::jmax (1, (int) std::round (0.1 * sampleRate));
    warmupRemaining = warmupLength;
}

// level must be the linear value of levelDb: the two are stored with no conversion between them,
// one in the dB levels and the square of the other in the mean squares.
void Dynamics::seed (float levelDb, float level) noexcept
{
    detectorLevelDb = ffLevelDb = fbLevelDb = referenceLevelDb = levelDb;
    gainDb = 0.0f;
    ffMeanSquare = fbMeanSquare = level * level;
    activity = 1.0f;
    primed = true;
    warmupRemaining = 0;
}

float Dynamics::coefficient (Slot slot, float timeMs) noexcept
{
    const float time = juce::jmax (0.05f, timeMs);
    const auto index = (size_t) slot;
    if (time != cachedTimeMs[index])
    {
        cachedTimeMs[index] = time;
        // After this time a one-pole has covered about 63 % of a step: 10 ms at 88200 Hz is 882
        // samples, giving exp(-1/882), about 0.9989.
        cachedCoefficient[index] = std::exp (-1.0f / (time * 0.001f * (float) sampleRate));
    }
    return cachedCoefficient[index];
}

float Dynamics::processDetector (float ffInput, float fbInput, float blend, const ModeProfile& profile, float adapt,
                                 DetectorMode mode, DetectorType type, int band, float balanceDb) noexcept
{
    using namespace detector_lanes;
    const auto shared = makeShared (profile, adapt, blend, mode == DetectorMode::mixBus);

    Coefficients<1> k;
    prepareLane (k, 0, *this, profile, mode, type, band);
    prepareGainTimes (k, 0, *this, profile, mode, band, shared.blendShape);

    State<1> state;
    state.load (0, *this);
    // The shape arrives as a type, so it can serve as a template argument in both calls.
    auto run = [&] (auto shapeConstant) {
        constexpr auto shape = decltype (shapeConstant)::value;
        const float ffDb = measureFeedForward<shape> (state, k, 0, ffInput);
        return step<shape> (state, k, shared, 0, ffDb, fbInput, balanceDb);
    };
    float gain = 0.0f;
    switch (levelShapeOf (type))
    {
        case LevelShape::peak: gain = run (std::integral_constant<LevelShape, LevelShape::peak> {}); break;
        case LevelShape::rms: gain = run (std::integral_constant<LevelShape, LevelShape::rms> {}); break;
        case LevelShape::between: gain = run (std::integral_constant<LevelShape, LevelShape::between> {}); break;
    }
    state.store (0, *this);
    return gain;
}
} // namespace orlenta::engine

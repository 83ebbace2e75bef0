/*
 * Turns a mode profile, the detector type, ADAPT and the blend into the numbers that the
 * per-sample step reads. makeShared depends only on its arguments and yields what the lanes have
 * in common, while the two prepare functions each write part of one lane's coefficients. Those go
 * through the lane's own Dynamics object, which converts milliseconds to coefficients in named
 * slots and also tells whether a warm-up is running. Both must have filled a lane before it is
 * stepped.
 */
#include "engine/DetectorLanes.h"

#include <juce_core/juce_core.h>

// The level detector (FF and FB ballistics, adaptive reference) and the gain computer
// (soft-knee downward compression plus upward gain) as lanes: their coefficients and the values
// shared by all lanes.

namespace orlenta::engine::detector_lanes
{
namespace
{
struct DetectorWindows
{
    float ffMs, fbMs, ffPeakWeight, fbPeakWeight;
};

DetectorWindows windowsFor (DetectorType type, bool mixBus) noexcept
{
    using Type = DetectorType;
    switch (type)
    {
        case Type::peak:
            return mixBus ? DetectorWindows { 4.0f, 12.0f, 1.0f, 1.0f } : DetectorWindows { 1.5f, 6.0f, 1.0f, 1.0f };
        case Type::loudness:
            return mixBus ? DetectorWindows { 300.0f, 900.0f, 0.05f, 0.02f }
                          : DetectorWindows { 80.0f, 250.0f, 0.1f, 0.04f };
        // RMS leaves the switch for the return below it, whose peak weights of 0 make the level
        // follow the mean square alone.
        case Type::rms: break;
    }
    return mixBus ? DetectorWindows { 180.0f, 700.0f, 0.0f, 0.0f } : DetectorWindows { 12.0f, 90.0f, 0.0f, 0.0f };
}

// Gain-computer constants that differ between the detector modes.
struct ComputerConstants
{
    // The PerAdapt values are multiplied by the adapt depth; the two offsets are the threshold
    // shifts in dB at either end of the blend.
    float thresholdDropPerAdapt, levelLiftPerAdapt, offsetAtFeedback, offsetAtFeedForward, ratioIncreasePerAdapt,
        extraReductionPerAdapt;
};

constexpr ComputerConstants instrumentComputer { 4.2f, 8.0f, 2.0f, -0.6f, 0.5f, 6.0f };
constexpr ComputerConstants mixBusComputer { 3.0f, 6.0f, 1.6f, -0.2f, 0.35f, 4.0f };

// How a band's attack and release (ms) follow from the mode's: scaled and floored first for
// the detector mode, then once more for the low and the high band.
struct TimeScaling
{
    float attackFloorMs, attackScale, releaseFloorMs, releaseScale;
};

struct BandTimeScalings
{
    TimeScaling mixBus, instrument, lowBand, highBand;
};

constexpr BandTimeScalings levelTimeScalings { { 10.0f, 1.35f, 100.0f, 1.25f },
                                               { 1.0f, 0.75f, 40.0f, 0.8f },
                                               { 12.0f, 1.45f, 140.0f, 1.55f },
                                               { 1.0f, 0.75f, 35.0f, 0.82f } };
constexpr BandTimeScalings gainTimeScalings { { 10.0f, 1.4f, 100.0f, 1.35f },
                                              { 2.0f, 0.75f, 35.0f, 0.8f },
                                              { 12.0f, 1.35f, 140.0f, 1.55f },
                                              { 1.5f, 0.78f, 30.0f, 0.82f } };

// The floor applies after each scaling, so the band's floor has the last word. With instrument
// level times, a 10 ms attack becomes 7.5 ms; the low band scales that to 10.9 ms and its floor
// lifts it to 12 ms. Band 1 keeps the mode's result.
std::pair<float, float> bandTimes (float attackMs, float releaseMs, const BandTimeScalings& scalings, bool mixBus,
                                   int band) noexcept
{
    auto apply = [&] (const TimeScaling& t) {
        attackMs = juce::jmax (t.attackFloorMs, attackMs * t.attackScale);
        releaseMs = juce::jmax (t.releaseFloorMs, releaseMs * t.releaseScale);
    };
    apply (mixBus ? scalings.mixBus : scalings.instrument);
    if (band == 0)
        apply (scalings.lowBand);
    else if (band == 2)
        apply (scalings.highBand);
    return { attackMs, releaseMs };
}
} // namespace
Shared makeShared (const ModeProfile& profile, float adapt, float blend, bool mixBus) noexcept
{
    const auto& k = mixBus ? mixBusComputer : instrumentComputer;
    const float s = smoothstep (juce::jlimit (0.0f, 1.0f, blend));
    const float adaptDepth = juce::jlimit (0.0f, 1.0f, adapt) * profile.adaptDepth;

    // Feed-forward makes the ratio up to 1.1 times the adapted ratio, feedback 0.84 times.
    const float ratio = juce::jmax (1.1f, (1.0f + k.ratioIncreasePerAdapt * adaptDepth) * profile.ratio);
    // At a ratio of 6, full feedback gives 5.04 and full feed-forward 6.6. The floor of 1.1 keeps
    // the slope below zero, so downward compression never turns into gain.
    const float effectiveRatio = juce::jmax (1.1f, (0.84f + 0.26f * s) * ratio);
    const float upwardRatio = juce::jmax (1.01f, (1.0f - 0.25f * adaptDepth) * profile.upwardRatio);

    Shared shared;
    shared.blendShape = s;
    shared.anchorOffset = mixBus ? 10.0f : 12.0f;
    shared.thresholdOffset = profile.thresholdOffsetDb;
    // Lift and drop trade places as ADAPT deepens: in instrument mode their sum moves the
    // threshold from +4 dB at depth 0 to -4.2 dB at depth 1.
    shared.adaptLift = 4.0f * (1.0f - adaptDepth);
    shared.adaptDrop = k.thresholdDropPerAdapt * adaptDepth;
    shared.blendOffset = k.offsetAtFeedback + s * (k.offsetAtFeedForward - k.offsetAtFeedback);
    shared.levelLift = k.levelLiftPerAdapt * adaptDepth;
    shared.knee = mixBus ? juce::jmax (10.0f, profile.kneeDb) : juce::jmin (5.0f, profile.kneeDb);
    // Gain change per dB of overshoot: a ratio of 4 gives -0.75, so 8 dB over the threshold asks
    // for -6 dB.
    shared.slope = 1.0f / effectiveRatio - 1.0f;
    shared.upwardOffset = 3.0f * adaptDepth + profile.upwardOffsetDb;
    // Share of the distance below the anchor that is made up: an upward ratio of 2 gives 0.5. The
    // 1.01 floor keeps it above zero.
    shared.upwardFactor = 1.0f - 1.0f / upwardRatio;
    shared.maxUpward = profile.maxUpwardDb;
    shared.lowestTarget = -(profile.maxReductionDb + k.extraReductionPerAdapt * adaptDepth);
    shared.highestTarget = juce::jmax (0.5f, (1.0f - 0.3f * adaptDepth) * profile.maxUpwardDb);
    return shared;
}

template <int numLanes>
void prepareLane (Coefficients<numLanes>& k, int lane, Dynamics& d, const ModeProfile& profile, DetectorMode mode,
                  DetectorType type, int band) noexcept
{
    const bool mixBus = mode == DetectorMode::mixBus;
    const auto [attackMs, releaseMs] = bandTimes (profile.attackMs, profile.releaseMs, levelTimeScalings, mixBus, band);
    const auto windows = windowsFor (type, mixBus);
    // The low band measures over longer windows and the high band over shorter ones: 12 ms becomes
    // 21.6 ms and 9 ms.
    const float bandScale = band == 0 ? 1.8f : (band == 2 ? 0.75f : 1.0f);
    const float fbAttackScale = mixBus ? 1.8f : 2.6f, fbReleaseScale = mixBus ? 1.7f : 2.2f;

    k.ffWindow[lane] = d.coefficient (Dynamics::ffWindow, bandScale * windows.ffMs);
    k.fbWindow[lane] = d.coefficient (Dynamics::fbWindow, bandScale * windows.fbMs);
    k.ffPeakWeight[lane] = windows.ffPeakWeight;
    k.fbPeakWeight[lane] = windows.fbPeakWeight;
    k.ffAttack[lane] = d.coefficient (Dynamics::ffAttack, attackMs);
    k.ffRelease[lane] = d.coefficient (Dynamics::ffRelease, releaseMs);
    k.fbAttack[lane] = d.coefficient (Dynamics::fbAttack, attackMs * fbAttackScale);
    k.fbRelease[lane] = d.coefficient (Dynamics::fbRelease, releaseMs * fbReleaseScale);
    // The warm-up and the rise share a slot; the warm-up's is taken only while it lasts.
    k.referenceWarmup[lane] =
        d.warmupRemaining > 0 ? d.coefficient (Dynamics::referenceRise, mixBus ? 40.0f : 22.0f) : 0.0f;
    // Asked for after the warm-up's time, so the shared slot ends on the normal rise. A lane whose
    // warm-up restarts must be prepared again first, because a warm-up coefficient of 0 would make
    // the reference jump straight to the level.
    k.referenceRise[lane] = d.coefficient (Dynamics::referenceRise, mixBus ? 8.0f : 4.0f);
    k.referenceFall[lane] = d.coefficient (Dynamics::referenceFall, mixBus ? 450.0f : 120.0f);
    k.activityRise[lane] = d.coefficient (Dynamics::activityRise, 140.0f);
    k.activityFall[lane] = d.coefficient (Dynamics::activityFall, 280.0f);
}

template <int numLanes>
void prepareGainTimes (Coefficients<numLanes>& k, int lane, Dynamics& d, const ModeProfile& profile, DetectorMode mode,
                       int band, float blendShape) noexcept
{
    const bool mixBus = mode == DetectorMode::mixBus;
    auto [gainAttackMs, gainReleaseMs] =
        bandTimes (profile.gainAttackMs, profile.gainReleaseMs, gainTimeScalings, mixBus, band);
    // Feedback detection smooths more slowly than feed-forward.
    const float q0 = mixBus ? 1.8f : 2.2f, q1 = mixBus ? 1.6f : 1.9f;
    // The stretch fades out toward feed-forward: an instrument attack is 2.2 times as long at
    // shape 0, 1.6 times at 0.5 and unchanged at 1.
    gainAttackMs *= q0 + blendShape * (1.0f - q0);
    gainReleaseMs *= q1 + blendShape * (1.0f - q1);

    // The step uses the attack whenever the target lies below the current gain, so it also times
    // the loss of upward gain.
    k.gainAttack[lane] = d.coefficient (Dynamics::gainAttack, gainAttackMs);
    k.gainRelease[lane] = d.coefficient (Dynamics::gainRelease, gainReleaseMs);
}

// The engine's six lanes and processDetector's single one.
template void prepareLane<1> (Coefficients<1>&, int, Dynamics&, const ModeProfile&, DetectorMode, DetectorType,
                              int) noexcept;
template void prepareGainTimes<1> (Coefficients<1>&, int, Dynamics&, const ModeProfile&, DetectorMode, int,
                                   float) noexcept;
// The template bodies exist only here, so another lane count needs its own pair of instantiations
// or its callers will not link.
template void prepareLane<6> (Coefficients<6>&, int, Dynamics&, const ModeProfile&, DetectorMode, DetectorType,
                              int) noexcept;
template void prepareGainTimes<6> (Coefficients<6>&, int, Dynamics&, const ModeProfile&, DetectorMode, int,
                                   float) noexcept;
} // namespace orlenta::engine::detector_lanes

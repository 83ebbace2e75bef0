#pragma once

#include "dsp/Curves.h"
#include "dsp/FastMath.h"
#include "engine/AdaptiveBandDynamics.h"

#include <cstdint>

// The level detector and gain computer of AdaptiveBandDynamics as one step of a lane, written
// without branches or lane-dependent control flow: processDetector runs it for a single
// detector, and it is the definition the engine's detector chain (DetectorChain.h) computes for
// six lanes at once with explicit SIMD code and float polynomials.
//
// What does not change per sample is prepared outside the step: the one-pole coefficients of
// each lane per chunk (they depend on the mode, detector type and band), the gain computer's
// values that depend on ADAPT and FF_FB_BLEND per host sample.

namespace orlenta::engine::detector_lanes
{
using Dynamics = AdaptiveBandDynamics;
using dsp::smoothstep;

template <int numLanes>
struct State
{
    float ffMeanSquare[numLanes], fbMeanSquare[numLanes], ffLevelDb[numLanes], fbLevelDb[numLanes],
        detectorLevelDb[numLanes], referenceLevelDb[numLanes], gainDb[numLanes], activity[numLanes];
    std::int32_t primed[numLanes], warmupRemaining[numLanes], warmupLength[numLanes];

    void load (int lane, const Dynamics& d) noexcept
    {
        ffMeanSquare[lane] = d.ffMeanSquare;
        fbMeanSquare[lane] = d.fbMeanSquare;
        ffLevelDb[lane] = d.ffLevelDb;
        fbLevelDb[lane] = d.fbLevelDb;
        detectorLevelDb[lane] = d.detectorLevelDb;
        referenceLevelDb[lane] = d.referenceLevelDb;
        gainDb[lane] = d.gainDb;
        activity[lane] = d.activity;
        primed[lane] = d.primed ? 1 : 0;
        warmupRemaining[lane] = d.warmupRemaining;
        warmupLength[lane] = d.warmupLength;
    }

    void store (int lane, Dynamics& d) const noexcept
    {
        d.ffMeanSquare = ffMeanSquare[lane];
        d.fbMeanSquare = fbMeanSquare[lane];
        d.ffLevelDb = ffLevelDb[lane];
        d.fbLevelDb = fbLevelDb[lane];
        d.detectorLevelDb = detectorLevelDb[lane];
        d.referenceLevelDb = referenceLevelDb[lane];
        d.gainDb = gainDb[lane];
        d.activity = activity[lane];
        d.primed = primed[lane] != 0;
        d.warmupRemaining = warmupRemaining[lane];
    }
};

// One-pole coefficients and peak weights of each lane.
template <int numLanes>
struct Coefficients
{
    float ffWindow[numLanes], fbWindow[numLanes], ffPeakWeight[numLanes], fbPeakWeight[numLanes];
    float ffAttack[numLanes], ffRelease[numLanes], fbAttack[numLanes], fbRelease[numLanes];
    float referenceWarmup[numLanes], referenceRise[numLanes], referenceFall[numLanes];
    float activityRise[numLanes], activityFall[numLanes], gainAttack[numLanes], gainRelease[numLanes];
};

// The gain computer's values shared by all lanes, from the profile, the detector mode, ADAPT
// and the blend.
struct Shared
{
    float blendShape;                                         // s, the smoothstep of the blend
    float anchorOffset;                                       // the level minus this can pull the anchor up
    float thresholdOffset, adaptLift, adaptDrop, blendOffset; // terms of the threshold, added in this order
    float levelLift;                                          // added to the level before the overshoot
    float knee, slope;
    float upwardOffset, upwardFactor, maxUpward;
    float lowestTarget, highestTarget;
};

// The same comparisons as juce::jmax, jmin and jlimit, so results match them bit for bit.
inline float maxOf (float a, float b) noexcept { return a < b ? b : a; }
inline float minOf (float a, float b) noexcept { return b < a ? b : a; }
inline float limit (float lo, float hi, float v) noexcept { return v < lo ? lo : (hi < v ? hi : v); }

Shared makeShared (const ModeProfile& profile, float adapt, float blend, bool mixBus) noexcept;

// How a detector type turns its mean square and input into a level: Peak follows the input
// alone (peak weight 1), RMS the mean square alone (peak weight 0), and Loudness lies between.
// Knowing which at compile time takes the square root, and for Peak the mean square, off the
// path from one sample's output to the next sample's gain.
enum class LevelShape
{
    peak,
    rms,
    between
};

inline LevelShape levelShapeOf (DetectorType type) noexcept
{
    return type == DetectorType::peak ? LevelShape::peak
                                      : (type == DetectorType::rms ? LevelShape::rms : LevelShape::between);
}

// Mean-square window, then the peak weight pulls the level from the RMS toward the input.
// The mean square is kept for every shape, so that a change of detector type carries on from it.
template <LevelShape shape>
inline float measureLevelDb (float x, float& meanSquare, float coefficient, float peakWeight) noexcept
{
    const float x2 = x * x;
    meanSquare = x2 + (meanSquare - x2) * coefficient;
    if constexpr (shape == LevelShape::peak)
        return maxOf (-120.0f, orlenta::fastmath::decibelsFromLevel (maxOf (1.0e-8f, x)));
    else if constexpr (shape == LevelShape::rms)
        return maxOf (-120.0f, orlenta::fastmath::decibelsFromPower (maxOf (1.0e-12f, meanSquare)));
    else
    {
        const float rms = std::sqrt (maxOf (1.0e-12f, meanSquare));
        const float level = maxOf (1.0e-9f, rms + peakWeight * (maxOf (1.0e-8f, x) - rms));
        return maxOf (-120.0f, orlenta::fastmath::decibelsFromLevel (level));
    }
}

// The feed-forward level of one lane (dB). It depends on the input alone, not on the lane's
// output, so the engine measures a whole tile of it ahead of the per-sample step.
template <LevelShape shape, int numLanes>
inline float measureFeedForward (State<numLanes>& st, const Coefficients<numLanes>& k, int l, float ffInput) noexcept
{
    return measureLevelDb<shape> (ffInput, st.ffMeanSquare[l], k.ffWindow[l], k.ffPeakWeight[l]);
}

// What one lane's detectors read in a sample, in dB: the blended instantaneous level, the level
// after the ballistics, and the reference that follows it.
struct Levels
{
    float blended, level, reference;
};

// One sample of one lane's levels: the feedback measurement, both detectors' ballistics and the
// reference. The first sample after a reset starts the ballistics and the reference at the FF
// level.
template <LevelShape shape, int numLanes>
inline Levels followLevels (State<numLanes>& st, const Coefficients<numLanes>& k, const Shared& sh, int l, float ffDb,
                            float fbInput) noexcept
{
    const bool primed = st.primed[l] != 0;
    const float storedFf = st.ffLevelDb[l], storedFb = st.fbLevelDb[l], storedReference = st.referenceLevelDb[l];
    const bool warmingUp = st.warmupRemaining[l] > 0;
    const float ffAttack = k.ffAttack[l], ffRelease = k.ffRelease[l], fbAttack = k.fbAttack[l],
                fbRelease = k.fbRelease[l];
    const float referenceWarmup = k.referenceWarmup[l], referenceRise = k.referenceRise[l],
                referenceFall = k.referenceFall[l];

    const float fbDb = measureLevelDb<shape> (fbInput, st.fbMeanSquare[l], k.fbWindow[l], k.fbPeakWeight[l]);
    const float s = sh.blendShape;
    const float blendedLevel = fbDb + s * (ffDb - fbDb);

    const float previousFf = primed ? storedFf : ffDb;
    const float previousFb = primed ? storedFb : fbDb;
    float reference = primed ? storedReference : ffDb;
    st.primed[l] = 1;

    const float ffLevel = ffDb + (previousFf - ffDb) * (previousFf < ffDb ? ffAttack : ffRelease);
    const float fbLevel = fbDb + (previousFb - fbDb) * (previousFb < fbDb ? fbAttack : fbRelease);
    st.ffLevelDb[l] = ffLevel;
    st.fbLevelDb[l] = fbLevel;
    const float level = fbLevel + s * (ffLevel - fbLevel);
    st.detectorLevelDb[l] = level;

    // The reference follows the level up quickly, sinks slowly, and freezes in silence.
    const float referenceCoefficient =
        warmingUp ? referenceWarmup : (level > reference ? referenceRise : referenceFall);
    const float followed = level + (reference - level) * referenceCoefficient;
    reference = (warmingUp | (blendedLevel > -65.0f)) ? followed : reference;
    st.referenceLevelDb[l] = reference;
    return { blendedLevel, level, reference };
}

// One sample of one lane's gain computer: soft-knee downward compression plus upward gain that
// follows the programme's presence, held to the mode's limits.
template <int numLanes>
inline float gainTarget (State<numLanes>& st, const Coefficients<numLanes>& k, const Shared& sh, int l,
                         const Levels& levels, float balanceDb) noexcept
{
    const float storedActivity = st.activity[l];
    const float activityRise = k.activityRise[l], activityFall = k.activityFall[l];
    const float level = levels.level;

    const float balance = limit (-balanceLimitDb, balanceLimitDb, balanceDb);
    const float anchor = maxOf (level - sh.anchorOffset, levels.reference);
    const float threshold =
        maxOf (level - 1.5f, anchor - balance) + sh.thresholdOffset + sh.adaptLift - sh.adaptDrop + sh.blendOffset;
    const float overshoot = level + sh.levelLift - threshold;

    const float halfKnee = sh.knee * 0.5f;
    const float inKnee = (overshoot + halfKnee) * (overshoot + halfKnee) * sh.slope / (2.0f * sh.knee);
    const float downward = overshoot > -halfKnee ? (overshoot > halfKnee ? overshoot * sh.slope : inKnee) : 0.0f;

    const float upwardDistance = anchor - sh.upwardOffset - 0.65f * balance - level;
    const float presence = limit (0.0f, 1.0f, (levels.blended + 72.0f) / 20.0f);
    const float activity =
        presence + (storedActivity - presence) * (storedActivity < presence ? activityRise : activityFall);
    st.activity[l] = activity;

    const float a2 = activity * activity;
    const float upwardGain = a2 * a2 * minOf (sh.maxUpward, upwardDistance * sh.upwardFactor);
    const float upward = ((upwardDistance > 0.0f) & (a2 > 0.0f)) ? upwardGain : 0.0f;
    return limit (sh.lowestTarget, sh.highestTarget, downward + upward);
}

// One sample of one lane after its feed-forward measurement: the levels, the gain computer, and
// the gain moving toward its target. Returns the smoothed gain in dB. Every choice is a select
// between two computed values (bitwise & and | on conditions, no short-circuit), so the lane
// loop has no branches.
template <LevelShape shape, int numLanes>
inline float step (State<numLanes>& st, const Coefficients<numLanes>& k, const Shared& sh, int l, float ffDb,
                   float fbInput, float balanceDb) noexcept
{
    const float previousGain = st.gainDb[l];
    const int warmupRemaining = st.warmupRemaining[l];
    const int warmupLengthSamples = st.warmupLength[l];
    const float gainAttack = k.gainAttack[l], gainRelease = k.gainRelease[l];

    const auto levels = followLevels<shape> (st, k, sh, l, ffDb, fbInput);
    float target = gainTarget (st, k, sh, l, levels, balanceDb);

    // Reductions fade in over the warm-up after a reset; upward gain acts at once.
    const bool warmingUp = warmupRemaining > 0;
    const float warmupLength = (float) (warmupLengthSamples < 1 ? 1 : warmupLengthSamples);
    const float fade = limit (0.0f, 1.0f, 1.0f - (float) warmupRemaining / warmupLength);
    target = (warmingUp & (target < 0.0f)) ? target * fade : target;
    st.warmupRemaining[l] = warmingUp ? warmupRemaining - 1 : warmupRemaining;

    const float gain = target + (previousGain - target) * (target < previousGain ? gainAttack : gainRelease);
    st.gainDb[l] = gain;
    return gain;
}

// The coefficients of one lane, through the detector's own cache (exponentials only when a
// time changes). The gain times depend on the blend and are refreshed per host sample.
template <int numLanes>
void prepareLane (Coefficients<numLanes>& k, int lane, Dynamics& d, const ModeProfile& profile, DetectorMode mode,
                  DetectorType type, int band) noexcept;

template <int numLanes>
void prepareGainTimes (Coefficients<numLanes>& k, int lane, Dynamics& d, const ModeProfile& profile, DetectorMode mode,
                       int band, float blendShape) noexcept;
} // namespace orlenta::engine::detector_lanes

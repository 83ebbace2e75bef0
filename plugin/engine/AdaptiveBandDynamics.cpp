#include "PluginProcessor.h"
#include "engine/FastMath.h"

// The level detector (FF and FB ballistics, adaptive reference) and the gain computer
// (soft-knee downward compression plus upward gain) of one band of one channel.

using Dynamics = TessaryAudioProcessor::AdaptiveBandDynamics;

namespace
{
float smoothstep (float t) noexcept { return t * t * (3.0f - 2.0f * t); }

struct DetectorWindows
{
    float ffMs, fbMs, ffPeakWeight, fbPeakWeight;
};

DetectorWindows windowsFor (TessaryAudioProcessor::DetectorType type, bool mixBus) noexcept
{
    using Type = TessaryAudioProcessor::DetectorType;
    switch (type)
    {
        case Type::peak: return mixBus ? DetectorWindows { 4.0f, 12.0f, 1.0f, 1.0f } : DetectorWindows { 1.5f, 6.0f, 1.0f, 1.0f };
        case Type::loudness:
            return mixBus ? DetectorWindows { 300.0f, 900.0f, 0.05f, 0.02f } : DetectorWindows { 80.0f, 250.0f, 0.1f, 0.04f };
        case Type::rms: break;
    }
    return mixBus ? DetectorWindows { 180.0f, 700.0f, 0.0f, 0.0f } : DetectorWindows { 12.0f, 90.0f, 0.0f, 0.0f };
}

// Gain-computer constants that differ between the detector modes.
struct ComputerConstants
{
    float thresholdDropPerAdapt, levelLiftPerAdapt, offsetAtFeedback, offsetAtFeedForward, ratioIncreasePerAdapt,
        extraReductionPerAdapt;
};

constexpr ComputerConstants instrumentComputer { 4.2f, 8.0f, 2.0f, -0.6f, 0.5f, 6.0f };
constexpr ComputerConstants mixBusComputer { 3.0f, 6.0f, 1.6f, -0.2f, 0.35f, 4.0f };

// Mean-square window, then a peak weight pulls the level from the RMS toward the rectified input.
float measureLevelDb (float x, float& meanSquare, float coefficient, float peakWeight) noexcept
{
    const float x2 = x * x;
    meanSquare = x2 + (meanSquare - x2) * coefficient;
    const float rms = std::sqrt (juce::jmax (1.0e-12f, meanSquare));
    const float level = juce::jmax (1.0e-9f, rms + peakWeight * (juce::jmax (1.0e-8f, x) - rms));
    return juce::jmax (-120.0f, orlenta::fastmath::decibelsFromLevel (level));
}
} // namespace

void Dynamics::initialise (double rate) noexcept
{
    sampleRate = rate;
    warmupLength = juce::jmax (1, (int) std::round (0.1 * rate));
    invalidateCache();
    resetState();
}

void Dynamics::invalidateCache() noexcept
{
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

float Dynamics::coefficient (Slot slot, float timeMs) noexcept
{
    const float time = juce::jmax (0.05f, timeMs);
    const auto index = (size_t) slot;
    if (time != cachedTimeMs[index])
    {
        cachedTimeMs[index] = time;
        cachedCoefficient[index] = std::exp (-1.0f / (time * 0.001f * (float) sampleRate));
    }
    return cachedCoefficient[index];
}

float Dynamics::processDetector (float ffInput, float fbInput, float blend, const ModeProfile& profile, float adapt,
                                 DetectorMode mode, DetectorType type, int band, float balanceDb) noexcept
{
    const bool mixBus = mode == DetectorMode::mixBus;

    // --- Measurement ----------------------------------------------------------------------
    float attackMs = profile.attackMs, releaseMs = profile.releaseMs;
    if (mixBus)
    {
        attackMs = juce::jmax (10.0f, attackMs * 1.35f);
        releaseMs = juce::jmax (100.0f, releaseMs * 1.25f);
    }
    else
    {
        attackMs = juce::jmax (1.0f, attackMs * 0.75f);
        releaseMs = juce::jmax (40.0f, releaseMs * 0.8f);
    }
    if (band == 0)
    {
        attackMs = juce::jmax (12.0f, attackMs * 1.45f);
        releaseMs = juce::jmax (140.0f, releaseMs * 1.55f);
    }
    else if (band == 2)
    {
        attackMs = juce::jmax (1.0f, attackMs * 0.75f);
        releaseMs = juce::jmax (35.0f, releaseMs * 0.82f);
    }

    const auto windows = windowsFor (type, mixBus);
    const float bandScale = band == 0 ? 1.8f : (band == 2 ? 0.75f : 1.0f);
    const float ffDb = measureLevelDb (ffInput, ffMeanSquare, coefficient (ffWindow, bandScale * windows.ffMs),
                                       windows.ffPeakWeight);
    const float fbDb = measureLevelDb (fbInput, fbMeanSquare, coefficient (fbWindow, bandScale * windows.fbMs),
                                       windows.fbPeakWeight);

    const float s = smoothstep (juce::jlimit (0.0f, 1.0f, blend));
    const float blendedLevel = fbDb + s * (ffDb - fbDb);

    float previousFf = ffLevelDb, previousFb = fbLevelDb;
    if (! primed)
    {
        referenceLevelDb = ffDb;
        primed = true;
        previousFf = ffDb;
        previousFb = fbDb;
    }

    ffLevelDb = ffDb + (previousFf - ffDb) * (previousFf < ffDb ? coefficient (ffAttack, attackMs) : coefficient (ffRelease, releaseMs));

    const float fbAttackScale = mixBus ? 1.8f : 2.6f, fbReleaseScale = mixBus ? 1.7f : 2.2f;
    fbLevelDb = fbDb + (previousFb - fbDb) * (previousFb < fbDb ? coefficient (fbAttack, attackMs * fbAttackScale)
                                                                : coefficient (fbRelease, releaseMs * fbReleaseScale));

    const float level = fbLevelDb + s * (ffLevelDb - fbLevelDb);
    detectorLevelDb = level;

    // The reference follows the level up quickly, sinks slowly, and freezes in silence.
    float& reference = referenceLevelDb;
    if (warmupRemaining > 0)
        reference = level + (reference - level) * coefficient (referenceRise, mixBus ? 40.0f : 22.0f);
    else if (blendedLevel > -65.0f)
        reference = level + (reference - level)
                                * (level > reference ? coefficient (referenceRise, mixBus ? 8.0f : 4.0f)
                                                     : coefficient (referenceFall, mixBus ? 450.0f : 120.0f));

    // --- Gain -----------------------------------------------------------------------------
    const auto& k = mixBus ? mixBusComputer : instrumentComputer;
    const float balance = juce::jlimit (-2.7f, 2.7f, balanceDb);
    const float anchor = juce::jmax (level - (mixBus ? 10.0f : 12.0f), reference);
    const float adaptDepth = juce::jlimit (0.0f, 1.0f, adapt) * profile.adaptDepth;
    const float knee = mixBus ? juce::jmax (10.0f, profile.kneeDb) : juce::jmin (5.0f, profile.kneeDb);

    const float threshold = juce::jmax (level - 1.5f, anchor - balance) + profile.thresholdOffsetDb
                            + 4.0f * (1.0f - adaptDepth) - k.thresholdDropPerAdapt * adaptDepth
                            + (k.offsetAtFeedback + s * (k.offsetAtFeedForward - k.offsetAtFeedback));
    const float overshoot = level + k.levelLiftPerAdapt * adaptDepth - threshold;

    float downward = 0.0f;
    if (overshoot > -knee * 0.5f)
    {
        const float ratio = juce::jmax (1.1f, (1.0f + k.ratioIncreasePerAdapt * adaptDepth) * profile.ratio);
        const float effectiveRatio = juce::jmax (1.1f, (0.84f + 0.26f * s) * ratio);
        const float slope = 1.0f / effectiveRatio - 1.0f;
        downward = overshoot > knee * 0.5f ? overshoot * slope
                                           : (overshoot + knee * 0.5f) * (overshoot + knee * 0.5f) * slope / (2.0f * knee);
    }

    const float upwardDistance = anchor - (3.0f * adaptDepth + profile.upwardOffsetDb) - 0.65f * balance - level;

    const float presence = juce::jlimit (0.0f, 1.0f, (blendedLevel + 72.0f) / 20.0f);
    activity = presence + (activity - presence)
                              * (activity < presence ? coefficient (activityRise, 140.0f) : coefficient (activityFall, 280.0f));

    float upward = 0.0f;
    if (upwardDistance > 0.0f && activity * activity > 0.0f)
    {
        const float a2 = activity * activity;
        const float upwardRatio = juce::jmax (1.01f, (1.0f - 0.25f * adaptDepth) * profile.upwardRatio);
        upward = a2 * a2 * juce::jmin (profile.maxUpwardDb, upwardDistance * (1.0f - 1.0f / upwardRatio));
    }

    float target = juce::jlimit (-(profile.maxReductionDb + k.extraReductionPerAdapt * adaptDepth),
                                 juce::jmax (0.5f, (1.0f - 0.3f * adaptDepth) * profile.maxUpwardDb), downward + upward);

    // Reductions fade in over the warm-up after a reset; upward gain acts at once.
    if (warmupRemaining > 0)
    {
        if (target < 0.0f)
            target *= juce::jlimit (0.0f, 1.0f, 1.0f - (float) warmupRemaining / (float) juce::jmax (1, warmupLength));
        --warmupRemaining;
    }

    float gainAttackMs = profile.gainAttackMs, gainReleaseMs = profile.gainReleaseMs;
    if (mixBus)
    {
        gainAttackMs = juce::jmax (10.0f, gainAttackMs * 1.4f);
        gainReleaseMs = juce::jmax (100.0f, gainReleaseMs * 1.35f);
    }
    else
    {
        gainAttackMs = juce::jmax (2.0f, gainAttackMs * 0.75f);
        gainReleaseMs = juce::jmax (35.0f, gainReleaseMs * 0.8f);
    }
    if (band == 0)
    {
        gainAttackMs = juce::jmax (12.0f, gainAttackMs * 1.35f);
        gainReleaseMs = juce::jmax (140.0f, gainReleaseMs * 1.55f);
    }
    else if (band == 2)
    {
        gainAttackMs = juce::jmax (1.5f, gainAttackMs * 0.78f);
        gainReleaseMs = juce::jmax (30.0f, gainReleaseMs * 0.82f);
    }
    // Feedback detection smooths more slowly than feed-forward.
    const float q0 = mixBus ? 1.8f : 2.2f, q1 = mixBus ? 1.6f : 1.9f;
    gainAttackMs *= q0 + s * (1.0f - q0);
    gainReleaseMs *= q1 + s * (1.0f - q1);

    gainDb = target + (gainDb - target) * (target < gainDb ? coefficient (gainAttack, gainAttackMs)
                                                           : coefficient (gainRelease, gainReleaseMs));
    return gainDb;
}

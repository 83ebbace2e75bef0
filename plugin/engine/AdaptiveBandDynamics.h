#pragma once

#include "engine/EngineTypes.h"

#include <array>

namespace orlenta::engine
{
// The level detector and gain computer of one band of one channel: feed-forward and feedback
// ballistics, the adaptive reference the threshold follows, soft-knee downward compression and
// upward gain. The engine runs six of these as lanes of one loop (DetectorLanes.h); this is
// their state between chunks, and processDetector runs one of them on its own.
struct AdaptiveBandDynamics
{
    enum Slot
    {
        ffWindow,
        fbWindow,
        ffAttack,
        ffRelease,
        fbAttack,
        fbRelease,
        referenceRise,
        referenceFall,
        activityRise,
        activityFall,
        gainAttack,
        gainRelease,
        numSlots
    };

    std::array<float, numSlots> cachedTimeMs {};
    std::array<float, numSlots> cachedCoefficient {};
    double sampleRate = 88200.0;
    float detectorLevelDb = -30.0f;
    float ffLevelDb = -30.0f;
    float fbLevelDb = -30.0f;
    float referenceLevelDb = -30.0f;
    float gainDb = 0.0f;
    float ffMeanSquare = 1.0e-8f;
    float fbMeanSquare = 1.0e-8f;
    float activity = 0.0f;
    bool primed = false;
    int warmupRemaining = 1;
    int warmupLength = 1;

    // Back to the reset values for the given rate, with every cached time invalid.
    void initialise (double rate) noexcept;
    void resetState() noexcept;
    void invalidateCache() noexcept;

    // Starts from a level measured in the programme (dB, and its linear value), fully warmed up:
    // the Mix Bus resync.
    void seed (float levelDb, float level) noexcept;

    // One-pole coefficient of a slot for a time in ms, recomputed only when the time changes.
    float coefficient (Slot slot, float timeMs) noexcept;

    float processDetector (float ffInput, float fbInput, float blend, const ModeProfile& profile, float adapt,
                           DetectorMode mode, DetectorType type, int band, float balanceDb) noexcept;
};
} // namespace orlenta::engine

#include "engine/EngineTypes.h"

namespace orlenta::engine
{
namespace
{
// ratio, upwardRatio, attackMs, releaseMs, gainAttackMs, gainReleaseMs, kneeDb, thresholdOffsetDb,
// upwardOffsetDb, adaptDepth, maxReductionDb, maxUpwardDb, makeupDb
constexpr ModeProfile profiles[] = {
    { 2.2f, 1.25f, 20.0f, 170.0f, 12.0f, 150.0f, 8.0f, 3.0f, 13.0f, 0.38f, 14.0f, 5.0f, 0.0f }, // Transparent
    { 3.8f, 1.35f, 10.0f, 120.0f, 7.0f, 100.0f, 6.0f, 1.0f, 10.5f, 0.55f, 18.0f, 6.5f, 1.6f },  // Punchy
    { 5.8f, 1.85f, 5.0f, 90.0f, 4.0f, 80.0f, 4.5f, -0.5f, 8.5f, 0.72f, 22.0f, 10.0f, 2.8f },    // Loud
    { 7.8f, 1.5f, 13.0f, 60.0f, 7.0f, 85.0f, 9.0f, -1.5f, 9.5f, 0.64f, 26.0f, 8.0f, 4.0f },     // Aggressive
};

// low-band floor (dB), low-band harmonic drive, drive depth, drive mix
constexpr ModeConstants constants[] = {
    { -12.0f, 1.06f, 0.55f, 0.10f },
    { -11.0f, 1.10f, 1.0f, 0.16f },
    { -10.0f, 1.14f, 1.5f, 0.22f },
    { -9.0f, 1.20f, 2.0f, 0.28f },
};

// detector high-passes (low, mid/high), band power averaging (fast, slow), coupling depth,
// low-band level trim, low-band harmonic amount
constexpr DetectorModeConstants detectorConstants[] = {
    { 30.0f, 27.0f, 0.08f, 1.8f, 0.14f, 1.0f, 0.11f },    // Instrument
    { 120.0f, 120.0f, 0.18f, 3.0f, 0.22f, 1.02f, 0.08f }, // Mix Bus
};

constexpr int heldIndex (int index) noexcept { return index < 0 ? 0 : (index > 3 ? 3 : index); }
} // namespace

const ModeProfile& modeProfile (int index) noexcept { return profiles[heldIndex (index)]; }

const ModeConstants& modeConstants (int index) noexcept { return constants[heldIndex (index)]; }

const DetectorModeConstants& detectorModeConstants (DetectorMode mode) noexcept
{
    return detectorConstants[mode == DetectorMode::mixBus ? 1 : 0];
}
} // namespace orlenta::engine

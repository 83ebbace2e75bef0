#pragma once

// The engine's shared vocabulary: band and lane layout, the choices the parameters make, and the
// constant profiles behind MODE and DETECTOR_MODE.
namespace orlenta::engine
{
inline constexpr int numBands = 3;    // low, mid, high
inline constexpr int maxChannels = 2; // mono or stereo

// The six band/channel detectors run as lanes of one loop: channel c, band b is lane
// c * numBands + b. Lanes 6 and 7 only pad the loop to the SIMD width.
inline constexpr int numLanes = 8;
constexpr int lane (int channel, int band) noexcept { return channel * numBands + band; }

// How the bands' gains are weighted in an average over a channel (spectral balance and the
// coupling across bands): the mid band counts most.
inline constexpr float bandWeights[numBands] { 0.34f, 0.41f, 0.25f };
inline float weightedBandAverage (float low, float mid, float high) noexcept
{
    return bandWeights[0] * low + bandWeights[1] * mid + bandWeights[2] * high;
}

// How far the spectral balance may move a band's threshold, in dB either way.
inline constexpr float balanceLimitDb = 2.7f;

enum class DetectorMode
{
    instrument = 0,
    mixBus = 1
};

enum class DetectorType
{
    peak = 0,
    rms = 1,
    loudness = 2
};

// GAIN_COMP_MODE: which way auto gain may correct the processed side.
enum class GainCompMode
{
    downwardOnly = 0, // "Downward Comp": only makes up for compression (raises)
    upwardOnly = 1,   // "Upward Comp": only takes back upward gain (lowers)
    both = 2
};

// OVERSAMPLING: the factor of the oversampled section.
enum class OversamplingPath
{
    twoTimes = 0,
    fourTimes = 1
};

constexpr int factorOf (OversamplingPath path) noexcept { return path == OversamplingPath::fourTimes ? 4 : 2; }

// One constant record per MODE.
struct ModeProfile
{
    float ratio, upwardRatio, attackMs, releaseMs, gainAttackMs, gainReleaseMs, kneeDb, thresholdOffsetDb,
        upwardOffsetDb, adaptDepth, maxReductionDb, maxUpwardDb, makeupDb;
};

// Per-mode constants that travel with the profile.
struct ModeConstants
{
    float lowBandFloorDb, lowBandHarmonicDrive, driveDepth, driveMix;
};

// Per-detector-mode constants used at chunk level.
struct DetectorModeConstants
{
    float lowBandHighPassHz, upperBandsHighPassHz, bandPowerFastSeconds, bandPowerSlowSeconds, couplingDepth,
        lowBandLevelTrim, lowBandHarmonicAmount;
};

// Lookups by MODE index (held in 0..3) and by detector mode.
const ModeProfile& modeProfile (int modeIndex) noexcept;
const ModeConstants& modeConstants (int modeIndex) noexcept;
const DetectorModeConstants& detectorModeConstants (DetectorMode mode) noexcept;
} // namespace orlenta::engine

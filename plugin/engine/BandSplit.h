#pragma once

#include "dsp/InlineFilters.h"
#include "engine/EngineTypes.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace orlenta::engine
{
// Keeps a filter design strictly below Nyquist at very low host rates (9 kHz and below the
// mid/high range could otherwise reach it); at every usual rate this never binds.
inline float belowNyquist (float cutoffHz, double rate) noexcept { return juce::jmin (cutoffHz, (float) (0.45 * rate)); }

// The one-pole high-passes in front of each band's detector, one per band and channel, at the
// detector mode's bass cut: the feed-forward side (BandSplit) and the feedback side
// (BandDynamics) each have a set.
class DetectorHighPasses
{
public:
    void prepare (double oversampledRate) noexcept;
    void reset() noexcept;

    // Per chunk: the cutoffs of the detector mode (recomputed only when they move).
    void follow (DetectorMode mode) noexcept;

    float highPass (int channel, int band, float x) noexcept
    {
        return filters[(size_t) channel][(size_t) band].highPass (x);
    }

    float cutoffHz (int band) const noexcept { return cutoffsHz[(size_t) band]; }

private:
    std::array<std::array<filters::OnePole, numBands>, maxChannels> filters;
    std::array<float, numBands> cutoffsHz { 30.0f, 27.0f, 27.0f };
    double rate = 1.0;
};

// The crossover network: each channel split into low, mid and high (phase-aligned Linkwitz-Riley
// sections that sum flat), the high-passes in front of the feed-forward detectors, and scratch
// copies of the crossovers that the Mix Bus resync measures the programme with.
class BandSplit
{
public:
    // Coefficients for the oversampled rate; every state cleared.
    void prepare (double oversampledRate) noexcept;
    void reset() noexcept;

    // Sets the crossovers to a pair of frequencies (already within their limits).
    void setCrossovers (float lowMidHz, float midHighHz) noexcept;

    // Follows a crossover glide: the coefficients change only when a frequency has moved.
    void followCrossovers (float lowMidHz, float midHighHz) noexcept
    {
        if (std::abs (lowMidHz - appliedLowMidHz) > 0.05f || std::abs (midHighHz - appliedMidHighHz) > 0.05f)
            setCrossovers (lowMidHz, midHighHz);
    }

    std::pair<float, float> appliedCrossovers() const noexcept { return { appliedLowMidHz, appliedMidHighHz }; }

    // The oversampled rate of the last prepare.
    double preparedRate() const noexcept { return rate; }

    void split (int channel, float x, float& low, float& mid, float& high) noexcept
    {
        crossover[(size_t) channel].process (x, low, mid, high);
    }

    DetectorHighPasses detectorHighPass;

    // The RMS of each band over an oversampled block, all channels together, measured on copies
    // of the crossovers so that their own states stay untouched.
    std::array<float, numBands> measureBandLevels (const juce::dsp::AudioBlock<const float>& block) noexcept;

private:
    std::array<filters::ThreeBandSplit, maxChannels> crossover, resyncCrossover;
    double rate = 1.0;
    float appliedLowMidHz = 180.0f, appliedMidHighHz = 3000.0f;
};
} // namespace orlenta::engine

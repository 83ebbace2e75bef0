/*
 * Keeps the band detectors' state between chunks and re-seeds it from measured programme on
 * request. startMixBusResync marks a request pending and starts the fade; beginResyncMeasurement
 * clears the sums and opens a span, the band loop fills them, and finishResyncChunk counts the
 * span down and passes its RMS to seedFromProgramme. nextResyncRamp runs on its own clock of
 * oversampled samples, so the fade advances while the measurement is still going on.
 */
#include "engine/BandDynamics.h"

#include "dsp/Curves.h"
#include "dsp/FastMath.h"

namespace orlenta::engine
{
namespace
{
constexpr float resyncSeconds = 0.3f;
}

void BandDynamics::prepare (double oversampledRate) noexcept
{
    for (auto& channel : bandDynamics)
        for (auto& band : channel)
            band.initialise (oversampledRate);
    feedbackHighPass.prepare (oversampledRate);
    lowFloorGainGlide.reset (oversampledRate, 0.020);
    forgetAudio();
    resetLevels();
    floorGlideStarted = false;
}

void BandDynamics::reset() noexcept
{
    for (auto& channel : bandDynamics)
        for (auto& band : channel)
            band.resetState();
    forgetAudio();
    resetLevels();
    floorGlideStarted = false;
}

void BandDynamics::resetLevels() noexcept
{
    bandPowerFast.fill (1.0e-8f);
    bandPowerSlow.fill (1.0e-8f);
    // While this is false, the balance pass overwrites both averages with the power of its first
    // sample, so the small fill values never act as a real level.
    bandPowerPrimed = false;
}

void BandDynamics::forgetAudio() noexcept
{
    feedbackHighPass.reset();
    for (auto& channel : feedbackLevel)
        channel.fill (0.0f);
}

void BandDynamics::setFloorTarget (int modeIndex) noexcept
{
    const float floorGain = dsp::decibelsToGain (modeConstants (modeIndex).lowBandFloorDb);
    if (floorGlideStarted)
    {
        lowFloorGainGlide.setTargetValue (floorGain);
        return;
    }
    lowFloorGainGlide.setCurrentAndTargetValue (floorGain);
    floorGlideStarted = true;
}

void BandDynamics::startMixBusResync (bool fromReductionsInForce) noexcept
{
    mixBusResyncRemaining = resyncSeconds;
    mixBusResyncPending = true;
    resyncMeasurementLeft = 0;
    for (size_t c = 0; c < (size_t) maxChannels; ++c)
        for (size_t b = 0; b < (size_t) numBands; ++b)
            resyncStartGainDb[c][b] = fromReductionsInForce ? juce::jmin (0.0f, lastAppliedGainDb[c][b]) : 0.0f;
}

void BandDynamics::restartMixBusResync (DetectorMode mode, bool fromReductionsInForce) noexcept
{
    if (mode == DetectorMode::mixBus)
    {
        startMixBusResync (fromReductionsInForce);
        return;
    }
    mixBusResyncRemaining = 0.0f;
    mixBusResyncPending = false;
    resyncMeasurementLeft = 0;
}

// The ramp starts again with the programme: whatever silence came between the request and the
// programme, reductions fade in over the programme's first 0.3 s.
void BandDynamics::beginResyncMeasurement (int hostSamples) noexcept
{
    // At least 1, since finishResyncChunk takes 0 as no measurement and would never seed.
    resyncMeasurementLeft = juce::jmax (1, hostSamples);
    resyncPowers = {};
    mixBusResyncRemaining = resyncSeconds;
}

void BandDynamics::finishResyncChunk (int hostSamples) noexcept
{
    if (resyncMeasurementLeft <= 0)
        return;
    resyncMeasurementLeft = juce::jmax (0, resyncMeasurementLeft - hostSamples);
    // If the seed is refused, the request stays pending with no span open, so a new measurement
    // can begin.
    if (resyncMeasurementLeft == 0)
        seedFromProgramme (resyncPowers.rms());
}

bool BandDynamics::seedFromProgramme (const std::array<float, numBands>& bandRms) noexcept
{
    float loudest = 0.0f;
    for (float rms : bandRms)
        loudest = juce::jmax (loudest, rms);
    if (loudest <= 0.0002f)
        return false;

    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        // One loud band lets silent ones through, so the logarithm needs a floor: an RMS of 0
        // becomes 1e-6, or -120 dB.
        const float q = juce::jmax (1.0e-6f, bandRms[b]);
        // The engine's own logarithm, not the C library's: log10f's last bit differs between
        // glibc releases (2.41 made it correctly rounded), and the same binary must sound the
        // same on every system it runs on.
        const float levelDb = juce::jmax (-120.0f, fastmath::decibelsFromLevel (q));
        for (size_t c = 0; c < (size_t) maxChannels; ++c)
        {
            bandDynamics[c][b].seed (levelDb, q);
            feedbackLevel[c][b] = bandRms[b];
        }
        // Equal averages give a ratio of 1, so the balance starts from 0 dB in each band.
        bandPowerFast[b] = bandPowerSlow[b] = juce::jmax (1.0e-12f, bandRms[b] * bandRms[b]);
    }
    bandPowerPrimed = true;
    mixBusResyncPending = false;
    return true;
}

std::array<float, numBands> BandPowerSums::rms() const noexcept
{
    std::array<float, numBands> levels {};
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        double sum = 0.0;
        for (const auto& channel : squares)
            sum += channel[b];
        // The count already includes the channels: 64 stereo samples add 128. With nothing
        // measured the divisor is 1 and the result 0.
        levels[b] = (float) std::sqrt (sum / juce::jmax (1, samples));
    }
    return levels;
}

float BandDynamics::nextResyncRamp (float oversampledRate) noexcept
{
    if (mixBusResyncRemaining <= 0.0f)
        return 1.0f;

    // Read before the step below, so a fresh ramp starts at t = 0; with 0.15 s left, t is 0.5.
    const float t = juce::jlimit (0.0f, 1.0f, 1.0f - mixBusResyncRemaining / resyncSeconds);
    mixBusResyncRemaining = juce::jmax (0.0f, mixBusResyncRemaining - 1.0f / oversampledRate);
    return dsp::smoothstep (t);
}
} // namespace orlenta::engine

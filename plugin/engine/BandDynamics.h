#pragma once

#include "engine/AdaptiveBandDynamics.h"
#include "engine/DetectorHighPasses.h"
#include "engine/ParameterSnapshot.h"

#include <array>

namespace orlenta::engine
{
// The squares of each band, per channel, summed sample after sample over a measurement, and
// how many samples of how many channels it holds: the same sums however the blocks were cut.
struct BandPowerSums
{
    std::array<std::array<double, numBands>, maxChannels> squares {};
    int samples = 0; // oversampled samples times channels

    // Each band's RMS over everything measured, all channels together.
    std::array<float, numBands> rms() const noexcept;
};

// The dynamics of the six bands: a detector and gain computer per band and channel, the spectral
// balance that compares each band with its own recent level, the feedback levels (each band's
// output, high-passed and rectified, for the next sample's feedback detector), the Mix Bus resync
// ramp that fades reductions back in after a re-seed, and the low band's gain floor.
class BandDynamics
{
public:
    // Coefficients for the oversampled rate; every state cleared.
    void prepare (double oversampledRate) noexcept;

    // Every level, gain and filter state back to its start; the low band's floor glide starts at
    // its next target.
    void reset() noexcept;

    // Only the audio held in the feedback path is dropped; the detectors' levels carry on.
    void forgetAudio() noexcept;

    // Per chunk: the MODE's low-band floor glides toward this; after a prepare or a reset it
    // starts there instead.
    void setFloorTarget (int modeIndex) noexcept;

    //==============================================================================
    // The Mix Bus resync: re-seeds the detectors from the programme, measured over its first
    // host samples (a fixed span however the host cuts its blocks, counted across chunks, from
    // the sample where programme starts), and fades reductions back in over 0.3 s from that
    // sample (and meanwhile from the request).
    void startMixBusResync (bool fromReductionsInForce) noexcept;

    // At a restart or a detector mode change: Mix Bus starts its resync afresh, the other
    // detector mode has none.
    void restartMixBusResync (DetectorMode mode, bool fromReductionsInForce) noexcept;

    // Requested and not yet seeded (waiting for programme, or measuring it).
    bool mixBusResyncWaiting() const noexcept { return mixBusResyncPending; }
    float mixBusResyncRemainingSeconds() const noexcept { return mixBusResyncRemaining; }

    // Programme has come: the measurement spans the next hostSamples host samples, and the
    // ramp starts again.
    void beginResyncMeasurement (int hostSamples) noexcept;
    // Host samples the measurement still needs (0 when none is under way): no chunk may run
    // past its end.
    int resyncSamplesLeft() const noexcept { return resyncMeasurementLeft; }
    // What the band loop measures a chunk's bands into while the measurement lasts.
    BandPowerSums& resyncMeasurement() noexcept { return resyncPowers; }
    // A chunk of hostSamples has been measured; once the span is complete, the detectors are
    // seeded from it, or, below the floor, the resync waits for programme again.
    void finishResyncChunk (int hostSamples) noexcept;

    // Seeds every detector from the bands' RMS levels. Never from silence: returns false and
    // waits for programme when every band is below -74 dBFS.
    bool seedFromProgramme (const std::array<float, numBands>& bandRms) noexcept;

    // The ramp the resync fades reductions in along, one oversampled sample further.
    float nextResyncRamp (float oversampledRate) noexcept;

    // Forgets the gains last applied (a restart: nothing was in force).
    void forgetAppliedGains() noexcept { lastAppliedGainDb = {}; }

    //==============================================================================
    // The state the band loop works on.
    std::array<std::array<AdaptiveBandDynamics, numBands>, maxChannels> bandDynamics {};
    DetectorHighPasses feedbackHighPass;
    std::array<std::array<float, numBands>, maxChannels> feedbackLevel {};
    std::array<float, numBands> bandPowerFast { 1.0e-8f, 1.0e-8f, 1.0e-8f };
    std::array<float, numBands> bandPowerSlow { 1.0e-8f, 1.0e-8f, 1.0e-8f };
    bool bandPowerPrimed = false;

    // Each band and channel's applied gain in dB at the last oversampled sample, and the
    // reductions a resync ramp starts from (0 unless DETECTOR_MODE just switched to Mix Bus
    // while reductions were in force, which would otherwise vanish at once: a click).
    std::array<std::array<float, numBands>, maxChannels> lastAppliedGainDb {}, resyncStartGainDb {};

    // The low band's gain floor, linear, gliding over 20 ms when MODE changes.
    Smoother lowFloorGainGlide;

private:
    void resetLevels() noexcept;

    float mixBusResyncRemaining = 0.0f;
    bool mixBusResyncPending = false;
    int resyncMeasurementLeft = 0;
    BandPowerSums resyncPowers;
    bool floorGlideStarted = false;
};
} // namespace orlenta::engine

#include "engine/BandLoop.h"

#include "dsp/VectorClones.h"

namespace orlenta::engine
{
namespace
{
// The stereo detector value: between the channels' RMS and their peak, by detector type.
float stereoDetectorValue (float a, float b, float peakWeight) noexcept
{
    const float rms = std::sqrt ((a * a + b * b) * 0.5f);
    return rms + peakWeight * (juce::jmax (a, b) - rms);
}

float peakWeightFor (DetectorType type) noexcept
{
    switch (type)
    {
        case DetectorType::peak: return 0.65f;
        case DetectorType::loudness: return 0.15f;
        case DetectorType::rms: break;
    }
    return 0.3f;
}

// How far each band follows its channel's weighted average gain: the mid band most.
float couplingWeight (int band, float depth) noexcept
{
    return band == 0 ? 0.55f * depth : (band == 1 ? depth : 0.75f * depth);
}
} // namespace

//==============================================================================
BandLoop::BandLoop (const BandLoopStages& stagesIn, const BandLoopSettings& settingsIn) noexcept
    : stages (stagesIn)
    , settings (settingsIn)
    , profile (modeProfile (stagesIn.parameters.modeIndex))
    , detectorValues (detectorModeConstants (stagesIn.parameters.detectorMode))
    , detectorMode (stagesIn.parameters.detectorMode)
    , mixBus (detectorMode == DetectorMode::mixBus)
    , peakWeight (peakWeightFor (stagesIn.parameters.detectorType))
    , powerFast (std::exp (-1.0f / (detectorValues.bandPowerFastSeconds * settingsIn.oversampledRate)))
    , powerSlow (std::exp (-1.0f / (detectorValues.bandPowerSlowSeconds * settingsIn.oversampledRate)))
    , harmonicDrive (modeConstants (stagesIn.parameters.modeIndex).lowBandHarmonicDrive)
    , harmonicBias (fastmath::tanh (0.015f * harmonicDrive))
{
    stages.split.detectorHighPass.follow (detectorMode);
    stages.dynamics.feedbackHighPass.follow (detectorMode);

    for (int l = 0; l < numLanes; ++l)
    {
        auto& d = dynamicsOfLane (l);
        lanes.load (l, d);
        detector_lanes::prepareLane (laneCoefficients, l, d, profile, detectorMode, stages.parameters.detectorType,
                                     l % numBands);
    }

    // The band coupling's constants by lane, and what it records over the chunk: each lane's
    // last applied gain and its largest reduction and upward gain, for the meters.
    auto& dynamics = stages.dynamics;
    for (int l = 0; l < numLanes; ++l)
    {
        const auto channel = (size_t) (l / numBands), band = (size_t) (l % numBands);
        bandCoupling.weight[l] = couplingWeight ((int) band, detectorValues.couplingDepth);
        bandCoupling.active[l] = l < settings.numChannels * numBands ? 1 : 0;
        if (l < maxChannels * numBands)
        {
            bandCoupling.resyncStartDb[l] = dynamics.resyncStartGainDb[channel][band];
            appliedDb[l] = dynamics.lastAppliedGainDb[channel][band];
        }
    }
    bandCoupling.lowFloorDb = modeConstants (stages.parameters.modeIndex).lowBandFloorDb;
    bandCoupling.mixBus = mixBus;

    auto& parameters = stages.parameters;
    adapt = parameters.adaptSmoothed.getCurrentValue();
    link = parameters.stereoLinkSmoothed.getCurrentValue();
    blend = parameters.ffFbBlendSmoothed.getCurrentValue();

    // What the gain computer derives from ADAPT and the blend changes only while they glide.
    shared = detector_lanes::makeShared (profile, adapt, blend, mixBus);
    prepareGainTimes();
}

// Lanes 6 and 7 only pad the loop: they compute on copies of channel 0's low and mid band and
// are never stored.
AdaptiveBandDynamics& BandLoop::dynamicsOfLane (int l) noexcept
{
    const auto channel = l < maxChannels * numBands ? (size_t) (l / numBands) : 0;
    return stages.dynamics.bandDynamics[channel][(size_t) (l % numBands)];
}

void BandLoop::prepareGainTimes() noexcept
{
    for (int l = 0; l < numLanes; ++l)
        detector_lanes::prepareGainTimes (laneCoefficients, l, dynamicsOfLane (l), profile, detectorMode, l % numBands,
                                          shared.blendShape);
}

// The loop is compiled for stereo and for mono chunks: with the channel count known, the
// compiler unrolls the per-channel steps.
ORLENTA_VECTOR_CLONES
void BandLoop::run (float* const* channels, int numSamples) noexcept
{
    if (settings.numChannels > 1)
        runTiles<2> (channels, numSamples);
    else
        runTiles<1> (channels, numSamples);
}

template <int numChannels>
void BandLoop::runTiles (float* const* channels, int numSamples) noexcept
{
    BandTile<numChannels> tile;
    for (tile.start = 0; tile.start < numSamples; tile.start += tile.length)
    {
        tile.count = juce::jmin (tile.length, numSamples - tile.start);
        splitPass (tile, channels);
        balancePass (tile);
        detectorsAndGainsPass (tile);
        harmonicsPass (tile, channels);
    }
}

//==============================================================================
template <int numChannels>
void BandLoop::splitPass (BandTile<numChannels>& tile, float* const* channels) noexcept
{
    auto& parameters = stages.parameters;
    auto& split = stages.split;

    // The rectified, high-passed bands; a mono chunk's channel stands for both.
    float ffOwn[maxChannels][numBands][BandTile<numChannels>::length];
    for (int step = 0; step < tile.count; step += settings.factor)
    {
        // STEREO_LINK and the crossovers glide at the host rate; the crossovers' coefficients only
        // change while they do.
        link = parameters.stereoLinkSmoothed.getNextValue();
        parameters.lowMidSmoothed.getNextValue();
        parameters.midHighSmoothed.getNextValue();
        const auto [lowMid, midHigh] = parameters.currentCrossoverCutoffs();
        split.followCrossovers (
            lowMid, midHigh, ! parameters.lowMidSmoothed.isSmoothing() && ! parameters.midHighSmoothed.isSmoothing());

        for (int i = step; i < step + settings.factor; ++i)
        {
            tile.linkAt[i] = link;
            for (int c = 0; c < numChannels; ++c)
            {
                auto* bands = tile.bands[c];
                split.split (c, channels[c][tile.start + i], bands[0][i], bands[1][i], bands[2][i]);
                for (int b = 0; b < numBands; ++b)
                    ffOwn[c][b][i] = std::abs (split.detectorHighPass.highPass (c, b, bands[b][i]));
            }
            if constexpr (numChannels == 1)
                for (int b = 0; b < numBands; ++b)
                    ffOwn[1][b][i] = ffOwn[0][b][i];
        }
    }

    // The stereo detector value of each band, and each channel's input pulled toward it by the
    // stereo link.
    for (int b = 0; b < numBands; ++b)
        for (int i = 0; i < tile.count; ++i)
        {
            const float det = stereoDetectorValue (ffOwn[0][b][i], ffOwn[1][b][i], peakWeight);
            tile.ffStereo[b][i] = det;
            for (int c = 0; c < maxChannels; ++c)
                tile.ffInput[c][b][i] = ffOwn[c][b][i] + tile.linkAt[i] * (det - ffOwn[c][b][i]);
        }
}

// Spectral balance: how much hotter each band is than its own recent balance. The fast and slow
// powers go sample by sample, their ratios in dB for the whole tile.
template <int numChannels>
void BandLoop::balancePass (BandTile<numChannels>& tile) noexcept
{
    auto& dynamics = stages.dynamics;
    constexpr int length = BandTile<numChannels>::length;
    float fastPower[numBands][length], slowPower[numBands][length];

    tile.primingSample = -1;
    for (int i = 0; i < tile.count; ++i)
    {
        if (! dynamics.bandPowerPrimed)
        {
            for (int b = 0; b < numBands; ++b)
            {
                const float p = juce::jmax (1.0e-12f, tile.ffStereo[b][i] * tile.ffStereo[b][i]);
                dynamics.bandPowerFast[(size_t) b] = p;
                dynamics.bandPowerSlow[(size_t) b] = p;
                fastPower[b][i] = slowPower[b][i] = 1.0f;
            }
            dynamics.bandPowerPrimed = true;
            tile.primingSample = i;
            continue;
        }
        for (int b = 0; b < numBands; ++b)
        {
            const auto band = (size_t) b;
            const float p = tile.ffStereo[b][i] * tile.ffStereo[b][i];
            dynamics.bandPowerFast[band] = p + (dynamics.bandPowerFast[band] - p) * powerFast;
            dynamics.bandPowerSlow[band] = p + (dynamics.bandPowerSlow[band] - p) * powerSlow;
            fastPower[b][i] = dynamics.bandPowerFast[band];
            slowPower[b][i] = dynamics.bandPowerSlow[band];
        }
    }
    for (int b = 0; b < numBands; ++b)
        for (int i = 0; i < tile.count; ++i)
            tile.ratioDb[b][i] = fastmath::decibelsFromPower (juce::jmax (1.0e-12f, fastPower[b][i])
                                                              / juce::jmax (1.0e-12f, slowPower[b][i]));
}

// Detectors and gains, sample by sample: the feedback detectors hear the previous sample's
// output, so nothing here can run ahead. Everything per sample runs on all lanes at once: the
// feedback levels and their high-passes sit in lane arrays for the tile, and the bands go
// through the lookahead before the loop, since what comes out of it was written earlier.
template <int numChannels>
void BandLoop::detectorsAndGainsPass (BandTile<numChannels>& tile) noexcept
{
    auto& parameters = stages.parameters;
    auto& dynamics = stages.dynamics;
    const float levelTrim = detectorValues.lowBandLevelTrim;
    constexpr int numStored = numChannels * numBands;
    const auto levelShape = detector_lanes::levelShapeOf (parameters.detectorType);

    // The detectors saw the undelayed bands: the gains arrive ahead of the audio.
    auto& lookaheadRing = stages.lookaheadRing;
    if (settings.lookaheadSamples > 0)
        for (int c = 0; c < numChannels; ++c)
            for (int b = 0; b < numBands; ++b)
                lookaheadRing.pushRun (lane (c, b), tile.bands[c][b], tile.count, settings.lookaheadSamples);
    lookaheadRing.advance (tile.count);

    // The feed-forward levels of the whole tile.
    float ffInputs[BandTile<numChannels>::length][numLanes] {}, ffDb[BandTile<numChannels>::length][numLanes];
    for (int c = 0; c < maxChannels; ++c)
        for (int b = 0; b < numBands; ++b)
            for (int i = 0; i < tile.count; ++i)
                ffInputs[i][lane (c, b)] = tile.ffInput[c][b][i];
    detector_lanes::measureFeedForwardTile (levelShape, lanes, laneCoefficients, ffInputs, ffDb, tile.count);

    float feedbackLevel[numLanes] {}, highPassGain[numLanes] {}, highPassState[numLanes] {};
    for (int l = 0; l < maxChannels * numBands; ++l)
        feedbackLevel[l] = dynamics.feedbackLevel[(size_t) (l / numBands)][(size_t) (l % numBands)];
    if constexpr (numChannels == 1)
        for (int b = 0; b < numBands; ++b)
            feedbackLevel[numBands + b] = feedbackLevel[b];
    dynamics.feedbackHighPass.loadLanes (highPassGain, highPassState);

    for (int step = 0; step < tile.count; step += settings.factor)
    {
        // ADAPT and the blend glide at the host rate.
        const float previousAdapt = adapt, previousBlend = blend;
        adapt = parameters.adaptSmoothed.getNextValue();
        blend = parameters.ffFbBlendSmoothed.getNextValue();
        if (adapt != previousAdapt || blend != previousBlend)
        {
            shared = detector_lanes::makeShared (profile, adapt, blend, mixBus);
            if (blend != previousBlend)
                prepareGainTimes();
        }

        for (int i = step; i < step + settings.factor; ++i)
        {
            const float ramp = mixBus ? dynamics.nextResyncRamp (settings.oversampledRate) : 1.0f;
            const float linkNow = tile.linkAt[i];

            // Feedback detector inputs: last sample's band outputs, pulled together likewise.
            float laneFb[numLanes] {}, laneBalance[numLanes] {}, laneGain[numLanes];
            for (int b = 0; b < numBands; ++b)
            {
                const float fbDet = stereoDetectorValue (feedbackLevel[b], feedbackLevel[numBands + b], peakWeight);
                for (int c = 0; c < maxChannels; ++c)
                {
                    const float own = feedbackLevel[lane (c, b)];
                    laneFb[lane (c, b)] = own + linkNow * (fbDet - own);
                }
            }

            if (i != tile.primingSample)
            {
                const float average = weightedBandAverage (tile.ratioDb[0][i], tile.ratioDb[1][i], tile.ratioDb[2][i]);
                for (int b = 0; b < numBands; ++b)
                {
                    const float balance =
                        juce::jlimit (-balanceLimitDb, balanceLimitDb, (tile.ratioDb[b][i] - average) * adapt * 0.45f);
                    for (int c = 0; c < maxChannels; ++c)
                        laneBalance[lane (c, b)] = balance;
                }
            }

            // Gains per band and channel, then the coupling across bands, the resync ramp, the
            // meters' records and the linear factors.
            detector_lanes::stepEightLanes (levelShape, lanes, laneCoefficients, shared, ffDb[i], laneFb, laneBalance,
                                            laneGain);
            float linearGain[numLanes];
            detector_lanes::coupleBands (laneGain, bandCoupling, ramp, appliedDb, largestReductionDb, largestUpwardDb,
                                         linearGain);

            const float lowFloorGain = dynamics.lowFloorGainGlide.getNextValue();
            float output[numLanes] {};
            for (int c = 0; c < numChannels; ++c)
            {
                linearGain[lane (c, 0)] = juce::jmax (lowFloorGain, linearGain[lane (c, 0)]);
                for (int b = 0; b < numBands; ++b)
                    output[lane (c, b)] = linearGain[lane (c, b)] * tile.bands[c][b][i];
                tile.lowTrimmed[c][i] = output[lane (c, 0)] * levelTrim;
                tile.midOut[c][i] = output[lane (c, 1)];
                tile.highOut[c][i] = output[lane (c, 2)];
            }

            // What the feedback detectors hear next: each band's output, high-passed and
            // rectified; a mono chunk's channel stands for both.
            for (int l = 0; l < numLanes; ++l)
                feedbackLevel[l] =
                    std::abs (output[l] - filters::onePoleLowPass (output[l], highPassGain[l], highPassState[l]));
            if constexpr (numChannels == 1)
                for (int b = 0; b < numBands; ++b)
                    feedbackLevel[numBands + b] = feedbackLevel[b];
        }
    }

    for (int l = 0; l < maxChannels * numBands; ++l)
        dynamics.feedbackLevel[(size_t) (l / numBands)][(size_t) (l % numBands)] = feedbackLevel[l];
    dynamics.feedbackHighPass.storeStates (highPassState, numStored);
}

// The low band's harmonics feed nothing back, so they are added for the whole tile at once: the
// curve as SIMD code, then the 5 Hz high-pass and the band sum.
template <int numChannels>
void BandLoop::harmonicsPass (BandTile<numChannels>& tile, float* const* channels) noexcept
{
    float residual[numChannels][BandTile<numChannels>::length];
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < tile.count; ++i)
        {
            const float trimmed = tile.lowTrimmed[c][i];
            residual[c][i] =
                (fastmath::tanh ((trimmed + 0.015f) * harmonicDrive) - harmonicBias) / harmonicDrive - trimmed;
        }

    const float amount = detectorValues.lowBandHarmonicAmount;
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < tile.count; ++i)
        {
            const float lowOut = tile.lowTrimmed[c][i] + amount * stages.harmonics.dcBlock (c, residual[c][i]);
            channels[c][tile.start + i] = lowOut + tile.midOut[c][i] + tile.highOut[c][i];
        }
}

//==============================================================================
BandLoop::Meters BandLoop::finish() noexcept
{
    Meters meters;
    auto& dynamics = stages.dynamics;
    for (int l = 0; l < settings.numChannels * numBands; ++l)
    {
        const auto channel = (size_t) (l / numBands), band = (size_t) (l % numBands);
        lanes.store (l, dynamics.bandDynamics[channel][band]);
        dynamics.lastAppliedGainDb[channel][band] = appliedDb[l];
        meters.reductionDb[band] = juce::jmax (meters.reductionDb[band], largestReductionDb[l]);
        meters.upwardDb[band] = juce::jmax (meters.upwardDb[band], largestUpwardDb[l]);
    }
    return meters;
}

// Mono and stereo chunks; the passes can also be run one by one.
template void BandLoop::splitPass<1> (BandTile<1>&, float* const*) noexcept;
template void BandLoop::splitPass<2> (BandTile<2>&, float* const*) noexcept;
template void BandLoop::balancePass<1> (BandTile<1>&) noexcept;
template void BandLoop::balancePass<2> (BandTile<2>&) noexcept;
template void BandLoop::detectorsAndGainsPass<1> (BandTile<1>&) noexcept;
template void BandLoop::detectorsAndGainsPass<2> (BandTile<2>&) noexcept;
template void BandLoop::harmonicsPass<1> (BandTile<1>&, float* const*) noexcept;
template void BandLoop::harmonicsPass<2> (BandTile<2>&, float* const*) noexcept;
} // namespace orlenta::engine

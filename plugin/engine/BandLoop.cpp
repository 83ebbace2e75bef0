#include "engine/BandLoop.h"

#include "dsp/VectorClones.h"
#include "engine/DetectorChainConstants.h"
#include "engine/SplitStep.h"

namespace orlenta::engine
{
// One tile of the oversampled block, and what its passes hand each other. Tiles start at
// multiples of their length, which every oversampling factor divides, so a tile holds whole
// host samples.
template <int numChannels>
struct BandTile
{
    static constexpr int length = 64;
    int start = 0, count = 0;

    // Split: each channel's bands, the stereo link per sample, the rectified, high-passed bands
    // (a mono chunk's channel stands for both), and the feed-forward detector inputs (those
    // pulled toward their stereo value by the link), a row of the detector chain's lanes per
    // sample.
    float bands[numChannels][numBands][length];
    float linkAt[length];
    float rectified[maxChannels][numBands][length];
    float ffStereo[numBands][length];
    detector_chain::Lanes ffInput[length];

    // Balance: how much hotter each band is than its own recent level, in dB; the first sample
    // after a reset starts the averages and has no balance.
    float ratioDb[numBands][length];
    int primingSample = -1;

    // Detectors and gains: the bands with their gains applied through the lookahead, and what
    // rides along the detector chain: the next tile's split, this tile's harmonics and band sum.
    detector_chain::Lanes outputs[length];
    SplitStep<numChannels> ride;
};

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
    , harmonicBias (fastmath::floatTanh (0.015f * harmonicDrive))
{
    stages.split.detectorHighPass.follow (detectorMode);
    stages.dynamics.feedbackHighPass.follow (detectorMode);

    for (int l = 0; l < maxChannels * numBands; ++l)
        detector_lanes::prepareLane (laneCoefficients, l, dynamicsOfLane (l), profile, detectorMode,
                                     stages.parameters.detectorType, l % numBands);

    auto& parameters = stages.parameters;
    adapt = parameters.adaptSmoothed.getCurrentValue();
    link = parameters.stereoLinkSmoothed.getCurrentValue();
    blend = parameters.ffFbBlendSmoothed.getCurrentValue();

    // What the gain computer derives from ADAPT and the blend changes only while they glide.
    shared = detector_lanes::makeShared (profile, adapt, blend, mixBus);
    prepareGainTimes();
    loadChain();
}

// A mono chunk's channel stands for both: the chain runs it on both halves, from the same state.
AdaptiveBandDynamics& BandLoop::dynamicsOfLane (int l) noexcept
{
    const auto channel = settings.numChannels > 1 ? (size_t) (l / numBands) : 0;
    return stages.dynamics.bandDynamics[channel][(size_t) (l % numBands)];
}

// The chain's constants and state, in its lane order; its padding lanes copy the mid band's
// constants and start silent.
void BandLoop::loadChain() noexcept
{
    float highPassGains[numLanes] {}, highPassStates[numLanes] {};
    stages.dynamics.feedbackHighPass.loadLanes (highPassGains, highPassStates);

    for (int channel = 0; channel < maxChannels; ++channel)
        for (int slot = 0; slot < detector_chain::bandSlots; ++slot)
        {
            const int band = slot < numBands ? slot : 1;
            const int from = lane (settings.numChannels > 1 ? channel : 0, band);
            loadChainLane (from, detector_chain::chainLane (channel, slot), band, slot >= numBands, highPassGains[from],
                           highPassStates[from]);
        }

    // The detectors start, warm up and are seeded together.
    const auto& first = stages.dynamics.bandDynamics[0][0];
    chainState.primed = first.primed;
    chainState.warmupRemaining = first.warmupRemaining;
    chainConstants.warmupLength = (float) juce::jmax (1, first.warmupLength);
    chainConstants.stereoPeakWeight = peakWeight;
    foldShared();
}

// One chain lane from the detector lane `from` (band `band`); a padding lane gets the band's
// constants and a silent state.
void BandLoop::loadChainLane (int from, int to, int band, bool padding, float highPassGain,
                              float highPassState) noexcept
{
    const auto& k = laneCoefficients;
    auto& c = chainConstants;
    auto& st = chainState;
    const auto& dynamics = stages.dynamics;
    const auto ch = (size_t) (from / numBands), b = (size_t) band;

    c.ffWindow.at[to] = k.ffWindow[from];
    c.fbWindow.at[to] = k.fbWindow[from];
    c.ffPeakWeight.at[to] = k.ffPeakWeight[from];
    c.fbPeakWeight.at[to] = k.fbPeakWeight[from];
    c.ffAttack.at[to] = k.ffAttack[from];
    c.ffRelease.at[to] = k.ffRelease[from];
    c.fbAttack.at[to] = k.fbAttack[from];
    c.fbRelease.at[to] = k.fbRelease[from];
    c.referenceWarmup.at[to] = k.referenceWarmup[from];
    c.referenceRise.at[to] = k.referenceRise[from];
    c.referenceFall.at[to] = k.referenceFall[from];
    c.activityRise.at[to] = k.activityRise[from];
    c.activityFall.at[to] = k.activityFall[from];
    c.couplingWeight.at[to] = padding ? 0.0f : couplingWeight (band, detectorValues.couplingDepth);
    c.resyncStartDb.at[to] = padding ? 0.0f : dynamics.resyncStartGainDb[ch][b];
    c.highPassGain.at[to] = highPassGain;
    c.meterFloorDb.at[to] = band == 0 ? modeConstants (stages.parameters.modeIndex).lowBandFloorDb : -1.0e30f;

    const auto& d = dynamicsOfLane (from);
    st.ffMeanSquare.at[to] = padding ? 0.0f : d.ffMeanSquare;
    st.fbMeanSquare.at[to] = padding ? 0.0f : d.fbMeanSquare;
    st.ffLevelDb.at[to] = padding ? -120.0f : d.ffLevelDb;
    st.fbLevelDb.at[to] = padding ? -120.0f : d.fbLevelDb;
    st.detectorLevelDb.at[to] = padding ? -120.0f : d.detectorLevelDb;
    st.referenceLevelDb.at[to] = padding ? -120.0f : d.referenceLevelDb;
    st.gainDb.at[to] = padding ? 0.0f : d.gainDb;
    st.activity.at[to] = padding ? 0.0f : d.activity;
    st.highPassState.at[to] = padding ? 0.0f : highPassState;
    st.feedbackLevel.at[to] = padding ? 0.0f : dynamics.feedbackLevel[ch][b];
    st.appliedDb.at[to] = padding ? 0.0f : dynamics.lastAppliedGainDb[ch][b];
    st.largestReductionDb.at[to] = st.largestUpwardDb.at[to] = 0.0f;
}

void BandLoop::foldShared() noexcept { detector_chain::foldShared (chainConstants, shared); }

void BandLoop::prepareGainTimes() noexcept
{
    using detector_chain::chainLane;
    for (int l = 0; l < maxChannels * numBands; ++l)
        detector_lanes::prepareGainTimes (laneCoefficients, l, dynamicsOfLane (l), profile, detectorMode, l % numBands,
                                          shared.blendShape);
    for (int channel = 0; channel < maxChannels; ++channel)
        for (int slot = 0; slot < detector_chain::bandSlots; ++slot)
        {
            const int from = lane (channel, slot < numBands ? slot : 1);
            chainConstants.gainAttack.at[chainLane (channel, slot)] = laneCoefficients.gainAttack[from];
            chainConstants.gainRelease.at[chainLane (channel, slot)] = laneCoefficients.gainRelease[from];
        }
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
    constexpr int length = BandTile<numChannels>::length;
    BandTile<numChannels> tiles[2];
    auto* tile = &tiles[0];
    auto* next = &tiles[1];

    tile->start = 0;
    tile->count = juce::jmin (length, numSamples);
    startSplit (*tile, channels).finishSplit();
    stereoPass (*tile);
    measurePass (*tile);
    for (;;)
    {
        balancePass (*tile);

        // The next tile's split, and this tile's harmonics and band sum, ride along its detector
        // chain where they can.
        const bool more = tile->start + length < numSamples;
        if (more)
        {
            next->start = tile->start + length;
            next->count = juce::jmin (length, numSamples - next->start);
            tile->ride = startSplit (*next, channels);
        }
        else
            tile->ride = {};
        harmonicsPass (*tile, channels);
        detectorsAndGainsPass (*tile, &tile->ride);
        tile->ride.finishSum();
        if (! more)
            break;

        tile->ride.finishSplit();
        stereoPass (*next);
        measurePass (*next);
        std::swap (tile, next);
    }
}

//==============================================================================
template <int numChannels>
SplitStep<numChannels> BandLoop::startSplit (BandTile<numChannels>& tile, float* const* channels) noexcept
{
    auto& parameters = stages.parameters;
    auto& split = stages.split;

    // The rectified, high-passed bands; a mono chunk's channel stands for both.
    SplitStep<numChannels> step;
    for (int c = 0; c < numChannels; ++c)
    {
        step.crossovers[c] = &split.crossoverOf (c);
        step.highPasses[c] = split.detectorHighPass.channelFilters (c);
        step.input[c] = channels[c] + tile.start;
    }
    step.bands = tile.bands;
    step.rectified = tile.rectified;
    step.count = tile.count;
    step.load();

    // STEREO_LINK and the crossovers glide at the host rate; the crossovers' coefficients only
    // change while they do, and then at the host sample where they move. The split can run
    // apart from the glides unless they move after the tile's first host sample.
    struct Glide
    {
        float lowMid, midHigh;
        bool ended;
    };
    Glide glides[BandTile<numChannels>::length];
    bool apart = true;
    for (int i = 0; i < tile.count; i += settings.factor)
    {
        link = parameters.stereoLinkSmoothed.getNextValue();
        parameters.lowMidSmoothed.getNextValue();
        parameters.midHighSmoothed.getNextValue();
        const auto [lowMid, midHigh] = parameters.currentCrossoverCutoffs();
        glides[i] = { lowMid, midHigh,
                      ! parameters.lowMidSmoothed.isSmoothing() && ! parameters.midHighSmoothed.isSmoothing() };
        if (i == 0)
            split.followCrossovers (lowMid, midHigh, glides[i].ended);
        else
            apart = apart && ! split.wouldFollow (lowMid, midHigh, glides[i].ended);
        for (int j = i; j < i + settings.factor; ++j)
            tile.linkAt[j] = link;
    }

    if (! apart)
        for (int i = 0; i < tile.count; i += settings.factor)
        {
            split.followCrossovers (glides[i].lowMid, glides[i].midHigh, glides[i].ended);
            for (int j = i; j < i + settings.factor; ++j)
                step.split (step.next++);
        }
    return step;
}

// The stereo detector value of each band, and each channel's input pulled toward it by the
// stereo link, in the detector chain's lane order.
template <int numChannels>
void BandLoop::stereoPass (BandTile<numChannels>& tile) noexcept
{
    float ffInput[maxChannels][numBands][BandTile<numChannels>::length];
    for (int b = 0; b < numBands; ++b)
        for (int i = 0; i < tile.count; ++i)
        {
            const float det = stereoDetectorValue (tile.rectified[0][b][i], tile.rectified[1][b][i], peakWeight);
            tile.ffStereo[b][i] = det;
            for (int c = 0; c < maxChannels; ++c)
                ffInput[c][b][i] = tile.rectified[c][b][i] + tile.linkAt[i] * (det - tile.rectified[c][b][i]);
        }
    for (int i = 0; i < tile.count; ++i)
        for (int c = 0; c < maxChannels; ++c)
        {
            for (int b = 0; b < numBands; ++b)
                tile.ffInput[i].at[detector_chain::chainLane (c, b)] = ffInput[c][b][i];
            tile.ffInput[i].at[detector_chain::chainLane (c, numBands)] = 0.0f;
        }
}

// The Mix Bus resync's measurement: the squares of the bands as split, sample after sample, per
// channel and band.
template <int numChannels>
void BandLoop::measurePass (const BandTile<numChannels>& tile) noexcept
{
    if (! settings.measuringResync)
        return;
    auto& sums = stages.dynamics.resyncMeasurement();
    for (int c = 0; c < numChannels; ++c)
        for (int b = 0; b < numBands; ++b)
        {
            auto& sum = sums.squares[(size_t) c][(size_t) b];
            for (int i = 0; i < tile.count; ++i)
                sum += (double) tile.bands[c][b][i] * tile.bands[c][b][i];
        }
    sums.samples += tile.count * numChannels;
}

// Spectral balance: how much hotter each band is than its own recent balance. The fast and slow
// powers go sample by sample (held in locals for the tile, so they stay in registers), their
// ratios in dB for the whole tile.
template <int numChannels>
void BandLoop::balancePass (BandTile<numChannels>& tile) noexcept
{
    auto& dynamics = stages.dynamics;
    constexpr int length = BandTile<numChannels>::length;
    float fastPower[numBands][length], slowPower[numBands][length];
    float fast[numBands], slow[numBands];
    for (int b = 0; b < numBands; ++b)
    {
        fast[b] = dynamics.bandPowerFast[(size_t) b];
        slow[b] = dynamics.bandPowerSlow[(size_t) b];
    }

    tile.primingSample = -1;
    for (int i = 0; i < tile.count; ++i)
    {
        if (! dynamics.bandPowerPrimed)
        {
            for (int b = 0; b < numBands; ++b)
            {
                const float p = juce::jmax (1.0e-12f, tile.ffStereo[b][i] * tile.ffStereo[b][i]);
                fast[b] = slow[b] = p;
                fastPower[b][i] = slowPower[b][i] = 1.0f;
            }
            dynamics.bandPowerPrimed = true;
            tile.primingSample = i;
            continue;
        }
        for (int b = 0; b < numBands; ++b)
        {
            const float p = tile.ffStereo[b][i] * tile.ffStereo[b][i];
            fast[b] = p + (fast[b] - p) * powerFast;
            slow[b] = p + (slow[b] - p) * powerSlow;
            fastPower[b][i] = fast[b];
            slowPower[b][i] = slow[b];
        }
    }
    for (int b = 0; b < numBands; ++b)
    {
        dynamics.bandPowerFast[(size_t) b] = fast[b];
        dynamics.bandPowerSlow[(size_t) b] = slow[b];
        for (int i = 0; i < tile.count; ++i)
            tile.ratioDb[b][i] = fastmath::decibelsFromPower (juce::jmax (1.0e-12f, fastPower[b][i])
                                                              / juce::jmax (1.0e-12f, slowPower[b][i]));
    }
}

// Detectors and gains, sample by sample: the feedback detectors hear the previous sample's
// output, so nothing here can run ahead. The detector chain runs all lanes at once, over runs of
// samples whose constants stay put (the whole tile unless ADAPT or the blend glide); the bands go
// through the lookahead before it, since what comes out of it was written earlier.
template <int numChannels>
void BandLoop::detectorsAndGainsPass (BandTile<numChannels>& tile, SplitStep<numChannels>* nextSplit) noexcept
{
    using detector_chain::Lanes;
    constexpr int length = BandTile<numChannels>::length;
    auto& parameters = stages.parameters;
    pushLookahead (tile);

    // ADAPT and the blend glide at the host rate.
    float adaptAt[length], blendAt[length];
    for (int step = 0; step < tile.count; step += settings.factor)
    {
        adaptAt[step] = parameters.adaptSmoothed.getNextValue();
        blendAt[step] = parameters.ffFbBlendSmoothed.getNextValue();
    }

    Lanes bandRows[length], balanceRows[length];
    float ramp[length], lowFloorGain[length];
    fillChainRows (tile, adaptAt, bandRows, balanceRows, ramp, lowFloorGain);

    const detector_chain::Tile rows {
        tile.ffInput, balanceRows, bandRows, tile.linkAt, ramp, lowFloorGain, tile.outputs
    };
    const auto shape = detector_lanes::levelShapeOf (parameters.detectorType);
    int runStart = 0;
    for (int step = 0; step < tile.count; step += settings.factor)
    {
        if (adaptAt[step] == adapt && blendAt[step] == blend)
            continue;
        detector_chain::run (shape, mixBus, chainConstants, chainState, rows, runStart, step, nextSplit);
        runStart = step;
        const bool blendMoved = blendAt[step] != blend;
        adapt = adaptAt[step];
        blend = blendAt[step];
        shared = detector_lanes::makeShared (profile, adapt, blend, mixBus);
        foldShared();
        if (blendMoved)
            prepareGainTimes();
    }
    detector_chain::run (shape, mixBus, chainConstants, chainState, rows, runStart, tile.count, nextSplit);
}

// The detectors saw the undelayed bands: the gains arrive ahead of the audio.
template <int numChannels>
void BandLoop::pushLookahead (BandTile<numChannels>& tile) noexcept
{
    auto& lookaheadRing = stages.lookaheadRing;
    if (settings.lookaheadSamples > 0)
        for (int c = 0; c < numChannels; ++c)
            for (int b = 0; b < numBands; ++b)
                lookaheadRing.pushRun (lane (c, b), tile.bands[c][b], tile.count, settings.lookaheadSamples);
    lookaheadRing.advance (tile.count);
}

// The rows the chain reads: bands, balance, resync ramp and the low band's floor.
template <int numChannels>
void BandLoop::fillChainRows (BandTile<numChannels>& tile, const float* adaptAt, detector_chain::Lanes* bandRows,
                              detector_chain::Lanes* balanceRows, float* ramp, float* lowFloorGain) noexcept
{
    using detector_chain::chainLane;
    auto& dynamics = stages.dynamics;
    for (int i = 0; i < tile.count; ++i)
    {
        const float stepAdapt = adaptAt[i - i % settings.factor];
        const float average = weightedBandAverage (tile.ratioDb[0][i], tile.ratioDb[1][i], tile.ratioDb[2][i]);
        for (int b = 0; b < detector_chain::bandSlots; ++b)
        {
            const float balance =
                b < numBands && i != tile.primingSample
                    ? juce::jlimit (-balanceLimitDb, balanceLimitDb, (tile.ratioDb[b][i] - average) * stepAdapt * 0.45f)
                    : 0.0f;
            for (int c = 0; c < maxChannels; ++c)
            {
                balanceRows[i].at[chainLane (c, b)] = balance;
                bandRows[i].at[chainLane (c, b)] = b < numBands ? tile.bands[c < numChannels ? c : 0][b][i] : 0.0f;
            }
        }
        ramp[i] = mixBus ? dynamics.nextResyncRamp (settings.oversampledRate) : 1.0f;
        lowFloorGain[i] = dynamics.lowFloorGainGlide.getNextValue();
    }
}

// The low band's harmonics and the band sum feed nothing back: they ride along the detector
// chain, each sample as soon as the chain has computed it (SplitStep.h). This sets them up.
template <int numChannels>
void BandLoop::harmonicsPass (BandTile<numChannels>& tile, float* const* channels) noexcept
{
    auto& ride = tile.ride;
    ride.rows = tile.outputs[0].at;
    for (int c = 0; c < numChannels; ++c)
        ride.output[c] = channels[c] + tile.start;
    ride.harmonics = &stages.harmonics;
    ride.levelTrim = detectorValues.lowBandLevelTrim;
    ride.amount = detectorValues.lowBandHarmonicAmount;
    ride.drive = harmonicDrive;
    ride.bias = harmonicBias;
    ride.summed = 0;
    ride.toSum = tile.count;
    ride.loadSum();
}

//==============================================================================
BandLoop::Meters BandLoop::finish() noexcept
{
    using detector_chain::chainLane;
    Meters meters;
    auto& dynamics = stages.dynamics;
    const auto& st = chainState;
    float highPassStates[numLanes] {};

    // What the feedback detectors hear next, for both channels: a mono chunk's second is its
    // first.
    for (int l = 0; l < maxChannels * numBands; ++l)
        dynamics.feedbackLevel[(size_t) (l / numBands)][(size_t) (l % numBands)] =
            st.feedbackLevel.at[chainLane (l / numBands, l % numBands)];

    for (int l = 0; l < settings.numChannels * numBands; ++l)
    {
        const auto channel = (size_t) (l / numBands), band = (size_t) (l % numBands);
        const int from = chainLane ((int) channel, (int) band);
        auto& d = dynamics.bandDynamics[channel][band];
        d.ffMeanSquare = st.ffMeanSquare.at[from];
        d.fbMeanSquare = st.fbMeanSquare.at[from];
        d.ffLevelDb = st.ffLevelDb.at[from];
        d.fbLevelDb = st.fbLevelDb.at[from];
        d.detectorLevelDb = st.detectorLevelDb.at[from];
        d.referenceLevelDb = st.referenceLevelDb.at[from];
        d.gainDb = st.gainDb.at[from];
        d.activity = st.activity.at[from];
        d.primed = st.primed;
        d.warmupRemaining = st.warmupRemaining;
        highPassStates[l] = st.highPassState.at[from];
        dynamics.lastAppliedGainDb[channel][band] = st.appliedDb.at[from];
        meters.reductionDb[band] = juce::jmax (meters.reductionDb[band], st.largestReductionDb.at[from]);
        meters.upwardDb[band] = juce::jmax (meters.upwardDb[band], st.largestUpwardDb.at[from]);
    }
    dynamics.feedbackHighPass.storeStates (highPassStates, settings.numChannels * numBands);
    return meters;
}

// Mono and stereo chunks; the passes can also be run one by one.
template SplitStep<1> BandLoop::startSplit<1> (BandTile<1>&, float* const*) noexcept;
template SplitStep<2> BandLoop::startSplit<2> (BandTile<2>&, float* const*) noexcept;
template void BandLoop::stereoPass<1> (BandTile<1>&) noexcept;
template void BandLoop::stereoPass<2> (BandTile<2>&) noexcept;
template void BandLoop::measurePass<1> (const BandTile<1>&) noexcept;
template void BandLoop::measurePass<2> (const BandTile<2>&) noexcept;
template void BandLoop::balancePass<1> (BandTile<1>&) noexcept;
template void BandLoop::balancePass<2> (BandTile<2>&) noexcept;
template void BandLoop::detectorsAndGainsPass<1> (BandTile<1>&, SplitStep<1>*) noexcept;
template void BandLoop::detectorsAndGainsPass<2> (BandTile<2>&, SplitStep<2>*) noexcept;
template void BandLoop::harmonicsPass<1> (BandTile<1>&, float* const*) noexcept;
template void BandLoop::harmonicsPass<2> (BandTile<2>&, float* const*) noexcept;
} // namespace orlenta::engine

#include "PluginProcessor.h"
#include "engine/DetectorLanes.h"
#include "engine/VectorClones.h"

// The per-sample loop at the oversampled rate: split, detect, compute and apply the band
// gains through the lookahead, sum, shape, and track the meters.

namespace
{
float smoothstep (float t) noexcept { return t * t * (3.0f - 2.0f * t); }

// The stereo detector value: between the channels' RMS and their peak, by detector type.
float stereoDetectorValue (float a, float b, float peakWeight) noexcept
{
    const float rms = std::sqrt ((a * a + b * b) * 0.5f);
    return rms + peakWeight * (juce::jmax (a, b) - rms);
}

float peakWeightFor (TessaryAudioProcessor::DetectorType type) noexcept
{
    switch (type)
    {
        case TessaryAudioProcessor::DetectorType::peak: return 0.65f;
        case TessaryAudioProcessor::DetectorType::loudness: return 0.15f;
        case TessaryAudioProcessor::DetectorType::rms: break;
    }
    return 0.3f;
}
} // namespace

void TessaryAudioProcessor::startMixBusResync (bool fromReductionsInForce) noexcept
{
    mixBusResyncRemaining = 0.3f;
    mixBusResyncPending = true;
    for (size_t c = 0; c < 2; ++c)
        for (size_t b = 0; b < 3; ++b)
            resyncStartGainDb[c][b] = fromReductionsInForce ? juce::jmin (0.0f, lastAppliedGainDb[c][b]) : 0.0f;
}

// Mix Bus starts its resync afresh; the other detector modes have none.
void TessaryAudioProcessor::restartMixBusResync (bool fromReductionsInForce) noexcept
{
    if (detectorMode == DetectorMode::mixBus)
    {
        startMixBusResync (fromReductionsInForce);
        return;
    }
    mixBusResyncRemaining = 0.0f;
    mixBusResyncPending = false;
}

float TessaryAudioProcessor::nextResyncRamp (float oversampledRate) noexcept
{
    if (mixBusResyncRemaining <= 0.0f)
        return 1.0f;

    const float t = juce::jlimit (0.0f, 1.0f, 1.0f - mixBusResyncRemaining / 0.3f);
    mixBusResyncRemaining = juce::jmax (0.0f, mixBusResyncRemaining - 1.0f / oversampledRate);
    return smoothstep (t);
}

ORLENTA_VECTOR_CLONES
void TessaryAudioProcessor::runOversampledSection (juce::AudioBuffer<float>& chunk, bool chunkIsSilent,
                                                   float warmthStart, float warmthEnd)
{
    auto* oversampler = activeOversampler();
    if (oversampler == nullptr)
        return;

    const int n = chunk.getNumSamples();
    const int chunkChannels = chunk.getNumChannels();
    const int factor = activeOversamplingFactor();

    juce::dsp::AudioBlock<float> hostBlock (chunk);
    auto block = oversampler->processSamplesUp (hostBlock);
    const int numOversampled = (int) block.getNumSamples();

    const double oversampledRate = currentSampleRate * factor;
    updateCrossoversIfNeeded (oversampledRate);
    const float fs = (float) juce::jmax (1.0, oversampledRate);

    // An oversampler that is not ready hands back an empty block: the chunk then keeps its
    // post-INPUT samples, and meters and heartbeat stand still as for a skipped section.
    if (numOversampled == 0)
        return;

    // Per-chunk values.
    const auto& profile = modeProfile (modeIndex);
    const auto& modeValues = modeConstants (modeIndex);
    const auto& detectorValues = detectorModeConstants (detectorMode);
    const bool mixBus = detectorMode == DetectorMode::mixBus;
    updateDetectorHighPasses();

    const int lookahead = juce::jlimit (0, ringSize - 2, lookaheadSamples * factor);
    const float lowFloorDb = modeValues.lowBandFloorDb;
    const float peakWeight = peakWeightFor (detectorType);
    const float powerFast = std::exp (-1.0f / (detectorValues.bandPowerFastSeconds * fs));
    const float powerSlow = std::exp (-1.0f / (detectorValues.bandPowerSlowSeconds * fs));
    const auto tone = makeToneCoefficients (fs);
    setModeGlideTargets (false);
    const float harmonicDrive = modeValues.lowBandHarmonicDrive;
    const float harmonicBias = orlenta::fastmath::tanh (0.015f * harmonicDrive);

    if (mixBus && mixBusResyncPending)
        runMixBusResync (block);

    // The six band/channel detectors run as lanes of one loop: channel c, band b is lane
    // c * numBands + b; lanes 6 and 7 only pad the loop to the SIMD width and are never stored.
    constexpr int numLanes = 8;
    detector_lanes::State<numLanes> lanes;
    detector_lanes::Coefficients<numLanes> laneCoefficients;
    for (int lane = 0; lane < numLanes; ++lane)
    {
        const int band = lane % numBands;
        auto& d = bandDynamics[lane < 2 * numBands ? (size_t) (lane / numBands) : 0][(size_t) band];
        lanes.load (lane, d);
        detector_lanes::prepareLane (laneCoefficients, lane, d, profile, detectorMode, detectorType, band);
    }
    auto prepareGainTimes = [&] (float blendShape) {
        for (int lane = 0; lane < numLanes; ++lane)
        {
            const int band = lane % numBands;
            auto& d = bandDynamics[lane < 2 * numBands ? (size_t) (lane / numBands) : 0][(size_t) band];
            detector_lanes::prepareGainTimes (laneCoefficients, lane, d, profile, detectorMode, band, blendShape);
        }
    };

    float* channelData[2] = { block.getChannelPointer (0),
                              block.getChannelPointer ((size_t) juce::jmin (1, chunkChannels - 1)) };

    // The band coupling's constants by lane, and what it records over the chunk: each lane's
    // last applied gain and its largest reduction and upward gain, for the meters.
    detector_lanes::Coupling bandCoupling {};
    float appliedDb[numLanes] {}, largestReductionDb[numLanes] {}, largestUpwardDb[numLanes] {};
    for (int lane = 0; lane < numLanes; ++lane)
    {
        const int band = lane % numBands;
        const float depth = detectorValues.couplingDepth;
        bandCoupling.weight[lane] = band == 0 ? 0.55f * depth : (band == 1 ? depth : 0.75f * depth);
        bandCoupling.active[lane] = lane < chunkChannels * numBands ? 1 : 0;
        if (lane < 2 * numBands)
        {
            bandCoupling.resyncStartDb[lane] = resyncStartGainDb[(size_t) (lane / numBands)][(size_t) band];
            appliedDb[lane] = lastAppliedGainDb[(size_t) (lane / numBands)][(size_t) band];
        }
    }
    bandCoupling.lowFloorDb = lowFloorDb;
    bandCoupling.mixBus = mixBus;

    float adapt = adaptSmoothed.getCurrentValue();
    float link = stereoLinkSmoothed.getCurrentValue();
    float blend = ffFbBlendSmoothed.getCurrentValue();
    const float warmthStep = numOversampled > 0 ? (warmthEnd - warmthStart) / (float) numOversampled : 0.0f;

    // What the gain computer derives from ADAPT and the blend changes only while they glide.
    auto shared = detector_lanes::makeShared (profile, adapt, blend, mixBus);
    prepareGainTimes (shared.blendShape);

    // The loop is compiled for stereo and for mono chunks: with the channel count known, the
    // compiler unrolls the per-channel steps.
    //
    // It runs over tiles of the block in passes. Only the detectors and the gains have to go
    // sample by sample (each sample's gains depend on the previous sample's output); the split
    // and the feed-forward measurement before them, and the low band's harmonics after them,
    // feed nothing back, so their stateless arithmetic (square roots, logarithms, hyperbolic
    // tangents) runs for a whole tile at once as SIMD code. Every value is computed by the same
    // operations as sample by sample.
    auto runBandLoop = [&] (auto channelCount) {
        constexpr int numChannels = decltype (channelCount)::value;
        constexpr int tileLength = 64;

        for (int tileStart = 0; tileStart < numOversampled; tileStart += tileLength)
        {
            const int count = juce::jmin (tileLength, numOversampled - tileStart);

            // Split, and the feed-forward detector inputs: the rectified, high-passed bands.
            float bands[numChannels][numBands][tileLength], ffOwn[2][numBands][tileLength], linkAt[tileLength];
            for (int i = 0; i < count; ++i)
            {
                const int j = tileStart + i;
                if (j % factor == 0)
                {
                    link = stereoLinkSmoothed.getNextValue();
                    lowMidSmoothed.getNextValue();
                    midHighSmoothed.getNextValue();

                    // Crossover moves glide at the host rate; coefficients only change while they do.
                    const auto [lowMid, midHigh] = currentCrossoverCutoffs();
                    if (std::abs (lowMid - appliedLowMidHz) > 0.05f || std::abs (midHigh - appliedMidHighHz) > 0.05f)
                        applyCrossoverFrequencies (lowMid, midHigh);
                }
                linkAt[i] = link;

                for (int c = 0; c < numChannels; ++c)
                {
                    const auto ch = (size_t) c;
                    crossover[ch].process (channelData[c][j], bands[c][0][i], bands[c][1][i], bands[c][2][i]);
                    for (int b = 0; b < numBands; ++b)
                        ffOwn[c][b][i] = std::abs (detectorHighPass[ch][(size_t) b].highPass (bands[c][b][i]));
                }
                if constexpr (numChannels == 1)
                    for (int b = 0; b < numBands; ++b)
                        ffOwn[1][b][i] = ffOwn[0][b][i];
            }

            // The stereo detector value of each band, and each channel's input pulled toward it
            // by the stereo link.
            float ffStereo[numBands][tileLength], ffInput[2][numBands][tileLength];
            for (int b = 0; b < numBands; ++b)
                for (int i = 0; i < count; ++i)
                {
                    const float det = stereoDetectorValue (ffOwn[0][b][i], ffOwn[1][b][i], peakWeight);
                    ffStereo[b][i] = det;
                    for (int c = 0; c < 2; ++c)
                        ffInput[c][b][i] = ffOwn[c][b][i] + linkAt[i] * (det - ffOwn[c][b][i]);
                }

            // Spectral balance: how much hotter each band is than its own recent balance. The
            // fast and slow powers go sample by sample, their ratios in dB for the whole tile.
            float fastPower[numBands][tileLength], slowPower[numBands][tileLength], ratioDb[numBands][tileLength];
            int primingSample = -1; // the first sample after a reset starts the powers, balance 0
            for (int i = 0; i < count; ++i)
            {
                if (! bandPowerPrimed)
                {
                    for (int b = 0; b < numBands; ++b)
                    {
                        const float p = juce::jmax (1.0e-12f, ffStereo[b][i] * ffStereo[b][i]);
                        bandPowerFast[(size_t) b] = p;
                        bandPowerSlow[(size_t) b] = p;
                        fastPower[b][i] = slowPower[b][i] = 1.0f;
                    }
                    bandPowerPrimed = true;
                    primingSample = i;
                    continue;
                }
                for (int b = 0; b < numBands; ++b)
                {
                    const auto band = (size_t) b;
                    const float p = ffStereo[b][i] * ffStereo[b][i];
                    bandPowerFast[band] = p + (bandPowerFast[band] - p) * powerFast;
                    bandPowerSlow[band] = p + (bandPowerSlow[band] - p) * powerSlow;
                    fastPower[b][i] = bandPowerFast[band];
                    slowPower[b][i] = bandPowerSlow[band];
                }
            }
            for (int b = 0; b < numBands; ++b)
                for (int i = 0; i < count; ++i)
                    ratioDb[b][i] = orlenta::fastmath::decibelsFromPower (juce::jmax (1.0e-12f, fastPower[b][i])
                                                                          / juce::jmax (1.0e-12f, slowPower[b][i]));

            // Detectors and gains, sample by sample.
            float lowTrimmed[numChannels][tileLength], midOut[numChannels][tileLength],
                highOut[numChannels][tileLength];
            for (int i = 0; i < count; ++i)
            {
                const int j = tileStart + i;
                const float ramp = mixBus ? nextResyncRamp (fs) : 1.0f;

                if (j % factor == 0)
                {
                    const float previousAdapt = adapt, previousBlend = blend;
                    adapt = adaptSmoothed.getNextValue();
                    blend = ffFbBlendSmoothed.getNextValue();
                    if (adapt != previousAdapt || blend != previousBlend)
                    {
                        shared = detector_lanes::makeShared (profile, adapt, blend, mixBus);
                        if (blend != previousBlend)
                            prepareGainTimes (shared.blendShape);
                    }
                }

                // Feedback detector inputs: last sample's band outputs, pulled together likewise.
                float fbInput[2][numBands] {};
                for (int b = 0; b < numBands; ++b)
                {
                    const auto band = (size_t) b;
                    float fbOwn[2] {};
                    for (int c = 0; c < numChannels; ++c)
                        fbOwn[c] = feedbackLevel[(size_t) c][band];
                    if constexpr (numChannels == 1)
                        fbOwn[1] = fbOwn[0];

                    const float fbDet = stereoDetectorValue (fbOwn[0], fbOwn[1], peakWeight);
                    for (int c = 0; c < 2; ++c)
                        fbInput[c][b] = fbOwn[c] + linkAt[i] * (fbDet - fbOwn[c]);
                }

                float balance[numBands] {};
                if (i != primingSample)
                {
                    const float average = 0.34f * ratioDb[0][i] + 0.41f * ratioDb[1][i] + 0.25f * ratioDb[2][i];
                    for (int b = 0; b < numBands; ++b)
                        balance[b] = juce::jlimit (-2.7f, 2.7f, (ratioDb[b][i] - average) * adapt * 0.45f);
                }

                // Gains per band and channel, coupled across bands.
                float laneFf[numLanes] {}, laneFb[numLanes] {}, laneBalance[numLanes] {}, laneGain[numLanes];
                for (int c = 0; c < 2; ++c)
                    for (int b = 0; b < numBands; ++b)
                    {
                        laneFf[c * numBands + b] = ffInput[c][b][i];
                        laneFb[c * numBands + b] = fbInput[c][b];
                        laneBalance[c * numBands + b] = balance[b];
                    }
                detector_lanes::stepEightLanes (lanes, laneCoefficients, shared, laneFf, laneFb, laneBalance, laneGain);

                // Coupling across bands, the resync ramp, the meters' records and the linear
                // factors, all lanes in one vectorised step.
                float linearGain[numLanes];
                detector_lanes::coupleBands (laneGain, bandCoupling, ramp, appliedDb, largestReductionDb,
                                             largestUpwardDb, linearGain);

                float feedbackSource[2][numBands] {};
                const float lowFloorGain = lowFloorGainGlide.getNextValue();
                for (int c = 0; c < numChannels; ++c)
                {
                    const auto ch = (size_t) c;
                    float* linear = linearGain + c * numBands;
                    linear[0] = juce::jmax (lowFloorGain, linear[0]);

                    // The detectors saw the undelayed bands: the gains arrive ahead of the audio.
                    float delayed[numBands];
                    for (int b = 0; b < numBands; ++b)
                    {
                        if (lookahead > 0)
                        {
                            auto& ring = lookaheadRing[ch * numBands + (size_t) b];
                            ring[(size_t) lookaheadWriteIndex] = bands[c][b][i];
                            delayed[b] = ring[(size_t) ((lookaheadWriteIndex - lookahead) & ringMask)];
                        }
                        else
                        {
                            delayed[b] = bands[c][b][i];
                        }
                    }

                    const float lowBand = linear[0] * delayed[0];
                    lowTrimmed[c][i] = lowBand * detectorValues.lowBandLevelTrim;

                    feedbackSource[c][0] = lowBand;
                    feedbackSource[c][1] = linear[1] * delayed[1];
                    feedbackSource[c][2] = linear[2] * delayed[2];
                    midOut[c][i] = feedbackSource[c][1];
                    highOut[c][i] = feedbackSource[c][2];
                }
                lookaheadWriteIndex = (lookaheadWriteIndex + 1) & ringMask;

                for (int c = 0; c < numChannels; ++c)
                    for (int b = 0; b < numBands; ++b)
                        feedbackLevel[(size_t) c][(size_t) b] =
                            std::abs (feedbackHighPass[(size_t) c][(size_t) b].highPass (feedbackSource[c][b]));
                if constexpr (numChannels == 1)
                    feedbackLevel[1] = feedbackLevel[0];
            }

            // The low band's harmonics feed nothing back, so they are added for the whole tile
            // at once: the curve as SIMD code, then the 5 Hz high-pass and the band sum.
            float residual[numChannels][tileLength];
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < count; ++i)
                {
                    const float trimmed = lowTrimmed[c][i];
                    residual[c][i] =
                        (orlenta::fastmath::tanh ((trimmed + 0.015f) * harmonicDrive) - harmonicBias) / harmonicDrive
                        - trimmed;
                }

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < count; ++i)
                {
                    const float lowOut =
                        lowTrimmed[c][i]
                        + detectorValues.lowBandHarmonicAmount * lowBandDcBlock[(size_t) c].highPass (residual[c][i]);
                    channelData[c][tileStart + i] = lowOut + midOut[c][i] + highOut[c][i];
                }
        }
    };
    if (chunkChannels > 1)
        runBandLoop (std::integral_constant<int, 2> {});
    else
        runBandLoop (std::integral_constant<int, 1> {});

    processToneStagesBlock (channelData, chunkChannels, numOversampled, warmthStart, warmthStep, tone);

    std::array<float, numBands> maxReduction {}, maxUpward {};
    for (int lane = 0; lane < chunkChannels * numBands; ++lane)
    {
        const auto channel = (size_t) (lane / numBands), band = (size_t) (lane % numBands);
        lanes.store (lane, bandDynamics[channel][band]);
        lastAppliedGainDb[channel][band] = appliedDb[lane];
        maxReduction[band] = juce::jmax (maxReduction[band], largestReductionDb[lane]);
        maxUpward[band] = juce::jmax (maxUpward[band], largestUpwardDb[lane]);
    }

    publishMeters (maxReduction, maxUpward, chunkIsSilent, numOversampled, fs);
    processedChunkCount.fetch_add (1);

    oversampler->processSamplesDown (hostBlock);
    juce::ignoreUnused (n);
}

void TessaryAudioProcessor::publishMeters (const std::array<float, numBands>& chunkReduction,
                                           const std::array<float, numBands>& chunkUpward, bool chunkIsSilent,
                                           int numOversampled, float fs) noexcept
{
    const float release = std::exp (-(float) numOversampled / (0.18f * fs));
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        auto publish = [&] (std::atomic<float>& meter, float chunkMax) {
            const float value =
                chunkIsSilent ? 0.0f : juce::jmax (meter.load (std::memory_order_relaxed) * release, chunkMax);
            meter.store (value, std::memory_order_relaxed);
        };
        publish (bandGainReductionDb[b], chunkReduction[b]);
        publish (bandUpwardGainDb[b], chunkUpward[b]);
    }
}

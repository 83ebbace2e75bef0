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
    auto prepareGainTimes = [&] (float blendShape)
    {
        for (int lane = 0; lane < numLanes; ++lane)
        {
            const int band = lane % numBands;
            auto& d = bandDynamics[lane < 2 * numBands ? (size_t) (lane / numBands) : 0][(size_t) band];
            detector_lanes::prepareGainTimes (laneCoefficients, lane, d, profile, detectorMode, band, blendShape);
        }
    };

    float* channelData[2] = { block.getChannelPointer (0),
                              block.getChannelPointer ((size_t) juce::jmin (1, chunkChannels - 1)) };

    std::array<float, numBands> maxReduction {}, maxUpward {};
    float adapt = adaptSmoothed.getCurrentValue();
    float link = stereoLinkSmoothed.getCurrentValue();
    float blend = ffFbBlendSmoothed.getCurrentValue();
    const float warmthStep = numOversampled > 0 ? (warmthEnd - warmthStart) / (float) numOversampled : 0.0f;

    // What the gain computer derives from ADAPT and the blend changes only while they glide.
    auto shared = detector_lanes::makeShared (profile, adapt, blend, mixBus);
    prepareGainTimes (shared.blendShape);

    // The loop is compiled for stereo and for mono chunks: with the channel count known, the
    // compiler unrolls the per-channel steps and keeps the per-sample values in registers
    // rather than in arrays on the stack.
    auto runBandLoop = [&] (auto channelCount)
    {
        constexpr int numChannels = decltype (channelCount)::value;

        for (int j = 0; j < numOversampled; ++j)
        {
            const float ramp = mixBus ? nextResyncRamp (fs) : 1.0f;

            if (j % factor == 0)
            {
                const float previousAdapt = adapt, previousBlend = blend;
                adapt = adaptSmoothed.getNextValue();
                link = stereoLinkSmoothed.getNextValue();
                blend = ffFbBlendSmoothed.getNextValue();
                if (adapt != previousAdapt || blend != previousBlend)
                {
                    shared = detector_lanes::makeShared (profile, adapt, blend, mixBus);
                    if (blend != previousBlend)
                        prepareGainTimes (shared.blendShape);
                }
                lowMidSmoothed.getNextValue();
                midHighSmoothed.getNextValue();

                // Crossover moves glide at the host rate; coefficients only change while they do.
                const auto [lowMid, midHigh] = currentCrossoverCutoffs();
                if (std::abs (lowMid - appliedLowMidHz) > 0.05f || std::abs (midHigh - appliedMidHighHz) > 0.05f)
                    applyCrossoverFrequencies (lowMid, midHigh);
            }

            // Split.
            float bands[2][numBands] {};
            for (int c = 0; c < numChannels; ++c)
                crossover[(size_t) c].process (channelData[c][j], bands[c][0], bands[c][1], bands[c][2]);

            // Detector inputs: rectified, high-passed bands (FF) and last sample's outputs (FB),
            // pulled together by the stereo link.
            float ffInput[2][numBands] {}, fbInput[2][numBands] {}, ffStereo[numBands] {};
            for (int b = 0; b < numBands; ++b)
            {
                const auto band = (size_t) b;
                float ffOwn[2] {}, fbOwn[2] {};
                for (int c = 0; c < numChannels; ++c)
                {
                    ffOwn[c] = std::abs (detectorHighPass[(size_t) c][band].highPass (bands[c][b]));
                    fbOwn[c] = feedbackLevel[(size_t) c][band];
                }
                if constexpr (numChannels == 1)
                {
                    ffOwn[1] = ffOwn[0];
                    fbOwn[1] = fbOwn[0];
                }

                const float ffDet = stereoDetectorValue (ffOwn[0], ffOwn[1], peakWeight);
                const float fbDet = stereoDetectorValue (fbOwn[0], fbOwn[1], peakWeight);
                ffStereo[b] = ffDet;
                for (int c = 0; c < 2; ++c)
                {
                    ffInput[c][b] = ffOwn[c] + link * (ffDet - ffOwn[c]);
                    fbInput[c][b] = fbOwn[c] + link * (fbDet - fbOwn[c]);
                }
            }

            // Spectral balance: how much hotter each band is than its own recent balance.
            float balance[numBands] {};
            if (! bandPowerPrimed)
            {
                for (int b = 0; b < numBands; ++b)
                {
                    const float p = juce::jmax (1.0e-12f, ffStereo[b] * ffStereo[b]);
                    bandPowerFast[(size_t) b] = p;
                    bandPowerSlow[(size_t) b] = p;
                }
                bandPowerPrimed = true;
            }
            else
            {
                float ratio[numBands] {};
                for (int b = 0; b < numBands; ++b)
                {
                    const auto band = (size_t) b;
                    const float p = ffStereo[b] * ffStereo[b];
                    bandPowerFast[band] = p + (bandPowerFast[band] - p) * powerFast;
                    bandPowerSlow[band] = p + (bandPowerSlow[band] - p) * powerSlow;
                    ratio[b] = orlenta::fastmath::decibelsFromPower (juce::jmax (1.0e-12f, bandPowerFast[band])
                                                                     / juce::jmax (1.0e-12f, bandPowerSlow[band]));
                }
                const float average = 0.34f * ratio[0] + 0.41f * ratio[1] + 0.25f * ratio[2];
                for (int b = 0; b < numBands; ++b)
                    balance[b] = juce::jlimit (-2.7f, 2.7f, (ratio[b] - average) * adapt * 0.45f);
            }

            // Gains per band and channel, coupled across bands.
            float laneFf[numLanes] {}, laneFb[numLanes] {}, laneBalance[numLanes] {}, laneGain[numLanes];
            for (int c = 0; c < 2; ++c)
                for (int b = 0; b < numBands; ++b)
                {
                    laneFf[c * numBands + b] = ffInput[c][b];
                    laneFb[c * numBands + b] = fbInput[c][b];
                    laneBalance[c * numBands + b] = balance[b];
                }
            detector_lanes::stepEightLanes (lanes, laneCoefficients, shared, laneFf, laneFb, laneBalance, laneGain);

            // Coupling across bands, the resync ramp and the meters per channel; then all six gains
            // to linear factors in one vectorised step.
            float coupledDb[numLanes] {}, linearGain[numLanes];
            for (int c = 0; c < numChannels; ++c)
            {
                const float* gainDb = laneGain + c * numBands;
                float* coupled = coupledDb + c * numBands;

                const float coupling = detectorValues.couplingDepth;
                const float average = 0.34f * gainDb[0] + 0.41f * gainDb[1] + 0.25f * gainDb[2];
                coupled[0] = gainDb[0] + 0.55f * coupling * (average - gainDb[0]);
                coupled[1] = gainDb[1] + coupling * (average - gainDb[1]);
                coupled[2] = gainDb[2] + 0.75f * coupling * (average - gainDb[2]);

                for (int b = 0; b < numBands; ++b)
                {
                    if (mixBus)
                    {
                        // Reductions fade in along the ramp, from those in force at a switch.
                        if (coupled[b] < 0.0f)
                            coupled[b] *= ramp;
                        coupled[b] += (1.0f - ramp) * resyncStartGainDb[(size_t) c][(size_t) b];
                    }
                    lastAppliedGainDb[(size_t) c][(size_t) b] = coupled[b];

                    const float meterDb = b == 0 ? juce::jmax (lowFloorDb, coupled[b]) : coupled[b];
                    maxReduction[(size_t) b] = juce::jmax (maxReduction[(size_t) b], -meterDb);
                    maxUpward[(size_t) b] = juce::jmax (maxUpward[(size_t) b], meterDb);
                }
            }
            detector_lanes::gainsFromDecibels (coupledDb, linearGain);

            float summed[2] {};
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
                        ring[(size_t) lookaheadWriteIndex] = bands[c][b];
                        delayed[b] = ring[(size_t) ((lookaheadWriteIndex - lookahead) & ringMask)];
                    }
                    else
                    {
                        delayed[b] = bands[c][b];
                    }
                }

                const float lowBand = linear[0] * delayed[0];
                const float trimmed = lowBand * detectorValues.lowBandLevelTrim;
                const float residual =
                    (orlenta::fastmath::tanh ((trimmed + 0.015f) * harmonicDrive) - harmonicBias) / harmonicDrive - trimmed;
                const float lowOut =
                    trimmed + detectorValues.lowBandHarmonicAmount * lowBandDcBlock[ch].highPass (residual);

                feedbackSource[c][0] = lowBand;
                feedbackSource[c][1] = linear[1] * delayed[1];
                feedbackSource[c][2] = linear[2] * delayed[2];
                summed[c] = lowOut + feedbackSource[c][1] + feedbackSource[c][2];
            }
            lookaheadWriteIndex = (lookaheadWriteIndex + 1) & ringMask;

            for (int c = 0; c < numChannels; ++c)
                channelData[c][j] = summed[c];

            for (int c = 0; c < numChannels; ++c)
                for (int b = 0; b < numBands; ++b)
                    feedbackLevel[(size_t) c][(size_t) b] =
                        std::abs (feedbackHighPass[(size_t) c][(size_t) b].highPass (feedbackSource[c][b]));
            if constexpr (numChannels == 1)
                feedbackLevel[1] = feedbackLevel[0];
        }
    };
    if (chunkChannels > 1)
        runBandLoop (std::integral_constant<int, 2> {});
    else
        runBandLoop (std::integral_constant<int, 1> {});

    processToneStagesBlock (channelData, chunkChannels, numOversampled, warmthStart, warmthStep, tone);

    for (int lane = 0; lane < chunkChannels * numBands; ++lane)
        lanes.store (lane, bandDynamics[(size_t) (lane / numBands)][(size_t) (lane % numBands)]);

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
        auto publish = [&] (std::atomic<float>& meter, float chunkMax)
        {
            const float value =
                chunkIsSilent ? 0.0f : juce::jmax (meter.load (std::memory_order_relaxed) * release, chunkMax);
            meter.store (value, std::memory_order_relaxed);
        };
        publish (bandGainReductionDb[b], chunkReduction[b]);
        publish (bandUpwardGainDb[b], chunkUpward[b]);
    }
}

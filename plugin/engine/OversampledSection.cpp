#include "engine/Engine.h"

// The oversampled section of a chunk: up, the band loop, the tone stages, the meters, down.

namespace orlenta::engine
{

bool Engine::runOversampledSection (juce::AudioBuffer<float>& chunk, bool chunkIsSilent)
{
    auto* oversampler = oversampling.activeOversampler();
    if (oversampler == nullptr)
        return false;

    const int chunkChannels = chunk.getNumChannels();
    const int factor = oversampling.activeFactor();

    juce::dsp::AudioBlock<float> hostBlock (chunk);
    auto block = oversampler->processSamplesUp (hostBlock);
    const int numOversampled = (int) block.getNumSamples();

    // An oversampler that is not ready hands back an empty block: the chunk then keeps its
    // post-INPUT samples, and meters and heartbeat stand still as for a skipped section.
    if (numOversampled == 0)
        return false;

    const double oversampledRate = currentSampleRate * factor;
    const float fs = (float) juce::jmax (1.0, oversampledRate);
    toneStages.setTargets (parameters.colorAmount, parameters.modeIndex);
    bandDynamics.setFloorTarget (parameters.modeIndex);

    // The Mix Bus resync measures its span of programme chunk by chunk, as the band loop splits it.
    const bool measuring = parameters.detectorMode == DetectorMode::mixBus && bandDynamics.resyncSamplesLeft() > 0;

    BandLoopSettings settings;
    settings.numChannels = chunkChannels;
    settings.factor = factor;
    settings.oversampledRate = fs;
    settings.lookaheadSamples = juce::jlimit (0, RingSet<1>::ringSize - 2, lookaheadSamples * factor);
    settings.measuringResync = measuring;

    BandLoop bandLoop ({ bandSplit, bandDynamics, lowBandHarmonics, rings.lookaheadRing, parameters }, settings);
    float* channels[2] = { block.getChannelPointer (0),
                           block.getChannelPointer ((size_t) juce::jmin (1, chunkChannels - 1)) };
    bandLoop.run (channels, numOversampled);

    toneStages.process (channels, chunkChannels, numOversampled, parameters.warmthSmoothed, factor);

    const auto chunkMeters = bandLoop.finish();
    // A complete measurement seeds the detectors for the next chunk on.
    if (measuring)
        bandDynamics.finishResyncChunk (chunk.getNumSamples());
    publishMeters (chunkMeters, chunkIsSilent, numOversampled, fs);

    oversampler->processSamplesDown (hostBlock);
    return true;
}

// The meters hold a chunk's largest value and release over 180 ms; a silent chunk clears them.
void Engine::publishMeters (const BandLoop::Meters& chunkMeters, bool chunkIsSilent, int numOversampled,
                            float fs) noexcept
{
    const float release = std::exp (-(float) numOversampled / (0.18f * fs));
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        auto publish = [&] (float& meter, float chunkMax) {
            meter = chunkIsSilent ? 0.0f : juce::jmax (meter * release, chunkMax);
        };
        publish (meters.reductionDb[b], chunkMeters.reductionDb[b]);
        publish (meters.upwardDb[b], chunkMeters.upwardDb[b]);
    }

    ++sectionRunCount;
    if (taps != nullptr)
        taps->sectionRan (meters);
}
} // namespace orlenta::engine

/*
 * Works out the latency the host is told and the extra delay that keeps both oversampling paths
 * equally late. The constructor reads the parameters before setting up what starts from them.
 * updateLatency ends in updateAlignmentDelay, which can also run alone after a path change,
 * because the reported latency already covers the longer path.
 */
#include "engine/Engine.h"

namespace orlenta::engine
{
Engine::Engine (const ParameterHandles& parameterHandles, ChunkTaps* chunkTaps)
    : taps (chunkTaps), parameters (parameterHandles)
{
    parameters.read();
    oversampling.resetTo (parameters.oversamplingChoice);
    lastDetectorMode = parameters.detectorMode;
    outputStage.restart (parameters.processOn);

    // The latency is known before any prepare: hosts (LV2 ones in particular) ask for it first.
    updateLatency (false);
}

float Engine::getAutoGainCorrectionDb() const noexcept
{
    return parameters.autoGainOn ? autoGain.appliedCorrectionDb() : 0.0f;
}

void Engine::updateLatency (bool computeLookahead)
{
    if (computeLookahead)
    {
        const double rate = currentSampleRate > 0.0 ? juce::jmax (1.0, currentSampleRate) : 48000.0;
        lookaheadSamples = juce::jlimit (0, 1024, (int) std::round (rate * 0.0015));
    }

    const auto [latency2x, latency4x] = getOversamplingLatencySamples();
    oversamplingLatencySamples = { latency2x, latency4x };
    reportedLatencySamples =
        juce::jlimit (0, DelayRings::ringMask, juce::jmax (latency2x, latency4x) + lookaheadSamples);

    updateAlignmentDelay();
}

bool Engine::updateAlignmentDelay() noexcept
{
    const bool fourTimes = oversampling.activePath() == OversamplingPath::fourTimes;
    const int activeLatency = oversamplingLatencySamples[fourTimes ? 1u : 0u];
    // With path latencies of 60 and 75 samples and a lookahead of 72, 147 are reported: the 2x
    // path then waits 15 samples and the 4x path none.
    const int delay =
        juce::jlimit (0, DelayRings::ringMask, reportedLatencySamples - (lookaheadSamples + activeLatency));
    const bool changed = delay != alignmentDelaySamples;
    alignmentDelaySamples = delay;
    return changed;
}
} // namespace orlenta::engine

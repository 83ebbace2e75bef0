#pragma once

#include "dsp/InlineFilters.h"
#include "engine/EngineTypes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace orlenta::engine
{
// Loudness matching of the processed side: the K-weighted power of the input and of the
// processed output, averaged over seconds, turned into a slowly moving correction in dB.
//
// The correction is updated on a fixed grid of host samples counted from the last restart, not
// once per chunk: the host's buffer size must not change the sound, and a bounce has to match
// what was heard at another buffer size. The processor cuts its chunks at the grid's points, so
// a chunk never spans one, and the applied correction changes exactly there.
class AutoGain
{
public:
    // Host samples between two updates (a 512-sample host block updates once per block).
    static constexpr int updateInterval = 512;

    // K-weighting coefficients and the fade-in length for the host rate.
    void prepare (double hostRate);

    // Measuring starts afresh: the correction back to 0 dB and faded in again once AUTO_GAIN is
    // on (switched on, a restart, a new detector mode), and the update grid counted from here.
    // Until the alignment ring holds processed audio (alignmentDelaySamples), the output is
    // measured where it enters the ring.
    void restart (bool autoGainOn, int alignmentDelaySamples) noexcept;

    // AUTO_GAIN switched off.
    void stop() noexcept;

    // Whether AUTO_GAIN was on at the last restart or stop: a change starts or stops it.
    bool wasOn() const noexcept { return previousAutoGainOn; }

    // The K-weighting filters' states cleared.
    void resetFilters() noexcept;

    //==============================================================================
    // One chunk, no longer than samplesToNextUpdate(): the input's and the output's K-weighted
    // power, then finishChunk.
    int samplesToNextUpdate() const noexcept { return updateInterval - samplesIntoInterval; }
    void measureInput (const juce::AudioBuffer<float>& chunk) noexcept;
    // A run of the output (numSamples of each channel), summed sample by sample across the
    // channels.
    void measureOutput (const float* const* channels, int numChannels, int numSamples) noexcept;

    // Samples of this chunk whose output is measured where it enters the alignment ring.
    int unalignedSamples (int numSamples) const noexcept
    {
        return juce::jlimit (0, numSamples, autoGainUnalignedSamples);
    }

    // The chunk's measurement counts when it measured the output too; at a point of the grid
    // the correction is updated from what the interval measured.
    void finishChunk (int numSamples, int numChannels, GainCompMode mode, bool measured) noexcept;

    //==============================================================================
    // The correction applied now (dB): faded in quadratically over the ramp after a restart.
    float appliedCorrectionDb() const noexcept;

    // The settled correction, before the fade-in.
    float correctionDb() const noexcept { return autoGainCorrectionDb; }
    int rampSamplesRemaining() const noexcept { return autoGainRampSamples; }

    // One K-weighting chain on its own (for checking the weighting's response).
    float kWeighted (bool outputChain, int channel, float x) noexcept
    {
        return (outputChain ? outputLoudnessFilters : inputLoudnessFilters)[(size_t) channel].process (x);
    }

    // The update fed with chosen power sums over numSamples measured samples.
    void updateWithSums (double inputSum, double outputSum, int numSamples, int numChannels, GainCompMode mode) noexcept
    {
        autoGainInputSum = inputSum;
        autoGainOutputSum = outputSum;
        update (numSamples, numChannels, mode);
    }

private:
    void update (int numSamples, int numChannels, GainCompMode mode) noexcept;
    void startInterval() noexcept;

    struct LoudnessChain
    {
        filters::Biquad shelf, highPass;
        float process (float x) noexcept { return highPass.process (shelf.process (x)); }
        void reset() noexcept
        {
            shelf.reset();
            highPass.reset();
        }
    };

    // A run of each channel through its chain; sample (channel, index, weighted) takes each result.
    template <int numChannels, typename Sample>
    static void weighRun (std::array<LoudnessChain, maxChannels>& chains, const float* const* channels, int numSamples,
                          Sample&& sample) noexcept;

    double sampleRate = 44100.0;
    std::array<LoudnessChain, maxChannels> inputLoudnessFilters, outputLoudnessFilters;
    float autoGainCorrectionDb = 0.0f;
    double autoGainInputPower = 0.0, autoGainOutputPower = 0.0;
    double autoGainInputSum = 0.0, autoGainOutputSum = 0.0;
    // The interval so far: the input's K-weighted squares of the measured samples, kept per
    // channel so that they are summed channel after channel as over one whole block, and how
    // many host samples have passed and been measured since its start.
    std::array<std::array<double, updateInterval>, maxChannels> intervalInputPower {};
    int samplesIntoInterval = 0, measuredSamples = 0;
    bool autoGainPrimed = false;
    int autoGainRampSamples = 0;
    int autoGainRampLength = 1;
    int autoGainFastSamples = 0;
    int autoGainUnalignedSamples = 0;
    bool previousAutoGainOn = true;
};
} // namespace orlenta::engine

#pragma once

#include "dsp/InlineFilters.h"
#include "engine/EngineTypes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace orlenta::engine
{
// Loudness matching of the processed side: the K-weighted power of the input and of the
// processed output, averaged over seconds, turned into a slowly moving correction in dB.
class AutoGain
{
public:
    // K-weighting coefficients and the fade-in length for the host rate.
    void prepare (double hostRate);

    // Measuring starts afresh: the correction back to 0 dB and faded in again once AUTO_GAIN is
    // on (switched on, a restart, a new detector mode). Until the alignment ring holds
    // processed audio (alignmentDelaySamples), the output is measured where it enters the ring.
    void restart (bool autoGainOn, int alignmentDelaySamples) noexcept;

    // AUTO_GAIN switched off.
    void stop() noexcept;

    // Whether AUTO_GAIN was on at the last restart or stop: a change starts or stops it.
    bool wasOn() const noexcept { return previousAutoGainOn; }

    // The K-weighting filters' states cleared.
    void resetFilters() noexcept;

    //==============================================================================
    // One chunk: the input's and the output's K-weighted power, then the update.
    void beginChunk() noexcept { autoGainInputSum = autoGainOutputSum = 0.0; }
    void measureInput (const juce::AudioBuffer<float>& chunk) noexcept;
    void measureOutputSample (int channel, float x) noexcept
    {
        const double y = outputLoudnessFilters[(size_t) channel].process (x);
        autoGainOutputSum += y * y;
    }

    // Samples of this chunk whose output is measured where it enters the alignment ring.
    int unalignedSamples (int numSamples) const noexcept
    {
        return juce::jlimit (0, numSamples, autoGainUnalignedSamples);
    }

    void update (int numSamples, int numChannels, GainCompMode mode) noexcept;

    // The countdown of unaligned samples, for a chunk that measured.
    void finishMeasuredChunk (int numSamples) noexcept
    {
        autoGainUnalignedSamples = juce::jmax (0, autoGainUnalignedSamples - numSamples);
    }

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

    // The end-of-chunk update fed with chosen power sums.
    void updateWithSums (double inputSum, double outputSum, int numSamples, int numChannels, GainCompMode mode) noexcept
    {
        autoGainInputSum = inputSum;
        autoGainOutputSum = outputSum;
        update (numSamples, numChannels, mode);
    }

private:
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

    double sampleRate = 44100.0;
    std::array<LoudnessChain, maxChannels> inputLoudnessFilters, outputLoudnessFilters;
    float autoGainCorrectionDb = 0.0f;
    double autoGainInputPower = 0.0, autoGainOutputPower = 0.0;
    double autoGainInputSum = 0.0, autoGainOutputSum = 0.0;
    bool autoGainPrimed = false;
    int autoGainRampSamples = 0;
    int autoGainRampLength = 1;
    int autoGainFastSamples = 0;
    int autoGainUnalignedSamples = 0;
    bool previousAutoGainOn = true;
};
} // namespace orlenta::engine

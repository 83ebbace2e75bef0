/*
 * Estimates how much gain would bring the output back to the loudness of the input, as one
 * smoothed correction in dB. For each chunk, measureInput and measureOutput run the audio through
 * matching K-weighting filters and collect squared samples; finishChunk then counts the chunk and,
 * once an interval is full, hands the sums to update. update turns them into smoothed powers and
 * moves the correction, which appliedCorrectionDb reads, eased in after a restart. prepare must
 * come before restart, which sizes its countdowns from the sample rate and ramp length set there.
 */
#include "engine/AutoGain.h"

#include "dsp/ChannelLanes.h"

#include <juce_dsp/juce_dsp.h>

namespace orlenta::engine
{
void AutoGain::prepare (double hostRate)
{
    sampleRate = juce::jmax (1.0, hostRate);
    const double sr = sampleRate;
    const double pi = juce::MathConstants<double>::pi;

    // High shelf, +4 dB (the head's acoustic effect).
    const double a = std::pow (10.0, 4.0 / 40.0);
    const double w0 = 2.0 * pi * 1681.9745 / sr;
    const double alpha = std::sin (w0) / (2.0 * 0.7071752);
    const double cosW0 = std::cos (w0), rootA = std::sqrt (a);
    // The constructor takes the three numerator terms, then the three denominator terms, and
    // divides them all by the fourth argument, so neither filter needs normalising by hand.
    const juce::dsp::IIR::Coefficients<float> shelf (
        (float) (a * ((a + 1) + (a - 1) * cosW0 + 2 * rootA * alpha)), (float) (-2 * a * ((a - 1) + (a + 1) * cosW0)),
        (float) (a * ((a + 1) + (a - 1) * cosW0 - 2 * rootA * alpha)),
        (float) ((a + 1) - (a - 1) * cosW0 + 2 * rootA * alpha), (float) (2 * ((a - 1) - (a + 1) * cosW0)),
        (float) ((a + 1) - (a - 1) * cosW0 - 2 * rootA * alpha));

    // High-pass at 38 Hz.
    const double k = std::tan (pi * 38.13547 / sr), q = 0.5003270;
    const juce::dsp::IIR::Coefficients<float> highPass (1.0f, -2.0f, 1.0f, (float) (1 + k / q + k * k),
                                                        (float) (2 * (k * k - 1)), (float) (1 - k / q + k * k));

    // Input and output get identical coefficients, so any gain the filters add is the same on both
    // sides and cancels in the dB difference.
    for (auto* chains : { &inputLoudnessFilters, &outputLoudnessFilters })
        for (auto& chain : *chains)
        {
            chain.shelf.setCoefficients (shelf.getRawCoefficients());
            chain.highPass.setCoefficients (highPass.getRawCoefficients());
            chain.reset();
        }

    autoGainRampLength = juce::jmax (1, (int) std::round (0.65 * sr));
}

void AutoGain::resetFilters() noexcept
{
    for (auto& chain : inputLoudnessFilters)
        chain.reset();
    for (auto& chain : outputLoudnessFilters)
        chain.reset();
}

// Starts from no correction and empty filters. With auto gain on, the two countdowns begin: at 48
// kHz, 31200 samples of ramp and 15360 of fast averaging.
void AutoGain::restart (bool autoGainOn, int alignmentDelaySamples) noexcept
{
    autoGainCorrectionDb = 0.0f;
    autoGainRampSamples = autoGainOn ? autoGainRampLength : 0;
    autoGainInputPower = autoGainOutputPower = 0.0;
    autoGainPrimed = false;
    resetFilters();
    autoGainUnalignedSamples = alignmentDelaySamples;
    autoGainFastSamples = autoGainOn ? juce::jmax (1, (int) std::round (0.32 * sampleRate)) : 0;
    previousAutoGainOn = autoGainOn;
    samplesIntoInterval = 0;
    startInterval();
}

void AutoGain::startInterval() noexcept
{
    autoGainInputSum = autoGainOutputSum = 0.0;
    measuredSamples = 0;
}

// Clears the countdowns and the averages but keeps the stored correction; with the ramp at zero,
// appliedCorrectionDb returns that value in full.
void AutoGain::stop() noexcept
{
    autoGainRampSamples = autoGainUnalignedSamples = autoGainFastSamples = 0;
    autoGainInputPower = autoGainOutputPower = 0.0;
    autoGainPrimed = false;
    previousAutoGainOn = false;
    startInterval();
}

// Both channels' K-weighting in the lanes of one register (dsp/ChannelLanes.h), each lane with the
// float section's bits (the channels' sections share their coefficients); a mono channel fills
// both lanes.
template <int numChannels, typename Sample>
void AutoGain::weighRun (std::array<LoudnessChain, maxChannels>& chains, const float* const* channels, int numSamples,
                         Sample&& sample) noexcept
{
    using dsp::channelLanes;
    // For mono this is 0, so both lanes load the state of the first chain and no second channel is
    // touched.
    constexpr int o = numChannels > 1 ? 1 : 0;
    auto& first = chains[0];
    auto& second = chains[(size_t) o];
    filters::Biquad::State<dsp::ChannelLanes> shelf { channelLanes (first.shelf.state.s0, second.shelf.state.s0),
                                                      channelLanes (first.shelf.state.s1, second.shelf.state.s1) };
    filters::Biquad::State<dsp::ChannelLanes> highPass {
        channelLanes (first.highPass.state.s0, second.highPass.state.s0),
        channelLanes (first.highPass.state.s1, second.highPass.state.s1)
    };
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = dsp::gatherChannels<numChannels> (channels, i);
        const auto y = first.highPass.process (first.shelf.process (x, shelf), highPass);
        for (int c = 0; c < numChannels; ++c)
            sample (c, i, (double) y[c]);
    }
    // The state goes back to the chains so the next chunk continues without a break; for mono only
    // lane 0 is stored.
    for (int c = 0; c < numChannels; ++c)
    {
        chains[(size_t) c].shelf.state = { shelf.s0[c], shelf.s1[c] };
        chains[(size_t) c].highPass.state = { highPass.s0[c], highPass.s1[c] };
    }
}

void AutoGain::measureInput (const juce::AudioBuffer<float>& chunk) noexcept
{
    // Written after the interval's measured samples; kept only if the chunk counts.
    const int n = juce::jmin (chunk.getNumSamples(), updateInterval - measuredSamples);
    // measuredSamples moves on only in finishChunk, so a chunk that does not count is overwritten
    // by the next one. The cap on n keeps the index below updateInterval.
    const auto intoInterval = [this] (int c, int i, double y) {
        intervalInputPower[(size_t) c][(size_t) (measuredSamples + i)] = y * y;
    };
    if (chunk.getNumChannels() > 1)
        weighRun<2> (inputLoudnessFilters, chunk.getArrayOfReadPointers(), n, intoInterval);
    else
        weighRun<1> (inputLoudnessFilters, chunk.getArrayOfReadPointers(), n, intoInterval);
}

// Summed sample by sample across the channels, as the output is produced.
void AutoGain::measureOutput (const float* const* channels, int numChannels, int numSamples) noexcept
{
    // There is no staging as on the input side: what is added here stays in the sum until
    // startInterval.
    const auto intoSum = [this] (int, int, double y) { autoGainOutputSum += y * y; };
    if (numChannels > 1)
        weighRun<2> (outputLoudnessFilters, channels, numSamples, intoSum);
    else
        weighRun<1> (outputLoudnessFilters, channels, numSamples, intoSum);
}

void AutoGain::finishChunk (int numSamples, int numChannels, GainCompMode mode, bool measured) noexcept
{
    if (measured)
    {
        autoGainUnalignedSamples = juce::jmax (0, autoGainUnalignedSamples - numSamples);
        measuredSamples = juce::jmin (updateInterval, measuredSamples + numSamples);
    }

    samplesIntoInterval += numSamples;
    if (samplesIntoInterval < updateInterval)
        return;

    // An interval with no measured samples skips update, so the correction and both countdowns
    // stay where they are.
    if (measuredSamples > 0)
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < measuredSamples; ++i)
                autoGainInputSum += intervalInputPower[(size_t) c][(size_t) i];
        update (measuredSamples, numChannels, mode);
    }
    samplesIntoInterval = 0;
    startInterval();
}

float AutoGain::appliedCorrectionDb() const noexcept
{
    if (autoGainRampSamples <= 0)
        return autoGainCorrectionDb;

    // Squaring makes the start gentle: halfway through the ramp, a 4 dB correction is applied as 1
    // dB. Progress changes only when update runs, once per interval at most.
    const float progress = 1.0f - (float) autoGainRampSamples / (float) juce::jmax (1, autoGainRampLength);
    return autoGainCorrectionDb * progress * progress;
}

void AutoGain::update (int numSamples, int numChannels, GainCompMode mode) noexcept
{
    const double sr = sampleRate;
    const double count = juce::jmax (1, numSamples * numChannels);
    const double in = autoGainInputSum / count, out = autoGainOutputSum / count;

    if (autoGainPrimed)
    {
        // One-pole smoothing scaled to the samples measured, with a time constant of 0.4 s while
        // the fast countdown lasts and 1.5 s afterwards.
        const double c = std::exp (-numSamples / ((autoGainFastSamples > 0 ? 0.4 : 1.5) * sr));
        autoGainInputPower = in + (autoGainInputPower - in) * c;
        autoGainOutputPower = out + (autoGainOutputPower - out) * c;
    }
    else
    {
        // The first measurement is taken whole, since there is no earlier average to blend with.
        // The floor of 1e-12 corresponds to -120 dB.
        autoGainInputPower = juce::jmax (1.0e-12, in);
        autoGainOutputPower = juce::jmax (1.0e-12, out);
        autoGainPrimed = true;
    }

    const double inputDb =
        juce::jmax (-120.0, 20.0 * std::log10 (std::sqrt (juce::jmax (1.0e-12, autoGainInputPower))));
    const double outputDb =
        juce::jmax (-120.0, 20.0 * std::log10 (std::sqrt (juce::jmax (1.0e-12, autoGainOutputPower))));

    // Near silence the loudness says nothing: hold the correction.
    if (inputDb > -65.0 && outputDb > -115.0)
    {
        // Positive means the output is quieter: -20 dB in and -23.5 dB out give +3.5 dB. The mode
        // then keeps only the sign that undoes its own gain change, so downwardOnly never asks for
        // a cut.
        float difference = (float) juce::jlimit (-10.0, 10.0, inputDb - outputDb);
        if (mode == GainCompMode::downwardOnly)
            difference = juce::jmax (difference, 0.0f);
        else if (mode == GainCompMode::upwardOnly)
            difference = juce::jmin (difference, 0.0f);

        float target = juce::jlimit (-6.0f, 8.0f, difference);
        if (autoGainRampSamples > 0)
        {
            // Limits the target to 6 dB per second of measured audio, 0.06 dB for 480 samples at
            // 48 kHz; the smoothing below then covers only part of that step.
            const float step = (float) (6.0 * numSamples / sr);
            target = juce::jlimit (autoGainCorrectionDb - step, autoGainCorrectionDb + step, target);
        }

        // Rising corrections use a time constant just above 1.5 s, falling ones a slower 2.5 s.
        const double time = target > autoGainCorrectionDb ? (double) std::nextafter (1.5f, 2.0f) : 2.5;
        autoGainCorrectionDb = target + (autoGainCorrectionDb - target) * (float) std::exp (-numSamples / (sr * time));
    }

    // Both countdowns run on even when near silence held the correction.
    autoGainRampSamples = juce::jmax (0, autoGainRampSamples - numSamples);
    autoGainFastSamples = juce::jmax (0, autoGainFastSamples - numSamples);
}
} // namespace orlenta::engine

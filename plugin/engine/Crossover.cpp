/*
 * Turns the smoothed crossover settings into filter cutoffs, and sets up the rate-dependent
 * filters and band dynamics again when the oversampled rate changes. updateCrossoversIfNeeded
 * stores the new rate before it applies the cutoffs, because their upper limit is computed from
 * that stored value. The applied frequencies are remembered as they were before that limit.
 */
#include "PluginProcessor.h"

namespace
{
// Keeps a filter design strictly below Nyquist at very low host rates (9 kHz and below the
// mid/high range could otherwise reach it); at every usual rate this never binds.
float belowNyquist (float cutoffHz, double rate) noexcept { return juce::jmin (cutoffHz, (float) (0.45 * rate)); }
} // namespace

std::pair<float, float> TessaryAudioProcessor::currentCrossoverCutoffs() const noexcept
{
    const float low = juce::jlimit (80.0f, 700.0f, lowMidSmoothed.getCurrentValue());
    const float high = midHighSmoothed.getCurrentValue();
    // High stays at least 300 Hz above low: 650 and 800 give 650 and 950. Low ends at 700, so the
    // raised value never exceeds 1000 and needs no upper limit.
    return { low, high < low + 300.0f ? low + 300.0f : juce::jmin (high, 9000.0f) };
}

void TessaryAudioProcessor::applyCrossoverFrequencies (float lowMid, float midHigh)
{
    appliedLowMidHz = lowMid;
    appliedMidHighHz = midHigh;

    const double rate = juce::jmax (1.0, crossoverSampleRate);
    const float low = belowNyquist (lowMid, rate);
    const float high = belowNyquist (midHigh, rate);
    for (int channel = 0; channel < 2; ++channel)
    {
        auto& split = crossover[(size_t) channel];
        split.lowMid.setCutoffFrequency (low);
        split.midHigh.setCutoffFrequency (high);
        split.lowPhase.setCutoffFrequency (high);
    }
}

void TessaryAudioProcessor::updateCrossoversIfNeeded (double oversampledRate)
{
    // A difference of up to 1 Hz counts as the same rate, which spares the whole setup below on
    // calls without a real change.
    if (std::abs (oversampledRate - crossoverSampleRate) > 1.0)
    {
        crossoverSampleRate = oversampledRate;
        const double r = oversampledRate;

        computeColorCoefficients (r);

        for (auto& channel : bandDynamics)
            for (auto& band : channel)
                band.initialise (r);

        for (size_t channel = 0; channel < 2; ++channel)
        {
            crossover[channel].prepare (r);

            for (size_t band = 0; band < (size_t) numBands; ++band)
            {
                for (auto* filter : { &detectorHighPass[channel][band], &feedbackHighPass[channel][band] })
                {
                    filter->prepare (r);
                    filter->setCutoffFrequency (belowNyquist (detectorHighPassHz[band], r));
                }
            }

            lowBandDcBlock[channel].prepare (r);
            lowBandDcBlock[channel].setCutoffFrequency (belowNyquist (5.0f, r));

            warmthLowPass[channel].prepare (r);
            warmthLowPass[channel].setCutoffFrequency (belowNyquist (155.0f, r));

            warmthHighCut[channel].prepare (r);
            // Follows the rate below 26 kHz: 20 kHz gives 4000 Hz, while 48 kHz would give 9600
            // and is held at 5200.
            warmthHighCut[channel].setCutoffFrequency (
                belowNyquist (juce::jlimit (80.0f, 5200.0f, (float) (0.2 * r)), r));
        }

        warmthPowerLow = 1.0e-8f;
        warmthPowerTotal = 1.0e-8f;
        warmthPowerPrimed = false;
    }

    // Done on every call, so a gliding crossover moves even while the rate stays the same.
    const auto [lowMid, midHigh] = currentCrossoverCutoffs();
    applyCrossoverFrequencies (lowMid, midHigh);
}

void TessaryAudioProcessor::copyCrossoversToResync() { resyncCrossover = crossover; }

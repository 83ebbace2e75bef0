/*
 * Retunes the detectors' high-passes when the mode asks for other cutoffs, and restarts the band
 * detectors from levels measured in the current block. The resync splits the block with copies of
 * the crossovers, takes one RMS per band over the block's channels together, and writes it into
 * both channels' detectors, the feedback levels and the band powers. A block too quiet to measure
 * leaves the pending flag as it was.
 */
#include "PluginProcessor.h"

// The detector front end that runs once per chunk: the bass-cutting high-passes in front
// of the detectors and the Mix Bus resync that re-seeds them from the programme.

void TessaryAudioProcessor::updateDetectorHighPasses()
{
    const auto& constants = detectorModeConstants (detectorMode);
    const float targets[numBands] = { constants.lowBandHighPassHz, constants.upperBandsHighPassHz,
                                      constants.upperBandsHighPassHz };
    const double rate = juce::jmax (1.0, crossoverSampleRate);

    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        // The comparison uses the wanted cutoff, not the limited one below, so a cutoff held down
        // by the sample rate is not set again for each chunk.
        if (std::abs (targets[band] - detectorHighPassHz[band]) <= 0.1f)
            continue;

        detectorHighPassHz[band] = targets[band];
        const float cutoff = juce::jmin (targets[band], (float) (0.45 * rate));
        for (size_t channel = 0; channel < 2; ++channel)
        {
            detectorHighPass[channel][band].setCutoffFrequency (cutoff);
            feedbackHighPass[channel][band].setCutoffFrequency (cutoff);
        }
    }
}

void TessaryAudioProcessor::runMixBusResync (const juce::dsp::AudioBlock<float>& block)
{
    // Measure on scratch copies so the main crossovers' states are left untouched.
    copyCrossoversToResync();

    const int numChannels = (int) block.getNumChannels();
    const int numSamples = (int) block.getNumSamples();
    double sums[numBands] {};

    for (int c = 0; c < numChannels; ++c)
    {
        const auto ch = (size_t) c;
        const float* x = block.getChannelPointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            float low = 0.0f, mid = 0.0f, high = 0.0f;
            resyncCrossover[ch].process (x[i], low, mid, high);
            sums[0] += (double) low * low;
            sums[1] += (double) mid * mid;
            sums[2] += (double) high * high;
        }
    }

    float rms[numBands] {};
    float loudest = 0.0f;
    for (int b = 0; b < numBands; ++b)
    {
        // The divisor counts the samples of all channels: 480 stereo samples give 960, so both
        // sides share one level.
        rms[b] = (float) std::sqrt (sums[b] / juce::jmax (1, numSamples * numChannels));
        loudest = juce::jmax (loudest, rms[b]);
    }

    // Never seed from silence: wait for programme and try again next chunk.
    if (loudest <= 0.0002f)
        return;

    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        const float q = juce::jmax (1.0e-6f, rms[b]);
        const float levelDb = juce::jmax (-120.0f, 20.0f * std::log10 (q));
        for (size_t c = 0; c < 2; ++c)
        {
            // These are the same fields and values that AdaptiveBandDynamics::seed sets, so a
            // change to one belongs in the other too.
            auto& d = bandDynamics[c][b];
            d.detectorLevelDb = d.ffLevelDb = d.fbLevelDb = d.referenceLevelDb = levelDb;
            d.gainDb = 0.0f;
            d.ffMeanSquare = d.fbMeanSquare = q * q;
            d.activity = 1.0f;
            d.primed = true;
            d.warmupRemaining = 0;
            feedbackLevel[c][b] = rms[b];
        }
        // The floor keeps the powers above zero when one band is silent while another is loud
        // enough to pass the test above.
        bandPowerFast[b] = bandPowerSlow[b] = juce::jmax (1.0e-12f, rms[b] * rms[b]);
    }
    bandPowerPrimed = true;
    mixBusResyncPending = false;
}

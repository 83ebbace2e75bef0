#include "PluginProcessor.h"

// Loudness matching of the processed side: K-weighted input and output power, averaged
// over seconds, turned into a slowly moving correction in dB.

void TessaryAudioProcessor::computeLoudnessCoefficients()
{
    const double sr = juce::jmax (1.0, currentSampleRate);
    const double pi = juce::MathConstants<double>::pi;

    // High shelf, +4 dB (the head's acoustic effect).
    const double a = std::pow (10.0, 4.0 / 40.0);
    const double w0 = 2.0 * pi * 1681.9745 / sr;
    const double alpha = std::sin (w0) / (2.0 * 0.7071752);
    const double cosW0 = std::cos (w0), rootA = std::sqrt (a);
    juce::dsp::IIR::Coefficients<float>::Ptr shelf = new juce::dsp::IIR::Coefficients<float> (
        (float) (a * ((a + 1) + (a - 1) * cosW0 + 2 * rootA * alpha)), (float) (-2 * a * ((a - 1) + (a + 1) * cosW0)),
        (float) (a * ((a + 1) + (a - 1) * cosW0 - 2 * rootA * alpha)),
        (float) ((a + 1) - (a - 1) * cosW0 + 2 * rootA * alpha), (float) (2 * ((a - 1) - (a + 1) * cosW0)),
        (float) ((a + 1) - (a - 1) * cosW0 - 2 * rootA * alpha));

    // High-pass at 38 Hz.
    const double k = std::tan (pi * 38.13547 / sr), q = 0.5003270;
    juce::dsp::IIR::Coefficients<float>::Ptr highPass = new juce::dsp::IIR::Coefficients<float> (
        1.0f, -2.0f, 1.0f, (float) (1 + k / q + k * k), (float) (2 * (k * k - 1)), (float) (1 - k / q + k * k));

    for (auto* chains : { &inputLoudnessFilters, &outputLoudnessFilters })
        for (auto& chain : *chains)
        {
            chain.shelf.setCoefficients (shelf->getRawCoefficients());
            chain.highPass.setCoefficients (highPass->getRawCoefficients());
            chain.reset();
        }
}

void TessaryAudioProcessor::resetAutoGainFilters()
{
    for (auto& chain : inputLoudnessFilters)
        chain.reset();
    for (auto& chain : outputLoudnessFilters)
        chain.reset();
}

void TessaryAudioProcessor::restartAutoGain()
{
    const double sr = juce::jmax (1.0, currentSampleRate);
    autoGainCorrectionDb = 0.0f;
    autoGainRampSamples = autoGainOn ? autoGainRampLength : 0;
    autoGainInputPower = autoGainOutputPower = 0.0;
    autoGainPrimed = false;
    resetAutoGainFilters();
    autoGainUnalignedSamples = alignmentDelaySamples;
    autoGainFastSamples = autoGainOn ? juce::jmax (1, (int) std::round (0.32 * sr)) : 0;
    previousAutoGainOn = autoGainOn;
}

void TessaryAudioProcessor::stopAutoGain()
{
    autoGainRampSamples = autoGainUnalignedSamples = autoGainFastSamples = 0;
    autoGainInputPower = autoGainOutputPower = 0.0;
    autoGainPrimed = false;
    previousAutoGainOn = false;
}

void TessaryAudioProcessor::onAlignmentDelayChanged()
{
    if (autoGainOn)
    {
        // The alignment ring now holds audio of another delay: measure afresh once it has filled.
        autoGainUnalignedSamples = alignmentDelaySamples;
        autoGainPrimed = false;
        autoGainFastSamples = juce::jmax (1, (int) std::round (0.2 * juce::jmax (1.0, currentSampleRate)));
    }
    else
    {
        autoGainUnalignedSamples = 0;
    }
}

// The fade-in after a restart: the correction comes in quadratically over the ramp.
float TessaryAudioProcessor::appliedAutoGainCorrectionDb() const noexcept
{
    if (autoGainRampSamples <= 0)
        return autoGainCorrectionDb;

    const float progress = 1.0f - (float) autoGainRampSamples / (float) juce::jmax (1, autoGainRampLength);
    return autoGainCorrectionDb * progress * progress;
}

float TessaryAudioProcessor::getAutoGainCorrectionDb() const noexcept
{
    return autoGainOn ? appliedAutoGainCorrectionDb() : 0.0f;
}

void TessaryAudioProcessor::updateAutoGainCorrection (int numSamples, int numChannels)
{
    const double sr = juce::jmax (1.0, currentSampleRate);
    const double count = juce::jmax (1, numSamples * numChannels);
    const double in = autoGainInputSum / count, out = autoGainOutputSum / count;

    if (autoGainPrimed)
    {
        const double c = std::exp (-numSamples / ((autoGainFastSamples > 0 ? 0.4 : 1.5) * sr));
        autoGainInputPower = in + (autoGainInputPower - in) * c;
        autoGainOutputPower = out + (autoGainOutputPower - out) * c;
    }
    else
    {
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
        float difference = (float) juce::jlimit (-10.0, 10.0, inputDb - outputDb);
        if (gainCompMode == 0)
            difference = juce::jmax (difference, 0.0f);
        else if (gainCompMode == 1)
            difference = juce::jmin (difference, 0.0f);

        float target = juce::jlimit (-6.0f, 8.0f, difference);
        if (autoGainRampSamples > 0)
        {
            const float step = (float) juce::jmax (0.01, 6.0 * numSamples / sr);
            target = juce::jlimit (autoGainCorrectionDb - step, autoGainCorrectionDb + step, target);
        }

        const double time = target > autoGainCorrectionDb ? (double) std::nextafter (1.5f, 2.0f) : 2.5;
        autoGainCorrectionDb = target + (autoGainCorrectionDb - target) * (float) std::exp (-numSamples / (sr * time));
    }

    autoGainRampSamples = juce::jmax (0, autoGainRampSamples - numSamples);
    autoGainFastSamples = juce::jmax (0, autoGainFastSamples - numSamples);
}

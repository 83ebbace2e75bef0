#include "RenderJob.h"

#include "SignalLevels.h"

namespace
{
// A setting's text in the parameter's own units: a number, a choice text, or on/off.
bool parseValue (juce::RangedAudioParameter& parameter, const juce::String& text, float& value, juce::String& error)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
    {
        for (int i = 0; i < choice->choices.size(); ++i)
            if (choice->choices[i].equalsIgnoreCase (text))
            {
                value = (float) i;
                return true;
            }
    }
    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        if (text.equalsIgnoreCase ("on") || text.equalsIgnoreCase ("true"))
            return (value = 1.0f), true;
        if (text.equalsIgnoreCase ("off") || text.equalsIgnoreCase ("false"))
            return (value = 0.0f), true;
    }

    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
    {
        error = "'" + text + "' is not a value for " + parameter.getParameterID();
        return false;
    }
    value = trimmed.getFloatValue();
    const auto& range = parameter.getNormalisableRange();
    if (! std::isfinite (value) || value < range.start || value > range.end)
    {
        error = parameter.getParameterID() + "=" + text + " is out of range (" + juce::String (range.start) + " to "
                + juce::String (range.end) + ")";
        return false;
    }
    return true;
}
} // namespace

juce::String applyParameterSettings (TessaryAudioProcessor& processor,
                                     const std::vector<std::pair<juce::String, juce::String>>& settings)
{
    std::vector<std::pair<juce::RangedAudioParameter*, float>> parsed;
    for (const auto& [id, text] : settings)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        if (parameter == nullptr)
            return "unknown parameter '" + id + "'";
        float value = 0.0f;
        juce::String error;
        if (! parseValue (*parameter, text, value, error))
            return error;
        parsed.emplace_back (parameter, value);
    }

    for (const auto& [parameter, value] : parsed)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    return {};
}

juce::AudioBuffer<float> renderThrough (TessaryAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                        double sampleRate, int blockSize, RenderReport& report,
                                        const RenderObserver& observer)
{
    const int numChannels = juce::jlimit (1, 2, input.getNumChannels());
    const auto layout = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    processor.setBusesLayout ({ { layout }, { layout } });
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const int latency = processor.getLatencySamples();
    const int length = input.getNumSamples();
    juce::AudioBuffer<float> work (numChannels, length + latency);
    work.clear();
    for (int c = 0; c < numChannels; ++c)
        work.copyFrom (c, 0, input, c, 0, length);

    report = {};
    report.latencySamples = latency;
    const auto inputLevels = measureLevels (input);
    report.inputPeakDb = inputLevels.peakDb();
    report.inputRmsDb = inputLevels.rmsDb();

    juce::MidiBuffer midi;
    for (int start = 0; start < work.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, work.getNumSamples() - start);
        juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), numChannels, start, n);
        processor.processBlock (block, midi);

        for (size_t b = 0; b < 3; ++b)
        {
            report.maxGainReductionDb[b] =
                juce::jmax (report.maxGainReductionDb[b], processor.bandGainReductionDb[b].load());
            report.maxUpwardGainDb[b] = juce::jmax (report.maxUpwardGainDb[b], processor.bandUpwardGainDb[b].load());
        }
        if (observer && ! observer (processor, start + n, work.getNumSamples()))
            return {};
    }

    report.autoGainCorrectionDb = processor.getAutoGainCorrectionDb();

    juce::AudioBuffer<float> output (numChannels, length);
    for (int c = 0; c < numChannels; ++c)
        output.copyFrom (c, 0, work, c, latency, length);
    const auto outputLevels = measureLevels (output);
    report.outputPeakDb = outputLevels.peakDb();
    report.outputRmsDb = outputLevels.rmsDb();
    return output;
}

juce::String formatReport (const RenderReport& r)
{
    auto db = [] (double value) { return juce::String (value, 1).paddedLeft (' ', 7) + " dB"; };
    juce::String text;
    text << "latency        " << r.latencySamples << " samples\n"
         << "input   peak " << db (r.inputPeakDb) << "   rms " << db (r.inputRmsDb) << "\n"
         << "output  peak " << db (r.outputPeakDb) << "   rms " << db (r.outputRmsDb) << "\n"
         << "band            low     mid    high\n"
         << "max reduction";
    for (auto v : r.maxGainReductionDb)
        text << juce::String (v, 1).paddedLeft (' ', 8);
    text << "  dB\nmax upward   ";
    for (auto v : r.maxUpwardGainDb)
        text << juce::String (v, 1).paddedLeft (' ', 8);
    text << "  dB\n";
    text << "auto gain    " << db (r.autoGainCorrectionDb) << "\n";
    return text;
}

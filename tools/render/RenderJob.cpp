/*
 * Sets parameters from text and drives the processor block by block as an offline host. Settings
 * are parsed completely before the first one is applied. The streaming render pulls input through
 * one callback, processes it in place, drops the delay at the front and hands the rest to another
 * callback, gathering levels and gain maxima on the way. The whole-buffer render is the same loop
 * with callbacks that copy from and to memory. The report is reset at the start and completed only
 * when the loop runs to its end.
 */
#include "RenderJob.h"

#include "SignalLevels.h"

namespace
{
// A setting's text in the parameter's own units: a number, a choice text, or on/off.
bool parseValue (juce::RangedAudioParameter& parameter, const juce::String& text, float& value, juce::String& error)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
    {
        // A text that matches no choice goes on to the number check below, so a choice can also be
        // given by its index. The texts are compared first, so a choice whose text is itself a
        // number wins over the index.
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
    // getFloatValue reads a leading number and ignores what follows, so the character check is
    // what turns away "3dB" instead of taking it as 3.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
    {
        error = "'" + text + "' is not a value for " + parameter.getParameterID();
        return false;
    }
    value = trimmed.getFloatValue();
    const auto& range = parameter.getNormalisableRange();
    // The limits themselves are valid values. The finite test also catches a number too large for
    // a float, such as 1e99.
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
    // Parsing into a list first means that an error in the last setting leaves the processor as it
    // was, even when the earlier ones were valid.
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

    // Applied in the order given, so when an ID appears twice the later value stays. The processor
    // takes normalised values, hence the conversion from the parameter's units.
    for (const auto& [parameter, value] : parsed)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    return {};
}

RenderEnd renderStream (TessaryAudioProcessor& processor, double sampleRate, int numChannels, int blockSize,
                        const RenderStream& stream, RenderReport& report, const RenderObserver& observer)
{
    numChannels = juce::jlimit (1, 2, numChannels);
    const auto layout = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    processor.setBusesLayout ({ { layout }, { layout } });
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // Read once after prepareToPlay and taken as fixed for the whole render: it sets both the
    // silence fed at the end and the samples dropped at the start.
    const int latency = processor.getLatencySamples();
    report = {};
    report.latencySamples = latency;
    LevelMeter inputLevels, outputLevels;

    // Host blocks cut the input followed by `latency` samples of silence into pieces of
    // blockSize, the last one shorter, exactly as a host playing it through would.
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;
    // position counts processed frames including the silent tail; inputLength counts the programme
    // alone.
    juce::int64 position = 0, inputLength = 0;
    int silenceLeft = latency;
    bool inputEnded = false;
    for (;;)
    {
        int n = 0;
        if (! inputEnded)
        {
            n = stream.read (block, blockSize);
            if (n < 0)
                return RenderEnd::failed;
            inputLevels.add (block, 0, n);
            inputLength += n;
            // A short read marks the end. An input of 1024 frames at block size 512 therefore
            // takes a third read that returns 0 before the silence starts.
            inputEnded = n < blockSize;
        }
        if (inputEnded)
        {
            // Silence fills up the last input block before it gets blocks of its own. With 1000
            // frames, block size 512 and latency 100, the second block holds 488 frames and 24 of
            // silence, and the third the other 76.
            const int silence = juce::jmin (blockSize - n, silenceLeft);
            // Not block.clear(): it trusts a flag that writes through the host block bypass.
            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::clear (block.getWritePointer (c, n), silence);
            n += silence;
            silenceLeft -= silence;
        }
        if (n == 0)
            break;

        // Refers to the memory of block without copying, so the processed samples are found in
        // block afterwards. It is only n frames long, which keeps stale samples beyond n away from
        // the processor.
        juce::AudioBuffer<float> hostBlock (block.getArrayOfWritePointers(), numChannels, 0, n);
        processor.processBlock (hostBlock, midi);

        // The first `latency` samples out are the processor's delay, not the programme.
        const int skip = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, latency - position);
        if (n > skip)
        {
            outputLevels.add (block, skip, n - skip);
            if (! stream.write (block, skip, n - skip))
                return RenderEnd::stopped;
        }
        position += n;

        // The meters are read once per host block, after it is processed, and the blocks of the
        // silent tail count too.
        for (size_t b = 0; b < 3; ++b)
        {
            report.maxGainReductionDb[b] =
                juce::jmax (report.maxGainReductionDb[b], processor.bandGainReductionDb[b].load());
            report.maxUpwardGainDb[b] = juce::jmax (report.maxUpwardGainDb[b], processor.bandUpwardGainDb[b].load());
        }
        if (observer && ! observer (processor, juce::jmin (position, inputLength)))
            return RenderEnd::stopped;
    }

    // Reached only by a complete render. After an early return the peak, RMS and auto gain figures
    // still hold their defaults.
    report.autoGainCorrectionDb = processor.getAutoGainCorrectionDb();
    const auto in = inputLevels.levels(), out = outputLevels.levels();
    report.inputPeakDb = in.peakDb();
    report.inputRmsDb = in.rmsDb();
    report.outputPeakDb = out.peakDb();
    report.outputRmsDb = out.rmsDb();
    return RenderEnd::finished;
}

// The two lambdas keep their own cursors, read and written, into buffers of equal length. The
// output cannot overrun because renderStream writes as many frames in total as it has read.
juce::AudioBuffer<float> renderThrough (TessaryAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                        double sampleRate, int blockSize, RenderReport& report,
                                        const RenderObserver& observer)
{
    const int numChannels = juce::jlimit (1, 2, input.getNumChannels());
    const int length = input.getNumSamples();
    juce::AudioBuffer<float> output (numChannels, length);
    int read = 0, written = 0;

    RenderStream stream;
    stream.read = [&] (juce::AudioBuffer<float>& block, int maxFrames) {
        // Gives 0 once the input is used up, which renderStream takes as the end.
        const int n = juce::jmin (maxFrames, length - read);
        for (int c = 0; c < numChannels; ++c)
            block.copyFrom (c, 0, input, c, read, n);
        read += n;
        return n;
    };
    stream.write = [&] (const juce::AudioBuffer<float>& block, int start, int count) {
        for (int c = 0; c < numChannels; ++c)
            output.copyFrom (c, written, block, c, start, count);
        written += count;
        return true;
    };
    if (renderStream (processor, sampleRate, numChannels, blockSize, stream, report, observer) != RenderEnd::finished)
        return {};
    return output;
}

juce::String formatReport (const RenderReport& r)
{
    auto db = [] (double value) { return juce::String (value, 1).paddedLeft (' ', 7) + " dB"; };
    juce::String text;
    // Row labels are padded to equal width so that the figures line up; a new row needs the same
    // padding.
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

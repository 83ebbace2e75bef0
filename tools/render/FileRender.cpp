/*
 * Takes one planned file from its source to a finished report. renderFile opens the source, sets
 * up a processor of its own, and hands renderStream two callbacks and an observer, which feed the
 * meters, the plot's envelopes and the writer as the blocks go by. Only after the stream has ended
 * without an error or a stop are the meters finished, the output committed and the picture drawn,
 * in that order. Failures travel as text in the report, while the return value only tells a
 * stopped run from one that was seen through.
 */
#include "FileRender.h"

#include "AudioFiles.h"
#include "DemoSignal.h"
#include "RunPlot.h"
#include "StateFiles.h"

#include <mutex>

namespace
{
juce::String describeSettings (const RenderOptions& options)
{
    // With a preset a.xml, one parameter x=4 and blocks of 512 this gives "preset a.xml   x=4
    // block 512". The default text stands in only when there is neither a preset nor a parameter.
    juce::StringArray parts;
    if (options.presetPath.isNotEmpty())
        parts.add ("preset " + juce::File::createFileWithoutCheckingPath (options.presetPath).getFileName());
    for (const auto& [id, value] : options.parameters)
        parts.add (id + "=" + value);
    if (parts.isEmpty())
        parts.add ("default settings");
    parts.add ("block " + juce::String (options.blockSize));
    return parts.joinIntoString ("   ");
}

// Where one file's audio comes from: the file, block by block, or the demo signal.
struct Source
{
    std::unique_ptr<AudioFileReader> file;
    std::unique_ptr<DemoSignal::Generator> demo;
    double sampleRate = 0.0;
    int numChannels = 2;
    // The expected length is what the source announces and serves the progress figure; delivered
    // counts the frames that really came and becomes the report's length.
    juce::int64 expectedLength = 0, demoLeft = 0, delivered = 0;
    juce::String error;

    // Returns the frames placed in the block, or a negative number when the file fails, with the
    // reason kept in error. The demo signal gives 0 once demoLeft is used up: with 1000 left and
    // blocks of 512 it returns 512, 488 and then 0.
    int read (juce::AudioBuffer<float>& block, int maxFrames)
    {
        int n = 0;
        if (file != nullptr)
        {
            if ((n = file->read (block, maxFrames)) < 0)
                error = file->error();
        }
        else
        {
            n = (int) juce::jmin ((juce::int64) maxFrames, demoLeft);
            demo->render (block, 0, n);
            demoLeft -= n;
        }
        // A failed read returns a negative count, which must not lower the total.
        delivered += juce::jmax (0, n);
        return n;
    }
};

juce::String openSource (const PlannedFile& plan, const RenderOptions& options, Source& source)
{
    // A default-constructed File as the input stands for the demo signal, which keeps the two
    // channels Source starts with.
    if (plan.input == juce::File())
    {
        source.sampleRate = options.demoRate;
        source.expectedLength = source.demoLeft = DemoSignal::lengthFor (options.demoRate, options.demoSeconds);
        source.demo = std::make_unique<DemoSignal::Generator> (options.demoRate, 2);
        return {};
    }
    juce::String error;
    source.file = AudioFileReader::open (plan.input, error);
    if (source.file == nullptr)
        return error;
    source.sampleRate = source.file->info().sampleRate;
    source.numChannels = source.file->info().numChannels;
    source.expectedLength = source.file->info().numFrames;
    return {};
}

// The pictures share the framework's fonts and glyph caches, so jobs draw one at a time.
juce::String drawPlot (const juce::File& file, const RunPlotData& data)
{
    // One mutex for the whole process, since a static local is shared by every thread that calls
    // this.
    static std::mutex drawing;
    const std::scoped_lock lock (drawing);
    return writeRunPlot (file, data);
}
} // namespace

juce::String configureProcessor (TessaryAudioProcessor& processor, const juce::File& preset,
                                 const RenderOptions& options)
{
    // A preset that fails ends the setup before any parameter is applied.
    if (preset != juce::File())
        if (const auto error = StateFiles::apply (processor, preset); error.isNotEmpty())
            return error;
    return applyParameterSettings (processor, options.parameters);
}

bool renderFile (const PlannedFile& plan, const RenderOptions& options, const juce::File& preset, FileReport& report,
                 const FileHooks& hooks)
{
    // The hook may be left empty, and calling an empty std::function throws, so it is tested
    // first.
    const auto stopRequested = [&hooks] { return hooks.shouldStop && hooks.shouldStop(); };
    report.inputFormat = plan.inputFormat;
    report.outputFormat = formatName (plan.outputFormat);
    report.bitDepth = plan.bitDepth;

    Source source;
    // Returns true although the file failed: false is kept for a stop, and the caller finds the
    // failure in report.error.
    if ((report.error = openSource (plan, options, source)).isNotEmpty())
        return true;
    report.sampleRate = source.sampleRate;
    report.numChannels = source.numChannels;

    TessaryAudioProcessor processor;
    if ((report.error = configureProcessor (processor, preset, options)).isNotEmpty())
        return true;

    // Stays null when no output is planned; the render then runs for its measurements alone. It is
    // created after the processor is configured, so a bad preset never gets as far as opening an
    // output.
    std::unique_ptr<AudioFileWriter> writer;
    if (plan.output != juce::File())
    {
        writer = AudioFileWriter::create (plan.output, plan.outputFormat, source.sampleRate, source.numChannels,
                                          plan.bitDepth, report.error);
        if (writer == nullptr)
            return true;
    }

    const bool drawing = plan.plot != juce::File();
    LoudnessMeter loudnessIn (source.sampleRate, source.numChannels),
        loudnessOut (source.sampleRate, source.numChannels);
    WaveformEnvelope envelopeIn, envelopeOut;
    BandMeterTrace trace (source.sampleRate);
    juce::String writeError;

    // The callbacks hold references to the locals above, so those must live until renderStream
    // returns.
    RenderStream stream;
    stream.read = [&] (juce::AudioBuffer<float>& block, int maxFrames) {
        const int n = source.read (block, maxFrames);
        // Zero marks the end and a negative count an error, and neither has audio to measure.
        if (n > 0)
        {
            loudnessIn.add (block, 0, n);
            if (drawing)
                envelopeIn.add (block, 0, n);
        }
        return n;
    };
    stream.write = [&] (const juce::AudioBuffer<float>& block, int start, int count) {
        loudnessOut.add (block, start, count);
        if (drawing)
            envelopeOut.add (block, start, count);
        if (writer != nullptr)
            writeError = writer->write (block, start, count);
        // Turns false at the first failed write; without a writer the text stays empty and this is
        // always true.
        return writeError.isEmpty();
    };
    const auto observer = [&] (const TessaryAudioProcessor& p, juce::int64 done) {
        trace.add (
            done, { p.bandGainReductionDb[0].load(), p.bandGainReductionDb[1].load(), p.bandGainReductionDb[2].load() },
            { p.bandUpwardGainDb[0].load(), p.bandUpwardGainDb[1].load(), p.bandUpwardGainDb[2].load() });
        // The divisor is at least 1, so an announced length of 0 cannot divide by zero; 48000 of
        // 192000 frames reports 0.25.
        if (hooks.onProgress)
            hooks.onProgress ((double) done / (double) juce::jmax ((juce::int64) 1, source.expectedLength));
        return ! stopRequested();
    };

    const auto end = renderStream (processor, source.sampleRate, source.numChannels, options.blockSize, stream,
                                   report.render, observer);
    if (end == RenderEnd::failed)
        return (report.error = source.error), true;
    // Looked at before the stop below, so that a failed write is reported as an error and not
    // taken for an interruption.
    if (writeError.isNotEmpty())
        return (report.error = writeError), true;
    // The hook is asked once more because a stop can arrive after the last block, while the output
    // is still uncommitted.
    if (end == RenderEnd::stopped || stopRequested())
        return false;
    if ((report.numSamples = source.delivered) == 0)
        return (report.error = "empty file (no audio in it)"), true;

    // finish() runs trailing silence through the true-peak filter, so it has to come after the
    // last block has been added.
    report.loudnessIn = loudnessIn.finish();
    report.loudnessOut = loudnessOut.finish();
    report.bands = trace.stats();

    if (writer != nullptr)
    {
        // The report names the output only once the commit has succeeded, and a failed commit also
        // skips the picture.
        if (const auto error = writer->commit(); error.isNotEmpty())
            return (report.error = error), true;
        report.output = plan.output;
    }

    if (drawing)
    {
        const auto title = plan.input != juce::File() ? plan.input.getFileName() : juce::String ("demo signal");
        // The fields are filled by position, and neighbours such as the two envelopes share a
        // type, so a swapped pair would still compile.
        const RunPlotData data {
            title, describeSettings (options), source.sampleRate, report.numSamples, envelopeIn, envelopeOut,
            trace, report.loudnessIn,          report.loudnessOut
        };
        // A plot that fails sets the error but leaves the audio committed above in place.
        if (const auto error = drawPlot (plan.plot, data); error.isNotEmpty())
            report.error = error;
        else
            report.plot = plan.plot;
    }
    return true;
}

#include "BatchRunner.h"

#include "AudioFiles.h"
#include "DemoSignal.h"
#include "RunPlot.h"
#include "StateFiles.h"

#include <set>

namespace
{
constexpr double lowestRate = 8000.0, highestRate = 384000.0;

struct PlannedFile
{
    juce::File input;  // File() for the demo signal
    juce::File output; // File() when only a report is wanted
    juce::File plot;
    juce::String error; // decided before any processing: missing, duplicate, would overwrite
};

bool stopRequested (const BatchHooks& hooks) { return hooks.shouldStop && hooks.shouldStop(); }

// Folders contribute every audio file directly inside them, in name order; files that are
// plainly not audio (notes, artwork) are passed over, while formats that cannot be read
// (FLAC, MP3) are kept so that they get their own message.
std::vector<PlannedFile> collectInputs (const juce::StringArray& inputs, const juce::File& cwd)
{
    std::vector<PlannedFile> planned;
    for (const auto& typed : inputs)
    {
        const auto path = cwd.getChildFile (typed);
        if (path.isDirectory())
        {
            auto children = path.findChildFiles (juce::File::findFiles, false);
            children.sort();
            int found = 0;
            for (const auto& child : children)
                if (! child.isHidden() && hasAudioExtension (child))
                {
                    planned.push_back ({ child, {}, {}, {} });
                    ++found;
                }
            if (found == 0)
                planned.push_back ({ path, {}, {}, "no WAV or AIFF files in this folder" });
        }
        else if (! path.exists())
            planned.push_back ({ path, {}, {}, "no such file or folder" });
        else
            planned.push_back ({ path, {}, {}, {} });
    }
    return planned;
}

// The output keeps the input's name (plus the suffix) and its format.
juce::File outputInFolder (const juce::File& folder, const juce::File& input, const juce::String& suffix)
{
    const auto extension =
        input.hasFileExtension ("aif;aiff;aifc") ? (input.hasFileExtension ("aif") ? ".aif" : ".aiff") : ".wav";
    return folder.getChildFile (input.getFileNameWithoutExtension() + suffix + extension);
}

// "-o" names a folder when it is one already, ends with a separator, has no extension, or
// when several files are processed.
bool namesFolder (const juce::String& typed, const juce::File& resolved, size_t numInputs)
{
    return resolved.isDirectory() || typed.endsWithChar ('/') || resolved.getFileExtension().isEmpty() || numInputs > 1;
}

juce::File plotFor (const juce::String& typed, const juce::File& cwd, const juce::File& input, size_t numInputs)
{
    if (typed.isEmpty())
        return {};
    const auto resolved = cwd.getChildFile (typed);
    const auto stem = input == juce::File() ? juce::String ("demo") : input.getFileNameWithoutExtension();
    if (resolved.isDirectory() || typed.endsWithChar ('/') || resolved.getFileExtension().isEmpty())
        return resolved.getChildFile (stem + ".png");
    const auto base = resolved.withFileExtension (".png");
    if (numInputs <= 1)
        return base;
    return base.getSiblingFile (base.getFileNameWithoutExtension() + "-" + stem + ".png");
}

juce::String planOutputs (std::vector<PlannedFile>& planned, const RenderOptions& options, const juce::File& cwd)
{
    std::set<juce::String> inputPaths;
    for (const auto& p : planned)
        if (p.error.isEmpty() && p.input != juce::File())
            inputPaths.insert (p.input.getFullPathName());

    const bool severalInputs =
        planned.size() > 1 || (! options.inputs.isEmpty() && cwd.getChildFile (options.inputs[0]).isDirectory());
    juce::File folder, single;
    if (options.outputPath.isNotEmpty())
    {
        const auto resolved = cwd.getChildFile (options.outputPath);
        if (namesFolder (options.outputPath, resolved, severalInputs ? 2 : 1))
        {
            if (resolved.existsAsFile())
                return "-o '" + options.outputPath + "' is a file, but several inputs need an output folder";
            if (! resolved.isDirectory() && ! resolved.createDirectory())
                return "cannot create the output folder '" + resolved.getFullPathName() + "'";
            folder = resolved;
        }
        else
            single = resolved;
    }

    // A plot folder is made now, like the output folder, so a typo fails before any work.
    if (options.plotPath.isNotEmpty())
    {
        const auto plots = cwd.getChildFile (options.plotPath);
        const bool isFolder =
            plots.isDirectory() || options.plotPath.endsWithChar ('/') || plots.getFileExtension().isEmpty();
        const auto folderNeeded = isFolder ? plots : plots.getParentDirectory();
        if (! folderNeeded.isDirectory() && ! folderNeeded.createDirectory())
            return "cannot create the plot folder '" + folderNeeded.getFullPathName() + "'";
    }

    std::set<juce::String> outputsTaken;
    for (auto& p : planned)
    {
        p.plot = plotFor (options.plotPath, cwd, p.input, severalInputs ? 2 : 1);
        if (p.error.isNotEmpty())
            continue;
        if (folder != juce::File())
            p.output = p.input == juce::File() ? folder.getChildFile ("demo" + options.suffix + ".wav")
                                               : outputInFolder (folder, p.input, options.suffix);
        else if (single != juce::File())
            p.output = single;
        if (p.output == juce::File())
            continue;

        const auto outputPath = p.output.getFullPathName();
        if (inputPaths.count (outputPath) > 0 && ! options.overwriteInputs)
            p.error = "the output '" + outputPath + "' would overwrite an input (add --overwrite-inputs to allow it)";
        else if (! outputsTaken.insert (outputPath).second)
            p.error = "the output '" + outputPath + "' is already written by another input of this run";
    }
    return {};
}

// Settings shared by every file: the preset first, then the parameters typed on top of it.
juce::String configure (TessaryAudioProcessor& processor, const juce::File& preset, const RenderOptions& options)
{
    if (preset != juce::File())
        if (const auto error = StateFiles::apply (processor, preset); error.isNotEmpty())
            return error;
    return applyParameterSettings (processor, options.parameters);
}

juce::String describeSettings (const RenderOptions& options)
{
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

int outputBitDepth (const RenderOptions& options, int inputBits)
{
    if (options.bitDepth > 0)
        return options.bitDepth;
    return inputBits <= 16 ? 16 : inputBits <= 24 ? 24 : 32;
}

// Processes one planned file. Returns false when the run was interrupted.
bool processFile (const PlannedFile& plan, FileReport& report, const RenderOptions& options, const juce::File& preset,
                  const BatchHooks& hooks)
{
    LoadedAudio loaded;
    if (plan.input == juce::File())
    {
        loaded.audio = DemoSignal::generate (options.demoRate, options.demoSeconds);
        loaded.sampleRate = options.demoRate;
        loaded.bitDepth = 32;
    }
    else
    {
        loaded = readAudioFile (plan.input);
        if (loaded.error.isNotEmpty())
        {
            // The reader's messages name the file themselves; the report already does.
            report.error = loaded.error.fromFirstOccurrenceOf ("': ", false, false);
            return true;
        }
        if (loaded.sampleRate < lowestRate || loaded.sampleRate > highestRate)
        {
            report.error = "unsupported sample rate " + juce::String (loaded.sampleRate) + " Hz (8 kHz to 384 kHz)";
            return true;
        }
    }

    report.sampleRate = loaded.sampleRate;
    report.numChannels = loaded.audio.getNumChannels();
    report.numSamples = loaded.audio.getNumSamples();
    report.bitDepth = outputBitDepth (options, loaded.bitDepth);

    TessaryAudioProcessor processor;
    if (const auto error = configure (processor, preset, options); error.isNotEmpty())
    {
        report.error = error;
        return true;
    }

    BandMeterTrace trace (loaded.sampleRate, loaded.audio.getNumSamples());
    const auto observer = [&] (const TessaryAudioProcessor& p, int done, int total) {
        trace.add (
            done, { p.bandGainReductionDb[0].load(), p.bandGainReductionDb[1].load(), p.bandGainReductionDb[2].load() },
            { p.bandUpwardGainDb[0].load(), p.bandUpwardGainDb[1].load(), p.bandUpwardGainDb[2].load() });
        if (hooks.progress != nullptr)
            hooks.progress->setFraction (0.9 * done / juce::jmax (1, total));
        return ! stopRequested (hooks);
    };
    const auto output =
        renderThrough (processor, loaded.audio, loaded.sampleRate, options.blockSize, report.render, observer);
    if (stopRequested (hooks))
        return false;

    if (hooks.progress != nullptr)
        hooks.progress->setStatus ("measuring");
    report.loudnessIn = measureLoudness (loaded.audio, loaded.sampleRate);
    report.loudnessOut = measureLoudness (output, loaded.sampleRate);
    report.bands = trace.stats();

    if (plan.output != juce::File())
    {
        if (hooks.progress != nullptr)
            hooks.progress->setStatus ("writing");
        const auto error = writeAudioFile (plan.output, output, loaded.sampleRate, report.bitDepth,
                                           [&hooks] { return stopRequested (hooks); });
        if (stopRequested (hooks))
            return false;
        if (error.isNotEmpty())
        {
            report.error = error.fromFirstOccurrenceOf ("': ", false, false);
            return true;
        }
        report.output = plan.output;
    }

    if (plan.plot != juce::File())
    {
        if (hooks.progress != nullptr)
            hooks.progress->setStatus ("drawing");
        const auto title = plan.input != juce::File() ? plan.input.getFileName() : juce::String ("demo signal");
        const RunPlotData data { title, describeSettings (options), loaded.sampleRate, loaded.audio, output,
                                 trace, report.loudnessIn,          report.loudnessOut };
        if (const auto error = writeRunPlot (plan.plot, data); error.isNotEmpty())
            report.error = error;
        else
            report.plot = plan.plot;
    }
    return true;
}
} // namespace

int BatchOutcome::exitCode (int interruptedCode) const
{
    if (setupError.isNotEmpty())
        return 2;
    if (run.interrupted)
        return interruptedCode;
    if (stateOutError.isNotEmpty())
        return 1;
    for (const auto& file : run.files)
        if (file.error.isNotEmpty())
            return 1;
    return 0;
}

BatchOutcome runBatch (const RenderOptions& options, const juce::File& cwd, const BatchHooks& hooks)
{
    BatchOutcome outcome;
    outcome.run.parameters = options.parameters;
    outcome.run.blockSize = options.blockSize;

    juce::File preset;
    if (options.presetPath.isNotEmpty())
    {
        preset = cwd.getChildFile (options.presetPath);
        outcome.run.presetPath = preset.getFullPathName();
    }

    // Settings are checked once, before any file is touched, so a typo costs nothing. The
    // probe keeps them: rendering never moves a parameter, so its state is the run's final one.
    TessaryAudioProcessor probe;
    if (const auto error = configure (probe, preset, options); error.isNotEmpty())
    {
        outcome.setupError = error;
        return outcome;
    }

    auto planned =
        options.inputs.isEmpty() ? std::vector<PlannedFile> { PlannedFile {} } : collectInputs (options.inputs, cwd);
    if (const auto error = planOutputs (planned, options, cwd); error.isNotEmpty())
    {
        outcome.setupError = error;
        return outcome;
    }

    for (size_t i = 0; i < planned.size(); ++i)
    {
        const auto& plan = planned[i];
        if (stopRequested (hooks))
        {
            outcome.run.interrupted = true;
            break;
        }

        FileReport report;
        report.source = plan.input != juce::File()
                            ? plan.input.getFullPathName()
                            : "demo signal (drums and bass, " + juce::String (options.demoSeconds, 1) + " s, "
                                  + juce::String (options.demoRate / 1000.0, 1) + " kHz stereo)";
        if (hooks.progress != nullptr)
            hooks.progress->startFile ((int) i + 1, (int) planned.size(),
                                       plan.input != juce::File() ? plan.input.getFileName() : "demo signal");

        report.error = plan.error;
        if (report.error.isEmpty() && ! processFile (plan, report, options, preset, hooks))
        {
            outcome.run.interrupted = true;
            break;
        }

        if (hooks.progress != nullptr)
            hooks.progress->clear();
        outcome.run.files.push_back (report);
        if (hooks.onFileDone)
            hooks.onFileDone (report);
    }

    if (hooks.progress != nullptr)
        hooks.progress->clear();
    if (options.stateOutPath.isNotEmpty() && ! outcome.run.interrupted)
        outcome.stateOutError = StateFiles::write (probe, cwd.getChildFile (options.stateOutPath));
    return outcome;
}

#include "BatchPlan.h"

#include "OutputFiles.h"

#include <set>

namespace
{
// Both ends are accepted.
constexpr double lowestRate = 8000.0, highestRate = 384000.0;

// Folders contribute every audio file directly inside them, in name order; files that are
// plainly not audio (notes, artwork) are passed over, while audio formats that cannot be
// read (M4A, WMA) are kept so that they get their own message.
std::vector<PlannedFile> collectInputs (const juce::StringArray& inputs, const juce::File& cwd)
{
    std::vector<PlannedFile> planned;
    const auto add = [&planned] (const juce::File& file, const juce::String& error) {
        PlannedFile p;
        p.input = file;
        p.error = error;
        planned.push_back (p);
    };
    for (const auto& typed : inputs)
    {
        // An absolute path is taken as it is; a relative one starts from cwd.
        const auto path = cwd.getChildFile (typed);
        if (path.isDirectory())
        {
            auto children = path.findChildFiles (juce::File::findFiles, false);
            children.sort();
            int found = 0;
            for (const auto& child : children)
                if (! child.isHidden() && hasAudioExtension (child))
                {
                    add (child, {});
                    ++found;
                }
            // The folder itself becomes an entry with an error, so an empty folder is reported
            // instead of vanishing from the run.
            if (found == 0)
                add (path, "no audio files in this folder");
        }
        else if (! path.exists())
            add (path, "no such file or folder");
        else
            add (path, {});
    }
    return planned;
}

// Reads the input's header and picks the output's format and bit depth: the input's own
// where the output format holds it, FLAC for lossy inputs, 24 bits where FLAC cannot hold 32.
void decideFormat (PlannedFile& p, const RenderOptions& options, std::optional<OutputFormat> forced)
{
    int inputBits = 32; // the demo signal is made in floating point
    bool lossy = false;
    std::optional<OutputFormat> own;
    // An empty File stands for the demo signal, here and in the functions below; there is no
    // header to read.
    if (p.input == juce::File())
        p.inputFormat = "demo";
    else
    {
        juce::String error;
        const auto reader = AudioFileReader::open (p.input, error);
        if (reader == nullptr)
        {
            p.error = error;
            return;
        }
        const auto& info = reader->info();
        if (info.sampleRate < lowestRate || info.sampleRate > highestRate)
        {
            p.error = "unsupported sample rate " + juce::String (info.sampleRate) + " Hz (8 kHz to 384 kHz)";
            return;
        }
        p.inputFormat = info.formatName;
        inputBits = info.bitDepth;
        lossy = info.isLossy;
        // Succeeds for WAV, AIFF and FLAC. Other names, such as "CAF" or "MP3", leave own empty.
        if (OutputFormat f; parseOutputFormat (info.formatName, f))
            own = f;
    }

    // The first that applies wins: a forced format, the input's own, FLAC for lossy, then WAV. A
    // CAF file without --format therefore becomes a WAV.
    p.outputFormat = forced ? *forced : own ? *own : lossy ? OutputFormat::flac : OutputFormat::wav;
    // A depth the user asked for is never lowered silently: 32 bits with FLAC is an error here,
    // while the automatic choice below falls back to 24.
    if (options.bitDepth > 0)
    {
        p.bitDepth = options.bitDepth;
        if (! formatHoldsBits (p.outputFormat, p.bitDepth))
            p.error = formatName (p.outputFormat) + " holds at most 24-bit samples: give --bits 16 or 24, "
                      + "or --format wav or aiff";
        return;
    }
    // Lossy is tested first because such files report 0 bits, which would otherwise count as 16 or
    // fewer. An 8-bit input gives 16, 24 stays 24, and 64-bit float gives 32.
    p.bitDepth = lossy || (inputBits > 16 && inputBits <= 24) ? 24 : inputBits <= 16 ? 16 : 32;
    if (! formatHoldsBits (p.outputFormat, p.bitDepth))
        p.bitDepth = 24;
}

// The output keeps the input's name (plus the suffix); an AIFF keeps its own extension.
juce::File outputInFolder (const juce::File& folder, const PlannedFile& p, const juce::String& suffix)
{
    // For example, kick.wav with the suffix "-new" and FLAC output becomes kick-new.flac.
    const auto stem = p.input == juce::File() ? juce::String ("demo") : p.input.getFileNameWithoutExtension();
    juce::String extension = ".wav";
    if (p.outputFormat == OutputFormat::flac)
        extension = ".flac";
    else if (p.outputFormat == OutputFormat::aiff)
        extension = p.input.hasFileExtension ("aif") ? ".aif" : ".aiff";
    return folder.getChildFile (stem + suffix + extension);
}

// A path names a folder when it is one already, ends with a separator or has no extension.
bool looksLikeFolder (const juce::String& typed, const juce::File& resolved)
{
    // A new path "out" counts as a folder, but "take.v2" counts as a file unless a folder of that
    // name exists.
    return resolved.isDirectory() || typed.endsWithChar ('/') || resolved.getFileExtension().isEmpty();
}

juce::File plotFor (const juce::String& typed, const juce::File& cwd, const juce::File& input, bool severalInputs)
{
    if (typed.isEmpty())
        return {};
    const auto resolved = cwd.getChildFile (typed);
    const auto stem = input == juce::File() ? juce::String ("demo") : input.getFileNameWithoutExtension();
    if (looksLikeFolder (typed, resolved))
        return resolved.getChildFile (stem + ".png");
    // Plots are PNG whatever extension was typed. With several inputs the stem keeps them apart:
    // run.png for a.wav and b.wav gives run-a.png and run-b.png.
    const auto base = resolved.withFileExtension (".png");
    if (! severalInputs)
        return base;
    return base.getSiblingFile (base.getFileNameWithoutExtension() + "-" + stem + ".png");
}

// Where -o points: a folder or one file, whose extension fixes the format. Nothing is made
// yet: the folders are made once the plan knows some file will be written.
juce::String resolveOutput (const RenderOptions& options, const juce::File& cwd, bool severalInputs, juce::File& folder,
                            juce::File& single, std::optional<OutputFormat>& forced)
{
    forced = options.format;
    if (options.outputPath.isEmpty())
        return {};
    const auto resolved = cwd.getChildFile (options.outputPath);
    if (looksLikeFolder (options.outputPath, resolved) || severalInputs)
    {
        if (resolved.existsAsFile())
            return "-o '" + options.outputPath + "' is a file, but several inputs need an output folder";
        folder = resolved;
        return {};
    }

    OutputFormat named;
    if (! outputFormatForName (resolved, named))
        return "-o '" + options.outputPath + "': outputs are written as WAV (.wav), AIFF (.aif, .aiff) or FLAC (.flac)";
    if (options.format && *options.format != named)
        return "-o '" + options.outputPath + "' names a " + formatName (named) + " file, but --format asks for "
               + formatName (*options.format);
    single = resolved;
    forced = named;
    return {};
}

// The folder a kind of file goes into, made when asked (the output folder, the plots' folder)
// and checked for writing, so that a folder nobody can write into stops the run before any
// work rather than failing every file.
juce::String prepareFolder (const juce::File& folder, bool make, const juce::String& kind)
{
    if (make)
        if (const auto reason = OutputFiles::createFolder (folder); reason.isNotEmpty())
            return "cannot create the " + kind + " '" + folder.getFullPathName() + "': " + reason;
    if (const auto reason = OutputFiles::whyUnwritable (folder); reason.isNotEmpty())
        return "cannot write into the " + kind + " '" + folder.getFullPathName() + "': " + reason;
    return {};
}

// Only a run that will write something makes or checks folders: a folder of inputs with no
// audio in it, or inputs that all fail, leave no trace.
juce::String prepareFolders (const BatchPlan& plan, const RenderOptions& options, const juce::File& cwd,
                             const juce::File& outputFolder)
{
    bool writesAudio = false, drawsPlots = false;
    for (const auto& p : plan.files)
        if (p.error.isEmpty())
        {
            writesAudio = writesAudio || p.output != juce::File();
            drawsPlots = drawsPlots || p.plot != juce::File();
        }

    if (writesAudio && outputFolder != juce::File())
    {
        if (const auto problem = prepareFolder (outputFolder, true, "output folder"); problem.isNotEmpty())
            return problem;
    }
    else if (writesAudio)
    {
        // -o names one file, for one input: its folder must be there already.
        const auto& output = plan.files.front().output;
        if (const auto reason = OutputFiles::whyUnwritable (output.getParentDirectory()); reason.isNotEmpty())
            return "cannot write '" + output.getFullPathName() + "': " + reason;
    }
    if (drawsPlots)
    {
        const auto plots = cwd.getChildFile (options.plotPath);
        return prepareFolder (looksLikeFolder (options.plotPath, plots) ? plots : plots.getParentDirectory(), true,
                              "plot folder");
    }
    return {};
}
} // namespace

BatchPlan planBatch (const RenderOptions& options, const juce::File& cwd)
{
    BatchPlan plan;
    plan.files = options.inputs.isEmpty() ? std::vector<PlannedFile> (1) : collectInputs (options.inputs, cwd);

    const bool severalInputs =
        plan.files.size() > 1 || (! options.inputs.isEmpty() && cwd.getChildFile (options.inputs[0]).isDirectory());
    juce::File folder, single;
    std::optional<OutputFormat> forced;
    if ((plan.error = resolveOutput (options, cwd, severalInputs, folder, single, forced)).isNotEmpty())
        return plan;

    std::set<juce::String> inputPaths, outputsTaken;
    for (const auto& p : plan.files)
        if (p.error.isEmpty() && p.input != juce::File())
            inputPaths.insert (p.input.getFullPathName());

    for (auto& p : plan.files)
    {
        p.plot = plotFor (options.plotPath, cwd, p.input, severalInputs);
        if (p.error.isEmpty())
            decideFormat (p, options, forced);
        if (p.error.isNotEmpty())
            continue;
        p.output = folder != juce::File() ? outputInFolder (folder, p, options.suffix) : single;
        if (p.output == juce::File())
            continue;

        const auto outputPath = p.output.getFullPathName();
        if (inputPaths.count (outputPath) > 0 && ! options.overwriteInputs)
            p.error = "the output '" + outputPath + "' would overwrite an input (add --overwrite-inputs to allow it)";
        else if (! outputsTaken.insert (outputPath).second)
            p.error = "the output '" + outputPath + "' is already written by another input of this run";
        else if (OutputFiles::isReadOnly (p.output))
            p.error = "the output '" + outputPath + "' is read-only, so it is left as it is";
    }
    plan.error = prepareFolders (plan, options, cwd, folder);
    return plan;
}

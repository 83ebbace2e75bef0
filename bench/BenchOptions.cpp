/*
 * Turns the command line into a BenchOptions and supplies the usage text. The parser neither
 * prints nor exits: it reports trouble through the error field, which the caller must check before
 * using the rest. Syntax errors stop it at once, while ranges are checked after the last argument.
 * The defaults quoted in the usage text repeat the initialisers in BenchOptions and must change
 * with them.
 */
#include "BenchOptions.h"

juce::String benchUsage()
{
    return "usage: orlenta-bench [options]\n"
           "  --seconds S         programme seconds per pass, side by side (default 5)\n"
           "  --matrix-seconds S  programme seconds per pass, ORLENTA's settings grid (default 2)\n"
           "  --editor-seconds S  seconds per editor measurement (default 10)\n"
           "  --rounds N          interleaved rounds; figures are medians (default 3)\n"
           "  --only LIST         any of peers,matrix,editor (default: peers,matrix); editor opens\n"
           "                      the hosted VST3's editor in a window, which needs a display\n"
           "  --earlier DIR       also measure the VST3 in DIR (an earlier build's ORLENTA_artefacts/Release)\n"
           "                      side by side, as ORLENTA 2x earlier and ORLENTA 4x earlier, next to\n"
           "                      this build's VST3 at 2x and 4x\n"
           "  -o, --output DIR    where results.json and results.txt go (default: bench-results)\n";
}

BenchOptions parseBenchOptions (const juce::StringArray& arguments)
{
    BenchOptions options;
    // Relative paths start at the working directory; getChildFile returns an absolute path
    // unchanged, so both kinds work for the folder options.
    options.outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile ("bench-results");

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& flag = arguments[i];
        if (flag == "-h" || flag == "--help")
        {
            options.showHelp = true;
            continue;
        }
        // Help is the one flag without a value, so from here on a value must follow.
        if (i + 1 >= arguments.size())
        {
            options.error = "missing value after " + flag;
            return options;
        }
        const auto value = arguments[++i];
        // Text that is no number converts to 0, which the range checks at the end refuse.
        const auto number = value.getDoubleValue();

        if (flag == "--seconds")
            options.seconds = number;
        else if (flag == "--matrix-seconds")
            options.matrixSeconds = number;
        else if (flag == "--editor-seconds")
            options.editorSeconds = number;
        else if (flag == "--rounds")
            options.rounds = value.getIntValue();
        else if (flag == "--earlier")
            options.earlierBuild = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (flag == "-o" || flag == "--output")
            options.outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (flag == "--only")
        {
            // The list replaces all three choices, so "editor" alone turns peers and matrix off.
            // Names must match exactly, without spaces around the commas.
            const auto sections = juce::StringArray::fromTokens (value, ",", "");
            options.peers = sections.contains ("peers");
            options.matrix = sections.contains ("matrix");
            options.editor = sections.contains ("editor");
        }
        else
        {
            options.error = "unknown option " + flag;
            return options;
        }
    }

    // Written as a negated "and" so that a NaN, which fails each comparison, is refused as well.
    if (! (options.seconds >= 0.5 && options.matrixSeconds >= 0.5 && options.editorSeconds >= 1.0))
        options.error = "seconds must be at least 0.5 (editor: 1)";
    else if (options.rounds < 1)
        options.error = "--rounds must be at least 1";
    return options;
}

/*
 * Turns the command line into a ParsedOptions and supplies the usage, version and error texts as
 * strings, without printing anything itself. One pass runs from left to right: an option that
 * takes a value pulls the next argument through nextValue, numbers go on through nextNumber and
 * parseNumber, and what is no option becomes an input. The first bad argument ends the pass with
 * parsed.error set and the options read so far still filled in, so error has to be looked at
 * before options. Rules that span two options wait until the pass is over.
 */
#include "RenderOptions.h"

namespace
{
// Stricter than getDoubleValue alone, which reads a leading number and ignores what follows: "48k"
// would become 48. The character list refuses it, along with "nan", "inf" and an empty text, yet
// lets "4.8e4" through.
bool parseNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return false;
    value = trimmed.getDoubleValue();
    // The character list cannot bound the size of a number, so an exponent too large for a double
    // is caught here.
    return std::isfinite (value);
}
} // namespace

// The defaults and accepted values in this text are typed by hand, not derived from the parser, so
// a change to either has to be made in both.
juce::String renderUsage()
{
    return "usage: orlenta-render [options] [file or folder ...]\n"
           "  Runs ORLENTA on audio files (every one in a folder), each at its own sample rate, or on a\n"
           "  built-in demo signal when no input is given. Reads WAV, AIFF, FLAC, Ogg Vorbis, Opus and\n"
           "  MP3; writes WAV, AIFF and FLAC. Each output keeps its input's format, sample rate, channels\n"
           "  and bit depth where it can; lossy inputs (MP3, Ogg Vorbis, Opus) are written as 24-bit FLAC.\n"
           "  -o PATH              output file (.wav, .aif/.aiff or .flac), or output folder for several\n"
           "                       inputs (created if missing)\n"
           "  --suffix TEXT        added to output names in a folder, e.g. --suffix -orlenta\n"
           "  --overwrite-inputs   let an output replace its input (never done otherwise)\n"
           "  --preset FILE        start from a preset file (.oltapreset)\n"
           "  --state-in FILE      start from a saved state blob (the same bytes as a preset)\n"
           "  --state-out FILE     write the run's final state, loadable with --state-in or as a preset\n"
           "  --param ID=VALUE     set a parameter in its own units (repeatable), e.g. MODE=Loud, INPUT=3.5\n"
           "  --json               print the reports as one JSON document instead of text\n"
           "  --plot PATH          draw a PNG of each run (a file, or a folder for several inputs)\n"
           "  --block N            host block size (default 512)\n"
           "  --rate HZ            sample rate of the demo signal (default 48000)\n"
           "  --seconds S          length of the demo signal (default 12)\n"
           "  --format FORMAT      wav, aiff or flac for every output (default: the input's; FLAC for lossy)\n"
           "  --bits 16|24|32      output bit depth for every file (default: the input's; 32 is float in\n"
           "                       WAV, integer in AIFF; FLAC holds at most 24)\n"
           "  --jobs N             files processed at once (default: one per processor core)\n"
           "  --self-check         check latency, bypass, state, crossovers and block sizes; exit 0\n"
           "                       when all hold\n"
           "  -h, --help           show this text\n"
           "  --version            show the version\n"
           "  A file that cannot be processed gets one line on stderr, and the others go on. An existing\n"
           "  output is replaced, unless it is read-only: that file is then refused and left as it is.\n"
           "  Exit codes: 0 all done, 1 a file failed or was refused, 2 bad options, preset or output\n"
           "  path (nothing was processed), 130 interrupted (no partial file is left).\n"
           "  Ctrl-C (or SIGTERM) stops every file between blocks; a second one, or one while a file is\n"
           "  being opened, stops at once and deletes the files being written (exit 130, 143 for SIGTERM).\n";
}

juce::String renderVersion() { return juce::String ("orlenta-render (ORLENTA) ") + ORLENTA_VERSION_STRING + "\n"; }

// The error goes in the middle of a sentence, so it carries no prefix, final stop or newline of
// its own: "--block needs a value" becomes "orlenta-render: --block needs a value; try --help".
juce::String commandLineErrorLine (const juce::String& error) { return "orlenta-render: " + error + "; try --help\n"; }

ParsedOptions parseRenderOptions (const juce::StringArray& arguments)
{
    ParsedOptions parsed;
    auto& o = parsed.options;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto argument = arguments[i];
        // Moves the loop's own index, so the value is not parsed again as an argument. It is taken
        // whatever it looks like, which is what lets "--suffix -orlenta" work although the value
        // starts with a dash.
        auto nextValue = [&] (juce::String& value) -> bool {
            if (i + 1 >= arguments.size())
            {
                parsed.error = argument + " needs a value";
                return false;
            }
            value = arguments[++i];
            return true;
        };
        auto nextNumber = [&] (double& value, double minimum, double maximum) -> bool {
            juce::String text;
            if (! nextValue (text))
                return false;
            // Both bounds are inclusive. The order matters: value holds this argument's number
            // only once parseNumber has run.
            if (! parseNumber (text, value) || value < minimum || value > maximum)
            {
                parsed.error = argument + " expects a number from " + juce::String (minimum) + " to "
                               + juce::String (maximum) + ", not '" + text + "'";
                return false;
            }
            return true;
        };

        // Scratch values, so a number that fails its check never reaches the options.
        double number = 0.0;
        juce::String text;
        if (argument == "-h" || argument == "--help")
            o.showHelp = true;
        else if (argument == "--version")
            o.showVersion = true;
        else if (argument == "-o" || argument == "--output")
        {
            if (! nextValue (o.outputPath))
                return parsed;
        }
        else if (argument == "--suffix")
        {
            if (! nextValue (o.suffix))
                return parsed;
            // The suffix becomes part of a file name, and a separator in it would point the output
            // at another folder. Both kinds of slash are refused on every platform.
            if (o.suffix.containsAnyOf ("/\\"))
            {
                parsed.error = "--suffix cannot contain a folder separator";
                return parsed;
            }
        }
        else if (argument == "--overwrite-inputs")
            o.overwriteInputs = true;
        else if (argument == "--preset" || argument == "--state-in")
        {
            // Both name the same bytes; two starting points would leave it unclear which wins.
            if (o.presetPath.isNotEmpty())
            {
                // Giving the same option twice ends here too, whereas a repeated -o or --plot
                // simply takes the later value.
                parsed.error = "give only one of --preset and --state-in";
                return parsed;
            }
            if (! nextValue (o.presetPath))
                return parsed;
        }
        else if (argument == "--state-out")
        {
            if (! nextValue (o.stateOutPath))
                return parsed;
        }
        else if (argument == "--plot")
        {
            if (! nextValue (o.plotPath))
                return parsed;
        }
        else if (argument == "--json")
            o.json = true;
        else if (argument == "--self-check")
            o.selfCheck = true;
        else if (argument == "--param")
        {
            if (! nextValue (text))
                return parsed;
            // The ID must not be blank but the value may be: "MODE=" passes, "=3" does not.
            // Whether the ID names a real parameter is not checked here.
            if (! text.containsChar ('=') || text.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
            {
                parsed.error = "--param expects ID=VALUE, not '" + text + "'";
                return parsed;
            }
            // Only the first '=' splits, so a value may contain more of them: "A=b=c" gives "A"
            // and "b=c". Repeats of an ID are all kept, in the order given.
            o.parameters.emplace_back (text.upToFirstOccurrenceOf ("=", false, false).trim(),
                                       text.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (argument == "--block")
        {
            if (! nextNumber (number, 1, 65536))
                return parsed;
            // The range check comes first, so the cast always fits an int; it drops a fraction,
            // 512.5 giving 512.
            o.blockSize = (int) number;
        }
        else if (argument == "--rate")
        {
            if (! nextNumber (number, 8000, 384000))
                return parsed;
            o.demoRate = number;
        }
        else if (argument == "--seconds")
        {
            if (! nextNumber (number, 0.01, 3600))
                return parsed;
            o.demoSeconds = number;
        }
        else if (argument == "--bits")
        {
            // The comparison is on the number, not the text, so "24.0" is accepted and 24.5 is
            // not.
            if (! nextNumber (number, 16, 32) || (number != 16 && number != 24 && number != 32))
            {
                // Replaces the message nextNumber may have left, which would suggest that every
                // number from 16 to 32 is allowed.
                parsed.error = "--bits expects 16, 24 or 32";
                return parsed;
            }
            o.bitDepth = (int) number;
        }
        else if (argument == "--format")
        {
            // Has no value until parseOutputFormat succeeds, hence the copy into the options only
            // after that.
            OutputFormat format;
            if (! nextValue (text))
                return parsed;
            if (! parseOutputFormat (text, format))
            {
                parsed.error = "--format expects wav, aiff or flac, not '" + text + "'";
                return parsed;
            }
            o.format = format;
        }
        else if (argument == "--jobs" || argument == "-j")
        {
            // The floor test refuses 2.5 rather than rounding it to a job count nobody asked for.
            if (! nextNumber (number, 1, 256) || number != std::floor (number))
            {
                parsed.error = "--jobs expects a whole number from 1 to 256";
                return parsed;
            }
            o.jobs = (int) number;
        }
        else if (argument.startsWith ("-") && argument.length() > 1)
        {
            // Has to come after every known option. A lone "-" is let through as an input, and a
            // file whose name starts with a dash can be given as "./-take.wav".
            parsed.error = "unknown option '" + argument + "'";
            return parsed;
        }
        else
            o.inputs.add (argument);
    }

    // Checked after the loop because --bits and --format may come in either order. It sees only a
    // format given by option, not one an output takes from its input.
    if (o.format == OutputFormat::flac && o.bitDepth == 32)
        parsed.error = "FLAC holds at most 24-bit samples: give --bits 16 or 24, or --format wav or aiff";
    return parsed;
}

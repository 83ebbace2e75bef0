#include "RenderOptions.h"

namespace
{
bool parseNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return false;
    value = trimmed.getDoubleValue();
    return std::isfinite (value);
}
} // namespace

juce::String renderUsage()
{
    return "usage: orlenta-render [options] [input.wav|input.aiff]\n"
           "  Runs ORLENTA on an audio file, or on a built-in demo signal when no input is given.\n"
           "  -o FILE            write the processed audio (WAV or AIFF by extension)\n"
           "  --param ID=VALUE   set a parameter in its own units (repeatable), e.g. MODE=Loud, INPUT=3.5\n"
           "  --block N          host block size (default 512)\n"
           "  --rate HZ          sample rate of the demo signal (default 48000)\n"
           "  --seconds S        length of the demo signal (default 12)\n"
           "  --bits 16|24|32    output bit depth (default: the input's; 32-bit float for the demo)\n"
           "  -h, --help         show this text\n";
}

ParsedOptions parseRenderOptions (const juce::StringArray& arguments)
{
    ParsedOptions parsed;
    auto& o = parsed.options;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto argument = arguments[i];
        auto nextValue = [&] (juce::String& value) -> bool
        {
            if (i + 1 >= arguments.size())
            {
                parsed.error = argument + " needs a value";
                return false;
            }
            value = arguments[++i];
            return true;
        };
        auto nextNumber = [&] (double& value, double minimum, double maximum) -> bool
        {
            juce::String text;
            if (! nextValue (text))
                return false;
            if (! parseNumber (text, value) || value < minimum || value > maximum)
            {
                parsed.error = argument + " expects a number from " + juce::String (minimum) + " to "
                               + juce::String (maximum) + ", not '" + text + "'";
                return false;
            }
            return true;
        };

        double number = 0.0;
        juce::String text;
        if (argument == "-h" || argument == "--help")
            o.showHelp = true;
        else if (argument == "-o" || argument == "--output")
        {
            if (! nextValue (o.outputPath))
                return parsed;
        }
        else if (argument == "--param")
        {
            if (! nextValue (text))
                return parsed;
            if (! text.containsChar ('=') || text.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
            {
                parsed.error = "--param expects ID=VALUE, not '" + text + "'";
                return parsed;
            }
            o.parameters.emplace_back (text.upToFirstOccurrenceOf ("=", false, false).trim(),
                                       text.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (argument == "--block")
        {
            if (! nextNumber (number, 1, 65536))
                return parsed;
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
            if (! nextNumber (number, 16, 32) || (number != 16 && number != 24 && number != 32))
            {
                parsed.error = "--bits expects 16, 24 or 32";
                return parsed;
            }
            o.bitDepth = (int) number;
        }
        else if (argument.startsWith ("-") && argument.length() > 1)
        {
            parsed.error = "unknown option '" + argument + "'";
            return parsed;
        }
        else
            o.inputs.add (argument);
    }

    if (o.inputs.size() > 1)
        parsed.error = "one input file at a time";
    return parsed;
}

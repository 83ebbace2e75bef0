/*
 * Lays one FileReport out as text for the terminal, from the format line and render report through
 * the before and after table to the band averages and the plot's path. A file with an error gets
 * only its heading and the message.
 */
#include "FileReport.h"

namespace
{
// Negative infinity prints as "-inf"; NaN and positive infinity print as "n/a", because NaN < 0 is
// false. Padding never cuts, so a text longer than width pushes its row out of line.
juce::String number (double value, int width, int decimals = 1)
{
    const auto text =
        std::isfinite (value) ? juce::String (value, decimals) : juce::String (value < 0 ? "-inf" : "n/a");
    return text.paddedLeft (' ', width);
}

// A row under the "band low mid high" header of the render report.
juce::String bandRow (const juce::String& label, const BandMeterTrace::Bands& values)
{
    // 13 characters is also the width of the labels in the loudness table.
    auto row = label.paddedRight (' ', 13);
    for (auto v : values)
        row << number (v, 8);
    return row + "  dB\n";
}

juce::String describeFormat (const FileReport& r)
{
    // A rate of 0 gives a duration of 0 instead of a division by zero. 3,624,000 samples at 48 kHz
    // are 75.5 seconds: minutes is 1, the remaining 15.5 is printed as "15.50", and the result
    // reads 1:15.50. Padding to five characters turns 5.25 into "05.25".
    const auto seconds = r.sampleRate > 0 ? (double) r.numSamples / r.sampleRate : 0.0;
    const auto minutes = (int) (seconds / 60.0);
    return juce::String (r.sampleRate / 1000.0, r.sampleRate == std::floor (r.sampleRate / 1000.0) * 1000.0 ? 0 : 1)
           + " kHz, " + (r.numChannels == 1 ? "mono" : "stereo") + ", " + juce::String (minutes) + ":"
           + juce::String (seconds - minutes * 60.0, 2).paddedLeft ('0', 5) + ", " + r.inputFormat + " -> "
           + r.outputFormat + " " + juce::String (r.bitDepth) + "-bit";
}
} // namespace

juce::String formatFileReport (const FileReport& r)
{
    juce::String text;
    text << r.source;
    if (r.output != juce::File())
        text << "  ->  " << r.output.getFullPathName();
    text << "\n";
    // Stops here because the measurements below may never have been filled in.
    if (r.error.isNotEmpty())
        return text << "error          " << r.error << "\n";

    text << "format         " << describeFormat (r) << "\n" << formatReport (r.render);

    const auto& in = r.loudnessIn;
    const auto& out = r.loudnessOut;
    text << "                  input  output\n"
         << "loudness     " << number (in.integratedLufs, 9) << number (out.integratedLufs, 8) << "  LUFS\n"
         << "range        " << number (in.loudnessRangeLu, 9) << number (out.loudnessRangeLu, 8) << "  LU\n"
         << "true peak    " << number (in.truePeakDbtp, 9) << number (out.truePeakDbtp, 8) << "  dBTP\n"
         << "crest factor " << number (r.crestFactorInDb(), 9) << number (r.crestFactorOutDb(), 8) << "  dB\n"
         << bandRow ("avg reduction", r.bands.meanReductionDb) << bandRow ("avg upward", r.bands.meanUpwardDb);
    if (r.plot != juce::File())
        text << "plot           " << r.plot.getFullPathName() << "\n";
    return text;
}

#include "DemoSignal.h"
#include "RenderJob.h"
#include "SimdTarget.h"

#include <iostream>

// orlenta-reference-render: the demo programme through the engine built with the C library's
// transcendental functions (see dsp/FastMath.h), written as raw 32-bit floats, one channel
// after the other. The golden render test compares the shipping engine against this output.
// orlenta-baseline-render is the same program with the engine's loops built for the baseline
// instruction set only (see dsp/VectorClones.h).
//
// With ORLENTA_SIMD_TARGET set, on that instruction set (see SimdTarget.h).
//
//   orlenta-reference-render OUTPUT_FILE SECONDS [ID=VALUE ...]
int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (const auto error = followSimdTargetOfEnvironment(); error.isNotEmpty())
    {
        std::cerr << "orlenta-reference-render: " << error << "\n";
        return 2;
    }

    if (argc < 3)
    {
        std::cerr << "usage: orlenta-reference-render OUTPUT_FILE SECONDS [ID=VALUE ...]\n";
        return 2;
    }

    std::vector<std::pair<juce::String, juce::String>> settings;
    for (int i = 3; i < argc; ++i)
    {
        const auto argument = juce::String::fromUTF8 (argv[i]);
        settings.emplace_back (argument.upToFirstOccurrenceOf ("=", false, false),
                               argument.fromFirstOccurrenceOf ("=", false, false));
    }

    TessaryAudioProcessor processor;
    if (const auto error = applyParameterSettings (processor, settings); error.isNotEmpty())
    {
        std::cerr << "orlenta-reference-render: " << error << "\n";
        return 2;
    }

    constexpr double sampleRate = 48000.0;
    const auto input = DemoSignal::generate (sampleRate, juce::String (argv[2]).getDoubleValue());
    RenderReport report;
    const auto output = renderThrough (processor, input, sampleRate, 512, report);

    juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    file.deleteFile();
    juce::FileOutputStream stream (file);
    for (int c = 0; c < output.getNumChannels() && stream.openedOk(); ++c)
        stream.write (output.getReadPointer (c), sizeof (float) * (size_t) output.getNumSamples());
    stream.flush();
    return stream.openedOk() && stream.getStatus().wasOk() ? 0 : 1;
}

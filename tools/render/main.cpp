#include "AudioFiles.h"
#include "DemoSignal.h"
#include "RenderJob.h"
#include "RenderOptions.h"

#include <iostream>

// orlenta-render: ORLENTA on audio files (or a built-in demo signal), without a DAW.
int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = parseRenderOptions (arguments);
    if (parsed.error.isNotEmpty())
    {
        std::cerr << "orlenta-render: " << parsed.error << "\n" << renderUsage();
        return 2;
    }
    const auto& options = parsed.options;
    if (options.showHelp)
    {
        std::cout << renderUsage();
        return 0;
    }

    juce::AudioBuffer<float> input;
    double sampleRate = options.demoRate;
    int bitDepth = options.bitDepth > 0 ? options.bitDepth : 32;
    juce::String source = "demo signal (drums and bass, " + juce::String (options.demoSeconds, 1) + " s, "
                          + juce::String (options.demoRate / 1000.0, 1) + " kHz stereo)";

    if (! options.inputs.isEmpty())
    {
        const juce::File inputFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.inputs[0]);
        auto loaded = readAudioFile (inputFile);
        if (loaded.error.isNotEmpty())
        {
            std::cerr << "orlenta-render: " << loaded.error << "\n";
            return 1;
        }
        input = std::move (loaded.audio);
        sampleRate = loaded.sampleRate;
        if (options.bitDepth == 0)
            bitDepth = juce::jlimit (16, 32, loaded.bitDepth);
        source = inputFile.getFullPathName();
    }
    else
    {
        input = DemoSignal::generate (options.demoRate, options.demoSeconds);
    }

    juce::File outputFile;
    if (options.outputPath.isNotEmpty())
    {
        outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.outputPath);
        for (const auto& in : options.inputs)
            if (juce::File::getCurrentWorkingDirectory().getChildFile (in) == outputFile)
            {
                std::cerr << "orlenta-render: refusing to overwrite the input '" << outputFile.getFullPathName() << "'\n";
                return 1;
            }
    }

    TessaryAudioProcessor processor;
    if (const auto error = applyParameterSettings (processor, options.parameters); error.isNotEmpty())
    {
        std::cerr << "orlenta-render: " << error << "\n";
        return 2;
    }

    RenderReport report;
    const auto output = renderThrough (processor, input, sampleRate, options.blockSize, report);

    std::cout << "ORLENTA " << ORLENTA_VERSION_STRING << " - " << source << "\n" << formatReport (report);

    if (outputFile != juce::File())
    {
        if (const auto error = writeAudioFile (outputFile, output, sampleRate, bitDepth); error.isNotEmpty())
        {
            std::cerr << "orlenta-render: " << error << "\n";
            return 1;
        }
        std::cout << "wrote          " << outputFile.getFullPathName() << "\n";
    }
    return 0;
}

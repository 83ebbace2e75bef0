#include "DemoSignal.h"
#include "PluginProcessor.h"
#include "editor/BandDynamicsMeterComponent.h"
#include "editor/SpectrumBandComponent.h"
#include "editor/VisualComponentsTestAccess.h"
#include "helpers/ImageHelpers.h"

#include <iostream>

// orlenta-manual-images OUTPUT_FOLDER [PRESET_FILE]
// The user manual's pictures, drawn by the editor itself: the editor is opened on a processor
// (set from the preset, if given) that plays the demo programme, its displays updated by their
// own timers as the programme passes, and is then painted at twice its size into editor.png,
// with the spectrum and the band meters on their own (spectrum.png, meters.png).
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double seconds = 4.0;

bool loadPreset (TessaryAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock state;
    if (! file.loadFileAsData (state))
        return false;
    processor.setStateInformation (state.getData(), (int) state.getSize());
    return true;
}

// A display ticked on the programme's clock: every time its timer's interval of the programme
// has passed, as the framework's timer thread ticks it in a session that keeps up. Ticked by the
// wall clock, a picture would depend on how busy the machine was, and the manual would come out
// different from build to build.
template <typename Display>
class ProgrammeTicks
{
public:
    explicit ProgrammeTicks (Display& d) : display (d), interval (VisualComponentsTestAccess::timerInterval (d))
    {
        VisualComponentsTestAccess::stopTimer (display);
    }

    void advance (double milliseconds)
    {
        for (untilDue -= milliseconds; untilDue <= 0.0; untilDue += interval)
            VisualComponentsTestAccess::tick (display);
    }

private:
    Display& display;
    const double interval;
    double untilDue = interval;
};

void play (TessaryAudioProcessor& processor, SpectrumBandComponent& spectrum, BandDynamicsMeterComponent& meters)
{
    processor.prepareToPlay (sampleRate, blockSize);
    auto programme = DemoSignal::generate (sampleRate, seconds, 2);
    juce::MidiBuffer midi;
    ProgrammeTicks spectrumTicks (spectrum);
    ProgrammeTicks meterTicks (meters);

    for (int offset = 0; offset + blockSize <= programme.getNumSamples(); offset += blockSize)
    {
        juce::AudioBuffer<float> block (programme.getArrayOfWritePointers(), 2, offset, blockSize);
        processor.processBlock (block, midi);
        const auto blockMilliseconds = 1000.0 * blockSize / sampleRate;
        spectrumTicks.advance (blockMilliseconds);
        meterTicks.advance (blockMilliseconds);
    }
}

template <typename ComponentType>
ComponentType* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* found = dynamic_cast<ComponentType*> (child))
            return found;
    return nullptr;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc != 2 && argc != 3)
    {
        std::cerr << "usage: orlenta-manual-images OUTPUT_FOLDER [PRESET_FILE]\n";
        return 2;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto folder = cwd.getChildFile (juce::String::fromUTF8 (argv[1]));
    TessaryAudioProcessor processor;

    if (argc == 3 && ! loadPreset (processor, cwd.getChildFile (juce::String::fromUTF8 (argv[2]))))
    {
        std::cerr << "orlenta-manual-images: cannot read " << argv[2] << "\n";
        return 1;
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* spectrum = findChild<SpectrumBandComponent> (*editor);
    auto* meters = findChild<BandDynamicsMeterComponent> (*editor);
    if (spectrum == nullptr || meters == nullptr)
    {
        std::cerr << "orlenta-manual-images: the editor has no spectrum or band meters\n";
        return 1;
    }
    play (processor, *spectrum, *meters);

    const std::pair<const char*, juce::Component*> pictures[] = {
        { "editor.png", editor.get() },
        { "spectrum.png", spectrum },
        { "meters.png", meters },
    };

    if (! folder.createDirectory())
    {
        std::cerr << "orlenta-manual-images: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    for (const auto& [name, component] : pictures)
    {
        const auto file = folder.getChildFile (name);
        if (component == nullptr || ! ImageHelpers::writePng (ImageHelpers::renderComponent (*component, 2.0f), file))
        {
            std::cerr << "orlenta-manual-images: cannot draw " << file.getFullPathName() << "\n";
            return 1;
        }
    }

    processor.releaseResources();
    std::cout << "drew the manual's pictures into " << folder.getFullPathName() << "\n";
    return 0;
}

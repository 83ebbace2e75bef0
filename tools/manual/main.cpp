#include "DemoSignal.h"
#include "PluginProcessor.h"
#include "editor/BandDynamicsMeterComponent.h"
#include "editor/SpectrumBandComponent.h"
#include "helpers/ImageHelpers.h"

#include <iostream>
#include <thread>

// orlenta-manual-images OUTPUT_FOLDER [PRESET_FILE]
// The user manual's pictures, drawn by the editor itself: the editor is opened on a processor
// (set from the preset, if given) that plays the demo programme in real time, its displays
// updated by their own timers, and is then painted at twice its size into editor.png, with
// the spectrum and the band meters on their own (spectrum.png, meters.png).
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

// Blocks are handed over at the pace they would arrive from a sound card, so that the
// displays, which run on timers, see the programme as they would in a session.
void play (TessaryAudioProcessor& processor)
{
    processor.prepareToPlay (sampleRate, blockSize);
    auto programme = DemoSignal::generate (sampleRate, seconds, 2);
    juce::MidiBuffer midi;
    const auto start = juce::Time::getMillisecondCounterHiRes();

    for (int offset = 0; offset + blockSize <= programme.getNumSamples(); offset += blockSize)
    {
        juce::AudioBuffer<float> block (programme.getArrayOfWritePointers(), 2, offset, blockSize);
        processor.processBlock (block, midi);

        const auto due = start + 1000.0 * (offset + blockSize) / sampleRate;
        const auto wait = due - juce::Time::getMillisecondCounterHiRes();
        if (wait > 0.0)
            std::this_thread::sleep_for (std::chrono::microseconds ((juce::int64) (wait * 1000.0)));
        juce::Timer::callPendingTimersSynchronously();
    }
}

template <typename ComponentType>
juce::Component* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (dynamic_cast<ComponentType*> (child) != nullptr)
            return child;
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
    play (processor);

    const std::pair<const char*, juce::Component*> pictures[] = {
        { "editor.png", editor.get() },
        { "spectrum.png", findChild<SpectrumBandComponent> (*editor) },
        { "meters.png", findChild<BandDynamicsMeterComponent> (*editor) },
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

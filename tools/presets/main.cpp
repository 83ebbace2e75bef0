#include "FactoryPresetTable.h"
#include "HostPresetFiles.h"
#include "RenderJob.h"

#include <iostream>

// orlenta-make-presets TABLE OUTPUT_FOLDER [HOST_PRESET_FOLDER]
// Turns the factory preset table into .oltapreset files: each row's values are set on a fresh
// processor, whose state blob is then written out, so a factory preset holds exactly what the
// plug-in itself saves. Any invalid cell fails the build. With a third folder, the same blobs
// also become LV2 and VST3 presets there (see HostPresetFiles.h).
int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc != 3 && argc != 4)
    {
        std::cerr << "usage: orlenta-make-presets TABLE OUTPUT_FOLDER [HOST_PRESET_FOLDER]\n";
        return 2;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto tableFile = cwd.getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto outputFolder = cwd.getChildFile (juce::String::fromUTF8 (argv[2]));

    const auto table = FactoryPresetTable::parse (tableFile.loadFileAsString());

    if (table.error.isNotEmpty())
    {
        std::cerr << tableFile.getFullPathName() << ": " << table.error << "\n";
        return 1;
    }

    if (! outputFolder.createDirectory().wasOk())
    {
        std::cerr << "orlenta-make-presets: cannot create " << outputFolder.getFullPathName() << "\n";
        return 1;
    }

    // A preset renamed or dropped from the table must not linger in the shipped set.
    for (const auto& stale : outputFolder.findChildFiles (juce::File::findFiles, false, "*.oltapreset"))
        stale.deleteFile();

    std::vector<std::pair<juce::String, juce::MemoryBlock>> written;

    for (const auto& preset : table.presets)
    {
        TessaryAudioProcessor processor;

        if (const auto error = applyParameterSettings (processor, preset.settings); error.isNotEmpty())
        {
            std::cerr << tableFile.getFullPathName() << ": " << preset.name << ": " << error << "\n";
            return 1;
        }

        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        const auto file = outputFolder.getChildFile (preset.name + ".oltapreset");

        if (blob.isEmpty() || ! file.replaceWithData (blob.getData(), blob.getSize()))
        {
            std::cerr << "orlenta-make-presets: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }

        written.emplace_back (preset.name, blob);
    }

    if (argc == 4)
    {
        const auto hostFolder = cwd.getChildFile (juce::String::fromUTF8 (argv[3]));

        if (const auto error = HostPresetFiles::writeAll (hostFolder, written); error.isNotEmpty())
        {
            std::cerr << "orlenta-make-presets: " << error << "\n";
            return 1;
        }
    }

    std::cout << "wrote " << table.presets.size() << " factory presets to " << outputFolder.getFullPathName() << "\n";
    return 0;
}

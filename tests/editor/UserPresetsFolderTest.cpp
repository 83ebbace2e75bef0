#include "UserPresetsFixture.h"

// The user preset folder and the one-way copy of the installed factory presets into it.

using namespace preset_testing;

namespace
{
juce::MemoryBlock bytes (const char* text) { return { text, std::strlen (text) }; }

juce::String contentOf (const juce::File& file) { return file.loadFileAsString(); }
} // namespace

TEST_F (UserPresets, PresetFolderIsInApplicationDataAndNothingIsCreatedWithoutFactoryPresets)
{
    EXPECT_EQ (TessaryAudioProcessorEditor::getUserPresetDirectory(),
               applicationData.getChildFile ("Varnek Audio").getChildFile ("ORLENTA").getChildFile ("Presets"));

    // No factory presets installed: asking for the folder creates nothing at all.
    EXPECT_FALSE (applicationData.exists());
}

TEST_F (UserPresets, FactoryPresetsAreCopiedOnceAndUserEditsSurvive)
{
    const auto copies = userFolder().getChildFile ("Factory Presets");
    systemFactory.createDirectory();
    systemFactory.getChildFile ("Drum Bus.oltapreset").replaceWithText ("drums 1.0");
    systemFactory.getChildFile ("Piano.oltapreset").replaceWithText ("piano 1.0");
    systemFactory.getChildFile ("read me.txt").replaceWithText ("not a preset");
    systemFactory.getChildFile ("Extras").createDirectory();
    systemFactory.getChildFile ("Extras/Hidden.oltapreset").replaceWithText ("one level down");

    TessaryAudioProcessorEditor::getUserPresetDirectory();

    EXPECT_EQ (fileNamesIn (copies), juce::StringArray ({ "Drum Bus.oltapreset", "Piano.oltapreset" }));
    EXPECT_EQ (contentOf (copies.getChildFile ("Drum Bus.oltapreset")), "drums 1.0");
    EXPECT_FALSE (copies.getChildFile ("Extras").exists());

    // The user edits a copy; an update then ships a newer version of it and a new preset.
    copies.getChildFile ("Drum Bus.oltapreset").replaceWithText ("my drums");
    systemFactory.getChildFile ("Drum Bus.oltapreset").replaceWithText ("drums 2.0");
    writeFile ("system-factory/Mix Glue.oltapreset", bytes ("glue 2.0"));

    TessaryAudioProcessorEditor::getUserPresetDirectory();

    EXPECT_EQ (contentOf (copies.getChildFile ("Drum Bus.oltapreset")), "my drums");
    EXPECT_EQ (contentOf (copies.getChildFile ("Mix Glue.oltapreset")), "glue 2.0");
    EXPECT_EQ (contentOf (copies.getChildFile ("Piano.oltapreset")), "piano 1.0");
}

TEST_F (UserPresets, FactoryPresetsComeFromTheFirstInstalledFolder)
{
    // Candidates in the order the installs are searched: per user, /usr/local, /usr.
    const auto missing = root.getChildFile ("user-install");
    const auto local = root.getChildFile ("local-install");
    const auto system = root.getChildFile ("system-install");
    writeFile ("local-install/Local.oltapreset", bytes ("local"));
    writeFile ("system-install/System.oltapreset", bytes ("system"));

    const PresetLocations::ScopedOverride installs { applicationData, { missing, local, system } };
    TessaryAudioProcessorEditor::getUserPresetDirectory();

    EXPECT_EQ (fileNamesIn (userFolder().getChildFile ("Factory Presets")), juce::StringArray ({ "Local.oltapreset" }));
}

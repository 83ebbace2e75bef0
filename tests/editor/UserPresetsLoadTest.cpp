#include "UserPresetsFixture.h"
#include "helpers/UnprivilegedFiles.h"

#include <sys/stat.h>
#include <unistd.h>

// LOAD: where the dialog starts, what a load applies and shows, and every file it refuses.

using namespace preset_testing;

namespace
{
const char* const processOffTip = "PROCESS: OFF (dry). Click to hear the processed signal.";

// A complete state that differs from the defaults in every parameter.
juce::MemoryBlock unusualState()
{
    TessaryAudioProcessor source;
    setUnusualValues (source);
    return stateOf (source);
}

// The same state, followed by zeros up to the given file size: the blob's own length field
// tells the reader where the state ends, so the padding is harmless to it.
juce::MemoryBlock paddedTo (juce::MemoryBlock blob, size_t size)
{
    blob.setSize (size, true);
    return blob;
}
} // namespace

TEST_F (UserPresets, LoadStartsInThePresetFolderOnceItExists)
{
    for (const bool folderExists : { false, true })
    {
        SCOPED_TRACE (folderExists ? "preset folder exists" : "no preset folder yet");
        if (folderExists)
            userFolder().createDirectory();

        clickLoad();
        ASSERT_FALSE (dialog.requests.empty());
        const auto& request = dialog.requests.back();
        EXPECT_EQ (request.purpose, PresetFileChooser::Purpose::load);
        EXPECT_EQ (request.title, "Load ORLENTA Preset");
        EXPECT_EQ (request.filePatterns, "*.oltapreset");
        EXPECT_EQ (request.startingPoint,
                   folderExists ? userFolder() : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
        dialog.cancel();
        dispatchPendingMessages();
    }
}

TEST_F (UserPresets, LoadAppliesThePresetAndShowsItsName)
{
    TessaryAudioProcessor source;
    setUnusualValues (source);
    const auto preset = writeFile ("Vocal Bus.oltapreset", stateOf (source));

    // An earlier failure is cleared by the next load that succeeds.
    load (writeFile ("broken.oltapreset", juce::MemoryBlock ("no state", 8)));
    expectError (Messages::notAPreset);

    load (preset);

    EXPECT_EQ (parameterValues (processor), parameterValues (source));
    expectPresetShown ("Vocal Bus");
    EXPECT_EQ (shownName(), "VOCAL BUS");

    // The switches follow the loaded state without waiting for the editor's timer.
    EXPECT_EQ (parts.processButton.getButtonText(), "OFF");
    EXPECT_EQ (parts.processButton.getTooltip(), processOffTip);
    EXPECT_TRUE (parts.autoGainButton.getTooltip().startsWith ("AUTO GAIN: OFF. "));
    EXPECT_TRUE (parts.gainLinkButton.getToggleState());
}

TEST_F (UserPresets, LoadRefusesFilesThatAreNotPresetsAndChangesNothing)
{
    juce::MemoryBlock otherPluginState;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OtherPluginState"), otherPluginState);

    auto wrongMagic = unusualState();
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    // Deep enough to overflow the stack of a recursive XML reader.
    juce::String deeplyNested ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TessaryState>");
    deeplyNested << juce::String::repeatedString ("<a>", 400000);

    struct Case
    {
        const char* fileName;
        juce::MemoryBlock content;
        const char* message;
        bool unreadable = false;
    };

    const Case cases[] = {
        { "empty.oltapreset", {}, Messages::badSize },
        { "huge.oltapreset", paddedTo (unusualState(), 4194305), Messages::badSize },
        { "notes.txt", juce::MemoryBlock ("just some notes\n", 16), Messages::notAPreset },
        { "other.oltapreset", otherPluginState, Messages::notAPreset },
        { "magic.oltapreset", wrongMagic, Messages::notAPreset },
        { "nested.oltapreset", wrapAsStateBlob (deeplyNested), Messages::notAPreset },
        // Root may read any file, so a file without read permission is stood in for by a
        // read step that fails the way the real one does on such a file.
        { "locked.oltapreset", unusualState(), Messages::fileNotRead, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        const auto file = writeFile (c.fileName, c.content);
        const auto before = parameterValues (processor);

        {
            PresetFiles::Steps steps;
            if (c.unreadable)
                steps.read = [] (const juce::File&, juce::MemoryBlock&) { return false; };

            const PresetFiles::ScopedSteps replaced { steps };
            load (file);
        }

        expectError (c.message);
        EXPECT_EQ (parameterValues (processor), before);
    }
}

TEST_F (UserPresets, LoadAcceptsAFileOfExactlyFourMebibytes)
{
    load (writeFile ("Big.oltapreset", paddedTo (unusualState(), 4194304)));

    expectPresetShown ("Big");
    EXPECT_EQ (processor.valueTreeState.getRawParameterValue ("ADAPT")->load(), 40.0f);
}

TEST_F (UserPresets, LoadIgnoresACancelAMissingFileAndAFolder)
{
    parts.presetNameLabel.setText ("DRUMS", juce::dontSendNotification);
    const auto before = parameterValues (processor);
    const auto folder = root.getChildFile ("A Folder.oltapreset");
    folder.createDirectory();

    for (const auto& chosen : { juce::File(), root.getChildFile ("gone.oltapreset"), folder })
    {
        SCOPED_TRACE (chosen.getFullPathName());
        load (chosen);
        EXPECT_EQ (shownName(), "DRUMS");
        EXPECT_EQ (tooltip(), "Current user preset: Init");
        EXPECT_EQ (parameterValues (processor), before);
    }
}

TEST_F (UserPresets, LoadOfAFileWithoutReadPermissionReportsIt)
{
    const auto file = writeFile ("locked.oltapreset", unusualState());
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);
    const auto before = parameterValues (processor);

    {
        const ScopedUnprivilegedFiles unprivileged; // root may read any file
        if (! unprivileged.holds())
            GTEST_SKIP() << "cannot drop root's file privileges; covered with a failing read step";
        load (file);
    }

    ::chmod (file.getFullPathName().toRawUTF8(), 0600);
    expectError (Messages::fileNotRead);
    EXPECT_EQ (parameterValues (processor), before);
}

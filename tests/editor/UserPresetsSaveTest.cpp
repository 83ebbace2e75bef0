#include "UserPresetsFixture.h"
#include "helpers/UnprivilegedFiles.h"

// SAVE: the proposed name, the file written, and saves that cannot complete.

using namespace preset_testing;

TEST_F (UserPresets, SaveProposesTheShownNameInThePresetFolder)
{
    struct Case
    {
        const char* shown;
        const char* proposed;
    };

    const Case cases[] = {
        { "INIT", "My Preset.oltapreset" }, { "ERROR", "My Preset.oltapreset" }, { "   ", "My Preset.oltapreset" },
        { "  DRUMS ", "DRUMS.oltapreset" }, // the bar shows capitals, so that is what comes back
        { "Init", "Init.oltapreset" },      // only the exact placeholder texts are replaced
        { "A/B: C?", "AB C.oltapreset" },   // characters no file name may hold are dropped
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        parts.presetNameLabel.setText (c.shown, juce::dontSendNotification);
        const auto tooltipBefore = tooltip();

        clickSave();
        ASSERT_FALSE (dialog.requests.empty());
        const auto& request = dialog.requests.back();
        EXPECT_EQ (request.purpose, PresetFileChooser::Purpose::save);
        EXPECT_EQ (request.title, "Save ORLENTA Preset");
        EXPECT_EQ (request.filePatterns, "*.oltapreset");
        EXPECT_EQ (request.startingPoint, userFolder().getChildFile (c.proposed));
        EXPECT_TRUE (userFolder().isDirectory());

        // Cancelling writes nothing and leaves the bar alone.
        dialog.cancel();
        dispatchPendingMessages();
        EXPECT_EQ (shownName(), c.shown);
        EXPECT_EQ (tooltip(), tooltipBefore);
        EXPECT_TRUE (fileNamesIn (userFolder()).isEmpty());
    }
}

TEST_F (UserPresets, SaveWritesTheStateWithThePresetExtension)
{
    struct Case
    {
        const char* typed;
        const char* written;
        const char* name;
    };

    const Case cases[] = {
        { "song.txt", "song.oltapreset", "song" },
        { "SONG.OLTAPRESET", "SONG.OLTAPRESET", "SONG" },
        { "my.preset", "my.oltapreset", "my" },
        { "Drums", "Drums.oltapreset", "Drums" },
        { "Keys/Live/Rhodes.oltapreset", "Keys/Live/Rhodes.oltapreset", "Rhodes" }, // folders made on the way
        { "Existing.oltapreset", "Existing.oltapreset", "Existing" },               // replaces the old file
    };

    setUnusualValues (processor);
    const auto expectedBlob = stateOf (processor);
    writeFile ("saves/Existing.oltapreset", juce::MemoryBlock (5000, true));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto folder = root.getChildFile ("saves");
        saveAs (folder.getChildFile (c.typed));

        const auto written = folder.getChildFile (c.written);
        juce::MemoryBlock content;
        ASSERT_TRUE (written.loadFileAsData (content));
        EXPECT_EQ (content, expectedBlob);
        EXPECT_EQ (written.getFileName(), juce::File (c.written).getFileName()); // the case as typed
        expectPresetShown (c.name);
    }

    // Nothing under the typed names, no temporary files.
    EXPECT_EQ (fileNamesIn (root.getChildFile ("saves")),
               juce::StringArray ({ "Drums.oltapreset", "Existing.oltapreset", "SONG.OLTAPRESET", "my.oltapreset",
                                    "song.oltapreset" }));
}

TEST_F (UserPresets, SaveReportsAFolderThatCannotBeCreated)
{
    // A plain file where a folder has to go: at SAVE for the preset folder itself, or in the
    // dialog's answer for the chosen folder. Neither opens a dialog or writes anything.
    applicationData.replaceWithText ("in the way");
    clickSave();
    EXPECT_TRUE (dialog.requests.empty());
    expectError (Messages::folderNotCreated);

    applicationData.deleteFile();
    writeFile ("blocked", juce::MemoryBlock (3, true));
    saveAs (root.getChildFile ("blocked/Drums.oltapreset"));
    expectError (Messages::folderNotCreated);
}

TEST_F (UserPresets, FailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    // The disk fills up half-way through the blob. A full disk cannot be arranged in a test
    // run, so the write step is replaced by one that stops half-way and reports the failure,
    // exactly as the real stream would.
    const PresetFiles::ScopedSteps diskFull { { {}, [] (juce::OutputStream& stream, const juce::MemoryBlock& data) {
                                                   stream.write (data.getData(), data.getSize() / 2);
                                                   return false;
                                               } } };

    const juce::MemoryBlock oldPreset ("an earlier preset, byte for byte", 32);
    const auto target = writeFile ("saves/Keep.oltapreset", oldPreset);
    setUnusualValues (processor);

    saveAs (target);

    expectError (Messages::fileNotWritten);
    juce::MemoryBlock content;
    ASSERT_TRUE (target.loadFileAsData (content));
    EXPECT_EQ (content, oldPreset);
    EXPECT_EQ (fileNamesIn (target.getParentDirectory()), juce::StringArray ({ "Keep.oltapreset" }));

    // The error stays until the next save that succeeds.
    const PresetFiles::ScopedSteps diskFreedAgain { { {},
                                                      [] (juce::OutputStream& stream, const juce::MemoryBlock& data) {
                                                          return stream.write (data.getData(), data.getSize());
                                                      } } };
    saveAs (target);
    expectPresetShown ("Keep");
}

TEST_F (UserPresets, SaveIntoAReadOnlyFolderReportsIt)
{
    const juce::MemoryBlock oldPreset ("an earlier preset", 17);
    const auto target = writeFile ("read-only/Keep.oltapreset", oldPreset);
    target.getParentDirectory().setReadOnly (true);
    userFolder().createDirectory(); // SAVE makes it first, and nobody may not in the test's folder

    {
        const ScopedUnprivilegedFiles unprivileged; // root may write into read-only folders
        if (! unprivileged.holds())
            GTEST_SKIP() << "cannot drop root's file privileges; the write failure is covered with a full disk";
        saveAs (target);
    }

    target.getParentDirectory().setReadOnly (false);
    expectError (Messages::fileNotWritten);
    juce::MemoryBlock content;
    ASSERT_TRUE (target.loadFileAsData (content));
    EXPECT_EQ (content, oldPreset);
    EXPECT_EQ (fileNamesIn (target.getParentDirectory()), juce::StringArray ({ "Keep.oltapreset" }));
}

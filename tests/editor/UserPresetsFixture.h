#pragma once

#include "EditorTestAccess.h"
#include "editor/LentraLookAndFeel.h"
#include "editor/PresetFileChooser.h"
#include "editor/PresetFiles.h"
#include "editor/PresetLocations.h"

#include <gtest/gtest.h>

#include <map>

// The preset flows driven end to end: the real editor, real files in a folder of the test's
// own, and a stand-in for the file dialog that the test closes with a file or a cancel.
namespace preset_testing
{
namespace Messages
{
const char* const folderNotCreated = "The preset folder could not be created.";
const char* const fileNotWritten = "The preset file could not be written.";
const char* const badSize = "The selected file is not a valid ORLENTA preset.";
const char* const fileNotRead = "The selected preset file could not be read.";
const char* const notAPreset = "The selected file is not a ORLENTA preset.";
} // namespace Messages

// Keeps every request the flows make and the callback of the dialog left open.
struct ScriptedDialog
{
    std::vector<PresetFileChooser::Request> requests;
    PresetFileChooser::Callback whenClosed;

    PresetFileChooser::ScopedStandIn standIn { [this] (const PresetFileChooser::Request& request,
                                                       PresetFileChooser::Callback callback) {
        requests.push_back (request);
        whenClosed = std::move (callback);
    } };

    void choose (const juce::File& file)
    {
        ASSERT_TRUE (whenClosed != nullptr) << "no dialog is open";
        std::exchange (whenClosed, nullptr) (file);
    }

    void cancel() { choose ({}); }
};

// A state blob built byte by byte around any text: magic, text length, text, zero.
inline juce::MemoryBlock wrapAsStateBlob (const juce::String& xmlText)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) xmlText.getNumBytesAsUTF8());
    out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock stateOf (TessaryAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

inline std::map<juce::String, float> parameterValues (TessaryAudioProcessor& p)
{
    std::map<juce::String, float> values;

    for (const char* id : ParameterIds::all)
        values[id] = p.valueTreeState.getRawParameterValue (id)->load();

    return values;
}

inline void setParameter (TessaryAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Away from every default, so a load that applies anything (or a wrong parameter) shows.
inline void setUnusualValues (TessaryAudioProcessor& p)
{
    for (const auto& [id, value] : std::initializer_list<std::pair<const char*, float>> { { "MODE", 2.0f },
                                                                                          { "DETECTOR_MODE", 1.0f },
                                                                                          { "DETECTOR_TYPE", 2.0f },
                                                                                          { "GAIN_COMP_MODE", 0.0f },
                                                                                          { "OVERSAMPLING", 1.0f },
                                                                                          { "LOW_MID_HZ", 250.0f },
                                                                                          { "MID_HIGH_HZ", 4500.0f },
                                                                                          { "INPUT", -3.5f },
                                                                                          { "ADAPT", 40.0f },
                                                                                          { "STEREO_LINK", 55.0f },
                                                                                          { "PROCESS", 0.0f },
                                                                                          { "FF_FB_BLEND", -25.0f },
                                                                                          { "AUTO_GAIN", 0.0f },
                                                                                          { "OUTPUT", 2.5f },
                                                                                          { "INPUT_OUTPUT_LINK", 1.0f },
                                                                                          { "WARMTH", 45.0f },
                                                                                          { "COLOR", 70.0f } })
        setParameter (p, id, value);
}

// Runs every message already posted (the deferred release of the dialog among them).
inline void dispatchPendingMessages()
{
    for (int i = 0; i < 1000 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++i)
    {}
}

inline juce::StringArray fileNamesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
        names.add (file.getFileName());

    names.sort (false);
    return names;
}
} // namespace preset_testing

struct UserPresets : ::testing::Test
{
    // Both folder roots point into a fresh temporary folder: the real home folder and the
    // installed factory presets are never touched.
    // A unique name: ctest runs several test processes at once.
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("orlenta-presets-test-" + juce::Uuid().toString());
    juce::File applicationData = root.getChildFile ("app-data");
    juce::File systemFactory = root.getChildFile ("system-factory");
    PresetLocations::ScopedOverride folders { applicationData, { systemFactory } };

    preset_testing::ScriptedDialog dialog;
    TessaryAudioProcessor processor;
    std::unique_ptr<TessaryAudioProcessorEditor> editor = std::make_unique<TessaryAudioProcessorEditor> (processor);
    EditorTestAccess::Parts parts = EditorTestAccess::parts (*editor);

    UserPresets()
    {
        root.createDirectory();
        // The timer refreshes the switch texts too; the tests show what the flows do alone.
        EditorTestAccess::stopTimer (*editor);
    }

    ~UserPresets() override
    {
        editor.reset();
        preset_testing::dispatchPendingMessages();
        root.deleteRecursively();
    }

    juce::File userFolder() const { return applicationData.getChildFile ("Varnek Audio/ORLENTA/Presets"); }

    // What the buttons' clicks run.
    void clickSave() { parts.savePresetButton.onClick(); }
    void clickLoad() { parts.loadPresetButton.onClick(); }

    void saveAs (const juce::File& file)
    {
        clickSave();
        dialog.choose (file);
        preset_testing::dispatchPendingMessages();
    }

    void load (const juce::File& file)
    {
        clickLoad();
        dialog.choose (file);
        preset_testing::dispatchPendingMessages();
    }

    juce::File writeFile (const juce::String& name, const juce::MemoryBlock& content) const
    {
        const auto file = root.getChildFile (name);
        file.getParentDirectory().createDirectory();
        // replaceWithData deletes the file when there is nothing to write.
        if (content.isEmpty())
            file.create();
        else
            file.replaceWithData (content.getData(), content.getSize());

        return file;
    }

    juce::String shownName() const { return parts.presetNameLabel.getText(); }
    juce::String tooltip() const { return parts.presetNameLabel.getTooltip(); }
    juce::Colour labelColour() const { return parts.presetNameLabel.findColour (juce::Label::textColourId); }

    void expectError (const char* message) const
    {
        EXPECT_EQ (shownName(), "ERROR");
        EXPECT_EQ (tooltip(), message);
        EXPECT_EQ (labelColour(), palette::error);
    }

    void expectPresetShown (const juce::String& name) const
    {
        EXPECT_EQ (shownName(), name.toUpperCase());
        EXPECT_EQ (tooltip(), "Current user preset: " + name);
        EXPECT_EQ (labelColour(), palette::textPrimary);
    }
};

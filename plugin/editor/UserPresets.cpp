#include "../PluginEditor.h"
#include "PresetFileChooser.h"
#include "PresetFiles.h"
#include "PresetLocations.h"

// LOAD and SAVE of user preset files, the copy of the factory presets into the user's
// folder, and the preset bar's status. Every failure ends in one fixed message, shown as
// ERROR in the preset bar with the message as its tooltip.

namespace
{
const juce::String presetExtension (".oltapreset");
const juce::String presetPattern ("*.oltapreset");

// Far above any real state (about a kilobyte), low enough that a wrong pick cannot make the
// editor swallow a huge file.
constexpr juce::int64 maxPresetBytes = 4194304;

namespace Messages
{
const char* const folderNotCreated = "The preset folder could not be created.";
const char* const stateNotSerialized = "The plug-in state could not be serialized.";
const char* const fileNotWritten = "The preset file could not be written.";
const char* const fileMissing = "The selected preset file does not exist.";
const char* const badSize = "The selected file is not a valid ORLENTA preset.";
const char* const fileNotRead = "The selected preset file could not be read.";
const char* const notAPreset = "The selected file is not a ORLENTA preset.";
} // namespace Messages

// A copy is made only for names the user does not have yet, so a factory preset the user
// edited and saved under its own name survives every later refresh and update.
void copyNewFactoryPresets (const juce::File& systemFolder, const juce::File& userCopies)
{
    for (const auto& preset : systemFolder.findChildFiles (juce::File::findFiles, false, presetPattern))
    {
        const auto copy = userCopies.getChildFile (preset.getFileName());

        if (! copy.exists())
            preset.copyFileTo (copy); // a copy that fails is retried at the next refresh
    }
}
} // namespace

juce::File TessaryAudioProcessorEditor::getUserPresetDirectory()
{
    const auto userFolder = PresetLocations::userPresetFolder();

    if (const auto systemFolder = PresetLocations::systemFactoryFolder(); systemFolder.isDirectory())
    {
        const auto userCopies = userFolder.getChildFile ("Factory Presets");

        if (userCopies.createDirectory().wasOk())
            copyNewFactoryPresets (systemFolder, userCopies);
    }

    return userFolder;
}

void TessaryAudioProcessorEditor::setPresetStatus (const juce::String& text, bool isError)
{
    const auto shownName = isError ? juce::String ("ERROR") : (text.isEmpty() ? juce::String ("INIT") : text);

    presetNameLabel.setText (shownName.toUpperCase(), juce::dontSendNotification);
    presetNameLabel.setColour (juce::Label::textColourId, isError ? palette::error : palette::textPrimary);
    presetNameLabel.setTooltip (isError ? text : "Current user preset: " + shownName);
}

//==============================================================================
void TessaryAudioProcessorEditor::handlePresetSaveRequested()
{
    if (presetChooser != nullptr)
        return;

    // The bar shows names in capitals, so a preset saved as Drums is offered again as DRUMS.
    auto name = presetNameLabel.getText().trim();

    if (name.isEmpty() || name == "INIT" || name == "ERROR")
        name = "My Preset";

    const auto folder = getUserPresetDirectory();

    if (! folder.createDirectory().wasOk())
    {
        setPresetStatus (Messages::folderNotCreated, true);
        return;
    }

    const auto proposedFile = folder.getChildFile (juce::File::createLegalFileName (name) + presetExtension);
    const PresetFileChooser::Request request { PresetFileChooser::Purpose::save, "Save ORLENTA Preset", proposedFile,
                                               presetPattern };

    launchPresetChooser (request, &TessaryAudioProcessorEditor::savePresetTo);
}

void TessaryAudioProcessorEditor::savePresetTo (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;

    const auto target = chosen.hasFileExtension (presetExtension) ? chosen : chosen.withFileExtension (presetExtension);

    if (! target.getParentDirectory().createDirectory().wasOk())
    {
        setPresetStatus (Messages::folderNotCreated, true);
        return;
    }

    juce::MemoryBlock blob;
    processor.getProcessor().getStateInformation (blob);

    if (blob.isEmpty())
    {
        setPresetStatus (Messages::stateNotSerialized, true);
        return;
    }

    if (! PresetFiles::writeThroughTemporaryFile (target, blob))
    {
        setPresetStatus (Messages::fileNotWritten, true);
        return;
    }

    setPresetStatus (target.getFileNameWithoutExtension(), false);
}

//==============================================================================
void TessaryAudioProcessorEditor::handlePresetLoadRequested()
{
    if (presetChooser != nullptr)
        return;

    const auto folder = getUserPresetDirectory();
    const auto startingFolder =
        folder.isDirectory() ? folder : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    const PresetFileChooser::Request request { PresetFileChooser::Purpose::load, "Load ORLENTA Preset", startingFolder,
                                               presetPattern };

    launchPresetChooser (request, &TessaryAudioProcessorEditor::loadPresetFrom);
}

void TessaryAudioProcessorEditor::launchPresetChooser (
    const PresetFileChooser::Request& request, void (TessaryAudioProcessorEditor::*whenChosen) (const juce::File&))
{
    // The editor may be closed while the dialog is open.
    auto whenClosed = [safeThis = juce::Component::SafePointer<TessaryAudioProcessorEditor> (this),
                       whenChosen] (const juce::File& chosen) {
        if (auto* editor = safeThis.getComponent())
        {
            editor->releasePresetChooserLater();
            (editor->*whenChosen) (chosen);
        }
    };

    presetChooser = PresetFileChooser::create (request);
    PresetFileChooser::launch (*presetChooser, request, std::move (whenClosed));
}

void TessaryAudioProcessorEditor::loadPresetFrom (const juce::File& chosen)
{
    if (chosen == juce::File() || ! chosen.exists() || chosen.isDirectory())
        return;

    // Checked again: the file may have gone, or be something other than a plain file.
    if (! chosen.existsAsFile())
    {
        setPresetStatus (Messages::fileMissing, true);
        return;
    }

    if (const auto size = chosen.getSize(); size < 1 || size > maxPresetBytes)
    {
        setPresetStatus (Messages::badSize, true);
        return;
    }

    juce::MemoryBlock bytes;

    if (! PresetFiles::readWholeFile (chosen, bytes))
    {
        setPresetStatus (Messages::fileNotRead, true);
        return;
    }

    // Nothing is applied until the file is known to hold our state, so a wrong pick leaves
    // every parameter as it was.
    const auto xml = PresetFiles::parseStateBlob (bytes);

    if (xml == nullptr
        || ! xml->getTagName().equalsIgnoreCase (processor.getParameterTree().state.getType().toString()))
    {
        setPresetStatus (Messages::notAPreset, true);
        return;
    }

    processor.getProcessor().setStateInformation (bytes.getData(), (int) bytes.getSize());
    setPresetStatus (chosen.getFileNameWithoutExtension(), false);

    updateProcessButtonText();
    updateAutoGainButtonText();
    updateGainLinkButtonText();
}

// The dialog's callback runs inside the chooser, which must not be destroyed from there;
// SAVE and LOAD stay ignored until the release has run.
void TessaryAudioProcessorEditor::releasePresetChooserLater()
{
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<TessaryAudioProcessorEditor> (this)] {
        if (auto* editor = safeThis.getComponent())
            editor->presetChooser.reset();
    });
}

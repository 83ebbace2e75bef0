#include "../PluginEditor.h"

// LOAD and SAVE of user preset files. The dialogs and file checks are still to come; the
// preset bar's status display is already in place.

juce::File TessaryAudioProcessorEditor::getUserPresetDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Varnek Audio")
        .getChildFile ("ORLENTA")
        .getChildFile ("Presets");
}

void TessaryAudioProcessorEditor::setPresetStatus (const juce::String& text, bool isError)
{
    const auto shownName = isError ? juce::String ("ERROR") : (text.isEmpty() ? juce::String ("INIT") : text);

    presetNameLabel.setText (shownName.toUpperCase(), juce::dontSendNotification);
    presetNameLabel.setColour (juce::Label::textColourId, isError ? palette::error : palette::textPrimary);
    presetNameLabel.setTooltip (isError ? text : "Current user preset: " + shownName);
}

void TessaryAudioProcessorEditor::handlePresetSaveRequested()
{
}

void TessaryAudioProcessorEditor::handlePresetLoadRequested()
{
}

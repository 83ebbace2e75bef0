#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

// The factory presets in the forms hosts look for, made from the same state blob as the
// .oltapreset files: LV2 presets inside the plug-in's bundle (Ardour's preset menu and other
// LV2 hosts list them), and VST3 .vstpreset files for the standard VST3 preset folders.
namespace HostPresetFiles
{
// The preset's URI: the plug-in's LV2 URI and the preset's name, e.g. ...orlenta:preset/Drum-Bus.
juce::String lv2PresetUri (const juce::String& presetName);

// The Turtle file name a preset gets inside the bundle's presets folder.
juce::String lv2PresetFileName (const juce::String& presetName);

// One preset as Turtle: its label, and the state the way the plug-in's LV2 state interface
// stores it (one string property holding the framework's base-64 text of the state blob), so
// a host that restores it hands the plug-in exactly these bytes.
juce::String lv2PresetTurtle (const juce::String& presetName, const juce::MemoryBlock& state);

// The bundle manifest's entry that makes a host find the preset file.
juce::String lv2ManifestEntry (const juce::String& presetName);

// A .vstpreset file: header, the component state chunk ('Comp') as the plug-in's VST3
// component writes it, and the chunk list.
juce::MemoryBlock vst3Preset (const juce::MemoryBlock& state);

// Writes every preset into FOLDER/lv2 (one Turtle file each, and manifest-presets.ttl with
// their manifest entries, for the build to add to the bundle) and FOLDER/vst3 (one .vstpreset
// each, named after the preset), replacing what an earlier run left there. Returns an error
// text, empty on success.
juce::String writeAll (const juce::File& folder,
                       const std::vector<std::pair<juce::String, juce::MemoryBlock>>& presets);
} // namespace HostPresetFiles

#pragma once

#include "PluginProcessor.h"

// State files for the renderer: a saved state blob or a .oltapreset file, which hold the
// same bytes. The processor ignores unusable state silently, as a host expects; these
// check the file first so that the command line can say what is wrong with it.
namespace StateFiles
{
// Applies the state in the file. Returns an error message naming the file, or an empty
// string; on error no parameter is changed.
juce::String apply (TessaryAudioProcessor& processor, const juce::File& file);

// Writes the processor's state to the file, replacing it only once the new file is
// complete. Returns an error message naming the file, or an empty string.
juce::String write (TessaryAudioProcessor& processor, const juce::File& file);
} // namespace StateFiles

#pragma once

#include <juce_core/juce_core.h>

// What the renderer checks before it writes anything. Every output (audio, plot, state) is
// finished under a temporary name and renamed over its target, and a rename needs only the
// folder's write permission, so the target's own permission is looked at here.
namespace OutputFiles
{
// An existing file that must be left as it is: nobody may write it (made read-only, as
// chmod 444 does, which even the superuser is held to here), or this user may not.
bool isReadOnly (const juce::File& file);

// Why no file can be created in the folder, in words ("permission denied", "no such folder"),
// or an empty string when files can be created there.
juce::String whyUnwritable (const juce::File& folder);

// Makes the folder and its parents when missing. Returns the reason in words when that
// fails, or an empty string.
juce::String createFolder (const juce::File& folder);
} // namespace OutputFiles

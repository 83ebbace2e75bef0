#pragma once

#include <juce_core/juce_core.h>

// Folders of files for the renderer's tests.
namespace ScratchFolders
{
// A new empty folder with an input folder "in" inside, for a test to fill and delete.
inline juce::File createWithInputs (const char* prefix)
{
    const auto root = juce::File::createTempFile (prefix);
    if (! root.createDirectory() || ! root.getChildFile ("in").createDirectory())
        return {};
    return root;
}

// The names of the files in a folder, hidden ones included, sorted.
inline juce::StringArray fileNames (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}
} // namespace ScratchFolders

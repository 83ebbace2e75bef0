#pragma once

#include <juce_core/juce_core.h>

// Where preset files live: the user's own folder, and the read-only folder that the
// installer fills with factory presets.
namespace PresetLocations
{
// <application data>/Varnek Audio/ORLENTA/Presets; it need not exist yet.
juce::File userPresetFolder();

// The installed factory presets: on Linux the first of the per-user, /usr/local and /usr
// installs that exists. May not exist at all (nothing installed, or another platform).
juce::File systemFactoryFolder();

// Tests point both roots at folders of their own, so that no run ever reads or writes the
// real home folder or a system folder. Overrides nest; the innermost one wins.
class ScopedOverride
{
public:
    ScopedOverride (const juce::File& applicationDataRoot, const juce::Array<juce::File>& factoryFolderCandidates);
    ~ScopedOverride();

    struct Roots; // what is in force; defined where the folders are worked out

private:
    std::unique_ptr<Roots> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedOverride)
};
} // namespace PresetLocations

/*
 * Works out the user and factory preset folders from one shared static record. While that record
 * is active its roots replace the platform's, and scoped objects save and restore it around their
 * lifetime. Both lookups read it afresh on each call and create nothing on disk.
 */
#include "PresetLocations.h"

namespace PresetLocations
{
struct ScopedOverride::Roots
{
    bool active = false;
    juce::File applicationData;
    juce::Array<juce::File> factoryCandidates;
};

namespace
{
ScopedOverride::Roots& currentOverride()
{
    static ScopedOverride::Roots roots;
    return roots;
}

juce::Array<juce::File> installedFactoryCandidates()
{
#if JUCE_MAC
    return { juce::File ("/Library/Application Support/VARNEK AUDIO/ORLENTA/Factory Presets") };
#elif JUCE_LINUX || JUCE_BSD
    // The same relative folder under each install prefix, the per-user one first so that a
    // user's own install takes precedence over a system-wide package.
    const auto userPrefix = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local");
    juce::Array<juce::File> folders;

    for (const auto& prefix : { userPrefix, juce::File ("/usr/local"), juce::File ("/usr") })
        folders.add (prefix.getChildFile ("share/varnek-audio/orlenta/factory-presets"));

    return folders;
#else
    return {};
#endif
}
} // namespace

juce::File userPresetFolder()
{
    const auto& roots = currentOverride();
    const auto applicationData = roots.active
                                     ? roots.applicationData
                                     : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    return applicationData.getChildFile ("Varnek Audio").getChildFile ("ORLENTA").getChildFile ("Presets");
}

juce::File systemFactoryFolder()
{
    const auto& roots = currentOverride();

    // Both choices become one temporary array that lives as long as the loop. Active roots with no
    // existing candidate give an empty juce::File, without falling back to the installed folders.
    for (const auto& folder : roots.active ? roots.factoryCandidates : installedFactoryCandidates())
        if (folder.isDirectory())
            return folder;

    return {};
}

ScopedOverride::ScopedOverride (const juce::File& applicationDataRoot,
                                const juce::Array<juce::File>& factoryFolderCandidates)
    : previous (std::make_unique<Roots> (currentOverride()))
{
    // The initialiser above has already copied the old record, so overwriting it here loses
    // nothing.
    currentOverride() = { true, applicationDataRoot, factoryFolderCandidates };
}

// Defined here because unique_ptr needs the complete Roots to delete it.
ScopedOverride::~ScopedOverride() { currentOverride() = *previous; }
} // namespace PresetLocations

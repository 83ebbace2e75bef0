/*
 * Builds the ordered list of places where the manual may be installed and searches it for the
 * first existing file; a separate call hands a file to the desktop.
 */
#include "UserManual.h"

namespace UserManual
{
juce::Array<juce::File> candidateLocations()
{
    juce::Array<juce::File> locations;
    locations.add (juce::File ("/Library/Application Support/VARNEK AUDIO/ORLENTA").getChildFile (fileName));

#if JUCE_LINUX || JUCE_BSD
    // A per-user install follows the XDG data folder; system installs use the usual prefixes.
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    // An unset variable reads as empty, and a relative path is not valid under the XDG rules;
    // neither starts with a slash, so both fall back.
    const auto userData = dataHome.startsWithChar ('/') ? juce::File (dataHome) : juce::File ("~/.local/share");

    for (const auto& share : { userData, juce::File ("/usr/local/share"), juce::File ("/usr/share") })
        locations.add (share.getChildFile ("doc/orlenta").getChildFile (fileName));
#endif

    return locations;
}

juce::File findInstalled()
{
    for (const auto& location : candidateLocations())
        if (location.existsAsFile())
            return location;

    return {};
}

void open (const juce::File& manual) { manual.startAsProcess(); }
} // namespace UserManual

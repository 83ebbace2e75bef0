#include "PresetFileChooser.h"

namespace PresetFileChooser
{
namespace
{
StandIn& currentStandIn()
{
    static StandIn standIn;
    return standIn;
}
} // namespace

std::unique_ptr<juce::FileChooser> create (const Request& request)
{
    return std::make_unique<juce::FileChooser> (request.title, request.startingPoint, request.filePatterns);
}

void launch (juce::FileChooser& chooser, const Request& request, Callback onClosed)
{
    // An empty std::function tests false, so with nothing installed the dialog path runs.
    if (auto& standIn = currentStandIn())
    {
        standIn (request, std::move (onClosed));
        return;
    }

    using Browser = juce::FileBrowserComponent;
    const auto flags = request.purpose == Purpose::save
                           ? Browser::saveMode | Browser::canSelectFiles | Browser::warnAboutOverwriting
                           : Browser::openMode | Browser::canSelectFiles;

    // A cancelled dialog leaves the result empty, which is what the callback expects.
    chooser.launchAsync (
        flags, [callback = std::move (onClosed)] (const juce::FileChooser& closed) { callback (closed.getResult()); });
}

// Nested scopes must end in reverse order, as each puts back what it found.
ScopedStandIn::ScopedStandIn (StandIn standIn) : previous (std::exchange (currentStandIn(), std::move (standIn))) {}

ScopedStandIn::~ScopedStandIn() { currentStandIn() = std::move (previous); }
} // namespace PresetFileChooser

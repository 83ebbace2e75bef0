#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// How the preset flows ask the user for a file. The product shows the desktop's own dialog
// through a juce::FileChooser; an automated run cannot click a dialog, so tests put a
// stand-in in its place that answers with a file of their choosing or with a cancel.
namespace PresetFileChooser
{
enum class Purpose
{
    save,
    load
};

struct Request
{
    Purpose purpose;
    juce::String title;
    juce::File startingPoint; // the proposed file when saving, the folder to start in when loading
    juce::String filePatterns;
};

// Called once, on the message thread, when the dialog closes: with the chosen file, or with
// juce::File() when the user cancelled.
using Callback = std::function<void (const juce::File& chosen)>;

// The chooser that stays alive while its dialog is open.
std::unique_ptr<juce::FileChooser> create (const Request& request);

// Opens the dialog of a chooser made by create() for the same request, without waiting for it.
void launch (juce::FileChooser& chooser, const Request& request, Callback onClosed);

using StandIn = std::function<void (const Request& request, Callback onClosed)>;

// While one of these exists, launch() hands every request to the stand-in instead of
// opening a dialog. Tests only.
class ScopedStandIn
{
public:
    explicit ScopedStandIn (StandIn standIn);
    ~ScopedStandIn();

private:
    StandIn previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedStandIn)
};
} // namespace PresetFileChooser

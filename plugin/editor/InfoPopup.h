#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The menu behind the logo: who made the plug-in, which version and format is running, and
// the user manual when it is installed.
namespace InfoPopup
{
inline constexpr int openManualResult = 1;

// Builds the menu; the manual entry appears only when the given file exists.
juce::PopupMenu createMenu (const juce::String& formatName, const juce::File& manual);

// Acts on the menu's result: the manual entry opens the file, if it is still there.
void handleResult (int result, const juce::File& manual, const std::function<void (const juce::File&)>& openFile);
} // namespace InfoPopup

#pragma once

#include <juce_core/juce_core.h>

// Where the installed user manual lives and how it is opened. The macOS installer puts it in
// a fixed folder; on Linux it goes with the other documentation under the install prefix,
// or under the user's own data folder for a per-user install.
namespace UserManual
{
inline constexpr const char* fileName = "ORLENTA-User-Manual.pdf";

// Every place an installer may have put the manual, most specific first.
juce::Array<juce::File> candidateLocations();

// The first candidate that exists as a file, or an empty File when none does.
juce::File findInstalled();

// Hands the manual to the desktop's default application for its type.
void open (const juce::File& manual);
} // namespace UserManual

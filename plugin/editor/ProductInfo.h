#pragma once

#include <juce_core/juce_core.h>

// The product's identity as the window shows it. The version comes from the build, so the
// logo's version tag and the information menu can never disagree.
namespace ProductInfo
{
inline constexpr const char* productName = "ORLENTA";
inline constexpr const char* makerName = "VARNEK AUDIO";
inline constexpr const char* version = ORLENTA_VERSION_STRING;
inline constexpr const char* buildDescription = "Build: Universal (arm64 + x86_64)";

inline juce::String versionTag() { return "V" + juce::String (version); }
} // namespace ProductInfo

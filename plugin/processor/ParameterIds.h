/*
 * Gives each parameter one shared string, so that the layout that registers it, the lookup of its
 * live value and the restore of a saved state all agree on the key. The list at the end follows
 * the order in which createParameterLayout adds the parameters, so a change to one order must be
 * made in the other.
 */
#pragma once

// The parameter identifiers are the keys of the saved state and of preset files:
// never rename one.
namespace ParameterIds
{
inline constexpr const char* mode = "MODE";
inline constexpr const char* detectorMode = "DETECTOR_MODE";
inline constexpr const char* detectorType = "DETECTOR_TYPE";
inline constexpr const char* gainCompMode = "GAIN_COMP_MODE";
inline constexpr const char* oversampling = "OVERSAMPLING";
inline constexpr const char* lowMidHz = "LOW_MID_HZ";
inline constexpr const char* midHighHz = "MID_HIGH_HZ";
inline constexpr const char* input = "INPUT";
inline constexpr const char* adapt = "ADAPT";
inline constexpr const char* stereoLink = "STEREO_LINK";
inline constexpr const char* process = "PROCESS";
inline constexpr const char* ffFbBlend = "FF_FB_BLEND";
inline constexpr const char* autoGain = "AUTO_GAIN";
inline constexpr const char* output = "OUTPUT";
// A restore adds this one, WARMTH and COLOR with the value 0 when a saved state has no entry for
// them.
inline constexpr const char* inputOutputLink = "INPUT_OUTPUT_LINK";
inline constexpr const char* warmth = "WARMTH";
inline constexpr const char* color = "COLOR";

// Host index order.
inline constexpr const char* all[] = { mode,      detectorMode, detectorType,    gainCompMode, oversampling, lowMidHz,
                                       midHighHz, input,        adapt,           stereoLink,   process,      ffFbBlend,
                                       autoGain,  output,       inputOutputLink, warmth,       color };
} // namespace ParameterIds

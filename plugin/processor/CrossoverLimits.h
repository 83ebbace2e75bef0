#pragma once

#include <algorithm>
#include <utility>

// Where the two crossovers may sit. The parameters' own ranges are wider at the edges (the
// mid/high range starts at 1200 Hz); the engine keeps the low/mid crossover in its range and
// the mid/high one at least a gap above it, and the spectrum display's handles obey the same
// limits so that what is drawn is what is heard.
namespace CrossoverLimits
{
inline constexpr float lowestHz = 80.0f; // the low/mid crossover's lowest frequency
inline constexpr float highestLowMidHz = 700.0f;
inline constexpr float highestHz = 9000.0f;   // the mid/high crossover's highest frequency
inline constexpr float minimumGapHz = 300.0f; // between the two crossovers

// The crossover pair the engine splits at, for any pair of values.
inline std::pair<float, float> constrain (float lowMidHz, float midHighHz) noexcept
{
    // The same comparisons as the framework's jlimit and jmin, so results are bit for bit theirs.
    const float low = lowMidHz < lowestHz ? lowestHz : (highestLowMidHz < lowMidHz ? highestLowMidHz : lowMidHz);
    const float high = midHighHz < low + minimumGapHz ? low + minimumGapHz : std::min (midHighHz, highestHz);
    return { low, high };
}
} // namespace CrossoverLimits

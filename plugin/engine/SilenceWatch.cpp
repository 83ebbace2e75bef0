/*
 * Keeps a running sum of sample powers over a ring buffer and counts the silent samples in a row.
 * next() only looks at the coming sample, while walk() takes samples into the ring; both form the
 * sum the same way, so they judge a sample alike.
 */
#include "engine/SilenceWatch.h"

#include <algorithm>
#include <cmath>

namespace orlenta::engine
{
namespace
{
constexpr double windowSeconds = 0.010;
constexpr double pauseSeconds = 0.050;
constexpr double silentPower = 1.0e-7; // -70 dB
// A sample's power (at most 1: anything louder is no silence either) in units of 2^-40, far
// finer than the threshold (about 110 000 units).
constexpr double powerUnits = 1099511627776.0;
// The cap keeps the counter from overflowing in endless silence; at 48 kHz it is reached after
// about 23 minutes.
constexpr int longestRun = 1 << 26;
} // namespace

void SilenceWatch::prepare (double hostRate)
{
    const double rate = std::max (1.0, hostRate);
    const int length = std::max (1, (int) std::lround (windowSeconds * rate));
    window.assign ((size_t) length, 0);
    // At 48 kHz the window is 480 samples and the pause 2400: a loud sample stays in the window
    // for 479 more, so a run of 1921 ends exactly 2400 samples after it.
    minimumSilentRun = std::max (1, (int) std::lround (pauseSeconds * rate) - length + 1);
    reset();
}

void SilenceWatch::reset() noexcept
{
    std::fill (window.begin(), window.end(), 0);
    windowSum = 0;
    position = 0;
    silentRun = 0;
}

std::int64_t SilenceWatch::powerOf (const float* const* channels, int numChannels, int index) const noexcept
{
    std::int64_t sum = 0;
    for (int c = 0; c < numChannels; ++c)
    {
        const double x = channels[c][index];
        double power = x * x;
        if (! (power < 1.0))
            power = std::isnan (power) ? 0.0 : 1.0; // non-finite input counts as silent or full scale
        sum += (std::int64_t) (power * powerUnits);
    }
    return sum;
}

bool SilenceWatch::silentWith (std::int64_t sum, int numChannels) const noexcept
{
    // The mean is compared as a sum, without dividing. Counting at least one channel keeps the
    // limit above 0, so an input without channels is silent.
    return (double) sum < silentPower * powerUnits * (double) window.size() * (double) std::max (1, numChannels);
}

SilenceWatch::Onset SilenceWatch::next (const float* const* channels, int numChannels) const noexcept
{
    if (window.empty())
        return {};
    const auto sum = windowSum + powerOf (channels, numChannels, 0) - window[(size_t) position];
    const bool programme = ! silentWith (sum, numChannels);
    return { programme, programme && silentRun >= minimumSilentRun };
}

int SilenceWatch::walk (const float* const* channels, int numChannels, int maxLength, bool endBeforeProgramme) noexcept
{
    if (window.empty())
        return maxLength;

    const int length = (int) window.size();
    for (int i = 0; i < maxLength; ++i)
    {
        const auto power = powerOf (channels, numChannels, i);
        const auto sum = windowSum + power - window[(size_t) position];
        const bool silent = silentWith (sum, numChannels);
        // Returns before any state changes, so the next walk judges this sample again. That walk
        // takes it as its first, since i > 0 guarantees progress. Any silent run is enough here,
        // not only a full pause.
        if (i > 0 && endBeforeProgramme && ! silent && silentRun > 0)
            return i;

        windowSum = sum;
        window[(size_t) position] = power;
        position = position + 1 == length ? 0 : position + 1;
        silentRun = silent ? std::min (silentRun + 1, longestRun) : 0;
    }
    return maxLength;
}
} // namespace orlenta::engine

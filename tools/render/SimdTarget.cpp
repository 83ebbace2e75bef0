/*
 * Matches the environment variable against the names of the supported Highway targets and holds
 * dispatch to the one that fits.
 */
#include "SimdTarget.h"

#include <hwy/targets.h>

juce::String followSimdTargetOfEnvironment()
{
    const auto name = juce::SystemStats::getEnvironmentVariable ("ORLENTA_SIMD_TARGET", {});
    if (name.isEmpty())
        return {};

    // Clears the lowest set bit each round: 0b1100 gives 0b0100, then 0b1000.
    for (std::int64_t targets = hwy::SupportedTargets(); targets != 0; targets &= targets - 1)
    {
        const std::int64_t target = targets & -targets;
        if (name == hwy::TargetName (target))
        {
            hwy::SetSupportedTargetsForTest (target);
            return {};
        }
    }
    return "ORLENTA_SIMD_TARGET=" + name + " is not an instruction set this machine runs";
}

#include "engine/InputStage.h"

namespace orlenta::engine
{
namespace
{
// One NaN or infinity from the host would otherwise settle in every filter and detector
// state and silence the plug-in for good; absurd levels are held to +100 dBFS so that no
// power or level computed from them can overflow.
float sanitise (float x) noexcept
{
    constexpr float limit = 1.0e5f;
    return std::isnan (x) ? 0.0f : juce::jlimit (-limit, limit, x);
}
} // namespace

bool InputStage::process (juce::AudioBuffer<float>& chunk, Smoother& inputGain, DelayRings& rings,
                          int bypassDelay) noexcept
{
    const int n = chunk.getNumSamples();
    const int numChannels = chunk.getNumChannels();

    // In blocks: INPUT's glide for the block, then each channel through the bypass ring and the
    // gain, its result written to the chunk and to the dry side's copy in one go.
    constexpr int blockLength = 64;
    for (int start = 0; start < n; start += blockLength)
    {
        const int m = juce::jmin (blockLength, n - start);
        float gain[blockLength];
        for (int j = 0; j < m; ++j)
            gain[j] = inputGain.getNextValue();

        for (int c = 0; c < numChannels; ++c)
        {
            float* x = chunk.getWritePointer (c) + start;
            float* copy = rings.inputCopyBuffer.getWritePointer (c) + start;
            rings.bypassDryRing.pushRun (c, x, rings.bypassDryBuffer.getWritePointer (c) + start, m, bypassDelay);
            for (int j = 0; j < m; ++j)
                x[j] = copy[j] = sanitise (x[j] * gain[j]);
        }
        rings.bypassDryRing.advance (m);
    }

    double power = 0.0;
    for (int c = 0; c < numChannels; ++c)
    {
        const auto* x = chunk.getReadPointer (c);
        for (int i = 0; i < n; ++i)
            power += (double) x[i] * (double) x[i];
    }
    const double meanPower = power / juce::jmax (1, n * numChannels);
    const double levelDb = juce::jmax (-120.0, 20.0 * std::log10 (std::sqrt (juce::jmax (1.0e-12, meanPower))));
    return levelDb < -70.0;
}
} // namespace orlenta::engine

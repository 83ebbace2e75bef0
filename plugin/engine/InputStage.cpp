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

    for (int i = 0; i < n; ++i)
    {
        const float gain = inputGain.getNextValue();
        for (int c = 0; c < numChannels; ++c)
        {
            const float raw = chunk.getSample (c, i);
            rings.bypassDryBuffer.setSample (c, i, rings.bypassDryRing.push (c, raw, bypassDelay));
            chunk.setSample (c, i, sanitise (raw * gain));
        }
        rings.bypassDryRing.advance();
    }

    double power = 0.0;
    for (int c = 0; c < numChannels; ++c)
    {
        rings.inputCopyBuffer.copyFrom (c, 0, chunk, c, 0, n);
        const auto* x = chunk.getReadPointer (c);
        for (int i = 0; i < n; ++i)
            power += (double) x[i] * (double) x[i];
    }
    const double meanPower = power / juce::jmax (1, n * numChannels);
    const double levelDb = juce::jmax (-120.0, 20.0 * std::log10 (std::sqrt (juce::jmax (1.0e-12, meanPower))));
    return levelDb < -70.0;
}
} // namespace orlenta::engine

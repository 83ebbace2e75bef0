#include "HostedOrlenta.h"

#include "DemoSignal.h"

// A project saved by a host and opened again must sound the same: the state goes out and back
// through the host's own calls (VST3 component state, LV2 state interface).
namespace
{
using HostKit::Format;
using namespace HostedOrlenta;

class HostState : public testing::TestWithParam<Format>
{};

juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input)
{
    prepare (plugin, 48000.0, 512);
    juce::AudioBuffer<float> audio (input);
    process (plugin, audio, { 512 });
    plugin.releaseResources();
    return audio;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return largest;
}

TEST_P (HostState, RestoredInstanceMatchesTheSavedOneInValuesAndSound)
{
    const auto input = DemoSignal::generate (48000.0, 2.0, 2);

    auto saved = load (GetParam());
    ASSERT_NE (saved, nullptr);
    const std::pair<const char*, const char*> settings[] = {
        { "Mode", "Aggressive" },    { "Detector Mode", "Mix Bus" },
        { "Detector Type", "Peak" }, { "Oversampling", "4x" },
        { "Output", "-6" },          { "Adapt", "20" },
        { "Warmth", "40" },          { "Input/Output Link", "on" },
    };
    for (const auto& [name, value] : settings)
        set (*saved, name, value);
    // An LV2 plug-in takes port values in with its next run, so a host always saves after audio.
    const auto savedSound = render (*saved, input);

    juce::MemoryBlock state;
    saved->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto restored = load (GetParam());
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    const auto restoredSound = render (*restored, input);

    const auto savedParameters = saved->getParameters();
    const auto restoredParameters = restored->getParameters();
    ASSERT_EQ (savedParameters.size(), restoredParameters.size());
    for (int i = 0; i < savedParameters.size(); ++i)
        EXPECT_NEAR (restoredParameters[i]->getValue(), savedParameters[i]->getValue(), 1.0e-4f)
            << savedParameters[i]->getName (64);

    EXPECT_LT (largestDifference (restoredSound, savedSound), 1.0e-6f);

    // And the settings matter: a default instance sounds different.
    auto fresh = load (GetParam());
    ASSERT_NE (fresh, nullptr);
    EXPECT_GT (largestDifference (render (*fresh, input), savedSound), 0.01f);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostState, testing::Values (Format::vst3, Format::lv2), FormatName());
} // namespace

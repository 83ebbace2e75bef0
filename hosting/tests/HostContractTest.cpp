#include "HostedOrlenta.h"

#include <juce_dsp/juce_dsp.h>

// What a DAW sees of ORLENTA once it has loaded a bundle: identity, parameters, latency, buses.
namespace
{
using HostKit::Format;
using namespace HostedOrlenta;

class HostContract : public testing::TestWithParam<Format>
{};

// The parameters a host lists, without the bypass switch that a format wrapper may add.
std::vector<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& plugin)
{
    std::vector<juce::AudioProcessorParameter*> result;
    for (auto* parameter : plugin.getParameters())
        if (parameter != plugin.getBypassParameter())
            result.push_back (parameter);
    return result;
}

// The slower of the two oversampling paths, worked out with the framework's oversampler under
// the settings the plug-in uses (half-band polyphase IIR, maximum quality, integer latency).
int slowerOversamplingLatency()
{
    int latency = 0;
    for (size_t stages : { 1u, 2u })
    {
        juce::dsp::Oversampling<float> oversampler (
            2, stages, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        oversampler.setUsingIntegerLatency (true);
        oversampler.initProcessing (512);
        latency = juce::jmax (latency, (int) std::lround (oversampler.getLatencyInSamples()));
    }
    return latency;
}

TEST_P (HostContract, IdentifiesItselfAsAnEffectWithoutMidiOrTail)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "ORLENTA");
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (plugin->hasEditor());
}

TEST_P (HostContract, ListsTheSeventeenParametersWithTheirChoices)
{
    struct Expected
    {
        const char* name;
        juce::StringArray choices; // empty: a continuous value or a switch
    };
    const Expected expected[] = {
        { "Mode", { "Transparent", "Punchy", "Loud", "Aggressive" } },
        { "Detector Mode", { "Instrument", "Mix Bus" } },
        { "Detector Type", { "Peak", "RMS", "Loudness" } },
        { "Gain Compensation", { "Downward Comp", "Upward Comp", "Both" } },
        { "Oversampling", { "2x", "4x" } },
        { "Low/Mid Crossover", {} },
        { "Mid/High Crossover", {} },
        { "Input", {} },
        { "Adapt", {} },
        { "Stereo Link", {} },
        { "Process", {} },
        { "FF/FB Blend", {} },
        { "Auto Gain", {} },
        { "Output", {} },
        { "Input/Output Link", {} },
        { "Warmth", {} },
        { "Color", {} },
    };

    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    juce::StringArray names, expectedNames;
    for (auto* parameter : ownParameters (*plugin))
        names.add (parameter->getName (64));
    for (const auto& e : expected)
        expectedNames.add (e.name);

    // A VST3 host lists parameters in the plug-in's order. LV2 parameters have no order (hosts
    // list them by URI), so there only the set counts.
    if (GetParam() == Format::lv2)
    {
        names.sort (false);
        expectedNames.sort (false);
    }
    EXPECT_EQ (names, expectedNames);

    // The choices as the host shows them, one text per step.
    for (const auto& e : expected)
    {
        auto* parameter = HostKit::findParameter (*plugin, e.name);
        if (parameter == nullptr || e.choices.isEmpty())
            continue;
        SCOPED_TRACE (e.name);
        ASSERT_EQ (parameter->getNumSteps(), e.choices.size());
        for (int step = 0; step < e.choices.size(); ++step)
            EXPECT_EQ (parameter->getText ((float) step / (float) (e.choices.size() - 1), 64), e.choices[step]);
    }
}

TEST_P (HostContract, ReportsTheSameLatencyAtBothOversamplingFactors)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    const int oversampling = slowerOversamplingLatency();

    // 1.5 ms of lookahead at each rate, plus the slower oversampling path.
    for (auto [rate, lookahead] : { std::pair { 44100.0, 66 }, std::pair { 48000.0, 72 }, std::pair { 96000.0, 144 } })
        for (const juce::String factor : { "2x", "4x" })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + factor);
            set (*plugin, "Oversampling", factor);
            prepare (*plugin, rate, 512);
            // An LV2 plug-in reports latency through an output port, which a host reads after run().
            juce::AudioBuffer<float> silence (2, 512);
            silence.clear();
            process (*plugin, silence, { 512 });
            EXPECT_EQ (plugin->getLatencySamples(), lookahead + oversampling);
            plugin->releaseResources();
        }
}

TEST_P (HostContract, OffersStereoAndMonoLayoutsOnly)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);

    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // LV2 fixes the ports in the bundle: stereo only. VST3 hosts negotiate mono as well.
    const bool mono = GetParam() == Format::vst3;
    for (const auto& c : { Case { Set::stereo(), Set::stereo(), true }, Case { Set::mono(), Set::mono(), mono },
                           Case { Set::mono(), Set::stereo(), false }, Case { Set::stereo(), Set::mono(), false },
                           Case { Set::create5point1(), Set::create5point1(), false } })
    {
        SCOPED_TRACE (c.in.getDescription() + " to " + c.out.getDescription());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostContract, testing::Values (Format::vst3, Format::lv2), FormatName());
} // namespace

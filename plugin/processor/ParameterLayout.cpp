/*
 * Builds the processor's parameters and then hands the engine direct access to their live values.
 * The small helpers pair each range with a text function and pass ownership of the new parameter
 * to the layout. The value tree must have been built from that layout before the handles are
 * taken, because they are looked up in it by identifier.
 */
#include "PluginProcessor.h"
#include "processor/ParameterIds.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

juce::String hzText (float value, int) { return juce::String (value, 0) + " Hz"; }
juce::String dbText (float value, int) { return juce::String (value, 1) + " dB"; }
juce::String percentText (float value, int) { return juce::String (value, 1) + " %"; }

juce::String blendText (float value, int)
{
    // With steps of 0.1, values from -0.4 to 0.4 read as an even blend; 0.5 already shows as "FF
    // 0.5 %".
    if (std::abs (value) < 0.5f)
        return "50/50";
    // The sign becomes the side and the number is shown without it: -25 gives "FB 25.0 %".
    return value < 0.0f ? "FB " + juce::String (-value, 1) + " %" : "FF " + juce::String (value, 1) + " %";
}

using TextFunction = juce::String (*) (float, int);

void addChoice (Layout& layout, const char* id, const char* name, juce::StringArray choices, int defaultIndex)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id }, name, choices, defaultIndex));
}

void addFloat (Layout& layout, const char* id, const char* name, juce::NormalisableRange<float> range,
               float defaultValue, TextFunction text)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id }, name, range, defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (text)));
}

void addSwitch (Layout& layout, const char* id, const char* name, bool defaultValue, bool automatable = true)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { id }, name, defaultValue,
        juce::AudioParameterBoolAttributes().withAutomatable (automatable)));
}
} // namespace

// The order of the calls sets the index a host sees for each parameter, so moving one shifts those
// after it.
juce::AudioProcessorValueTreeState::ParameterLayout TessaryAudioProcessor::createParameterLayout()
{
    namespace id = ParameterIds;
    Layout layout;

    // The stored value is the position in the list, 2 for "Loud", so reordering or inserting names
    // would change what saved sessions select.
    addChoice (layout, id::mode, "Mode", { "Transparent", "Punchy", "Loud", "Aggressive" }, 0);
    addChoice (layout, id::detectorMode, "Detector Mode", { "Instrument", "Mix Bus" }, 0);
    addChoice (layout, id::detectorType, "Detector Type", { "Peak", "RMS", "Loudness" }, 1);
    addChoice (layout, id::gainCompMode, "Gain Compensation", { "Downward Comp", "Upward Comp", "Both" }, 2);
    addChoice (layout, id::oversampling, "Oversampling", { "2x", "4x" }, 0);
    // The fourth number is the skew: below 1 it gives low frequencies more of the travel. The
    // default of 180 Hz sits at (100 / 620)^0.35, about 0.53 of the way.
    addFloat (layout, id::lowMidHz, "Low/Mid Crossover", { 80.0f, 700.0f, 1.0f, 0.35f }, 180.0f, hzText);
    addFloat (layout, id::midHighHz, "Mid/High Crossover", { 1200.0f, 9000.0f, 1.0f, 0.4f }, 3000.0f, hzText);
    addFloat (layout, id::input, "Input", { -18.0f, 18.0f, 0.1f, 1.0f }, 0.0f, dbText);
    addFloat (layout, id::adapt, "Adapt", { 0.0f, 100.0f, 0.1f, 1.0f }, 65.0f, percentText);
    addFloat (layout, id::stereoLink, "Stereo Link", { 0.0f, 100.0f, 0.1f, 1.0f }, 100.0f, percentText);
    addSwitch (layout, id::process, "Process", true);
    addFloat (layout, id::ffFbBlend, "FF/FB Blend", { -100.0f, 100.0f, 0.1f, 1.0f }, 0.0f, blendText);
    addSwitch (layout, id::autoGain, "Auto Gain", true);
    addFloat (layout, id::output, "Output", { -12.0f, 12.0f, 0.1f, 1.0f }, 0.0f, dbText);
    // The last argument keeps hosts from automating this switch.
    addSwitch (layout, id::inputOutputLink, "Input/Output Link", false, false);
    addFloat (layout, id::warmth, "Warmth", { 0.0f, 100.0f, 0.1f, 1.0f }, 0.0f, percentText);
    // A new instance starts at 30 %, but a saved state without a COLOR entry restores at 0 %.
    addFloat (layout, id::color, "Color", { 0.0f, 100.0f, 0.1f, 1.0f }, 30.0f, percentText);

    return layout;
}

// The handles point at values the tree owns, so they must not outlive it. They hold plain units,
// such as 65 for 65 % or a choice's index, not the host's 0 to 1 range.
orlenta::engine::ParameterHandles TessaryAudioProcessor::takeParameterHandles (juce::AudioProcessorValueTreeState& tree)
{
    namespace id = ParameterIds;
    auto handle = [&tree] (const char* parameterId) { return tree.getRawParameterValue (parameterId); };
    orlenta::engine::ParameterHandles handles;
    handles.mode = handle (id::mode);
    handles.detectorMode = handle (id::detectorMode);
    handles.detectorType = handle (id::detectorType);
    handles.gainCompMode = handle (id::gainCompMode);
    handles.oversampling = handle (id::oversampling);
    handles.lowMidHz = handle (id::lowMidHz);
    handles.midHighHz = handle (id::midHighHz);
    handles.input = handle (id::input);
    handles.adapt = handle (id::adapt);
    handles.stereoLink = handle (id::stereoLink);
    handles.process = handle (id::process);
    handles.ffFbBlend = handle (id::ffFbBlend);
    handles.autoGain = handle (id::autoGain);
    handles.output = handle (id::output);
    // INPUT_OUTPUT_LINK gets no handle, so the engine does not receive it here.
    handles.warmth = handle (id::warmth);
    handles.color = handle (id::color);
    return handles;
}

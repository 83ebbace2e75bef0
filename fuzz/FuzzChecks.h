#pragma once

#include "PluginProcessor.h"
#include "processor/StateBlob.h"

#include <cstdio>
#include <cstdlib>

// What must hold after any input, whatever the bytes were. Each check returns the rule an
// input broke, or an empty string. In a fuzzer a broken rule aborts, which libFuzzer records
// as a crash together with the input that caused it; the test suite replays the seeds and the
// minimised corpus through the same checks (FuzzCorpusTest).
namespace fuzz_checks
{
[[noreturn]] inline void fail (const juce::String& what)
{
    std::fprintf (stderr, "broken rule: %s\n", what.toRawUTF8());
    std::abort();
}

inline void check (const juce::String& brokenRule)
{
    if (brokenRule.isNotEmpty())
        fail (brokenRule);
}

// Every parameter holds a number inside its range.
inline juce::String unusableParameter (TessaryAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const float normalised = parameter->getValue();
        if (! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f)
            return "parameter " + parameter->getName (64) + " holds " + juce::String (normalised);
    }
    return {};
}

inline juce::MemoryBlock stateOf (TessaryAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

// A short block of audio through whatever state the input left: finite in, finite out.
inline juce::String nonFiniteAudio (TessaryAudioProcessor& processor)
{
    juce::AudioBuffer<float> block (2, 64);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            block.setSample (c, i, 0.5f * std::sin (0.3f * (float) i + (float) c));

    juce::MidiBuffer midi;
    processor.processBlock (block, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            if (! std::isfinite (block.getSample (c, i)))
                return "non-finite output after the input was applied";
    return {};
}

inline void prepareStereo (TessaryAudioProcessor& processor)
{
    const auto stereo = juce::AudioChannelSet::stereo();
    processor.setBusesLayout ({ { stereo }, { stereo } });
    processor.setRateAndBufferSizeDetails (48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
}

// Any bytes as a host's saved state, restored over the default state. After the restore every
// parameter must be usable, the state must save and restore to the same bytes (so the next
// session gets what this one used), and audio must still come out finite. `second` is a
// processor to restore the saved state into.
inline juce::String brokenStateRule (TessaryAudioProcessor& processor, TessaryAudioProcessor& second,
                                     const juce::MemoryBlock& defaults, const void* data, size_t size)
{
    processor.setStateInformation (defaults.getData(), (int) defaults.getSize());
    processor.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));
    if (const auto broken = unusableParameter (processor); broken.isNotEmpty())
        return broken;

    const auto saved = stateOf (processor);
    second.setStateInformation (saved.getData(), (int) saved.getSize());
    if (stateOf (second) != saved)
        return "the restored state does not save back to the same bytes";

    return nonFiniteAudio (processor);
}

// A reader of state blobs (a host's state, a preset file) given any bytes, without a
// processor behind it: it refuses them or gives an element, which then becomes a value tree
// and goes back to XML as a restore and the next save take it. The sanitizers and the time
// limit are the judges here (no read outside the text, no stack overflow, no reader that does
// not stop); what a restore makes of the tree is the state target's rule. `read` is the
// reader under test.
template <typename Reader>
juce::String brokenReaderRule (const void* data, size_t size, Reader&& read)
{
    const auto xml = read (data, size);
    if (xml == nullptr)
        return {};

    const auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return "the reader accepted an element that gives no value tree";
    if (tree.createXml() == nullptr)
        return "the tree of an accepted element gives no XML back";
    return {};
}

inline std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, size_t size)
{
    return StateBlob::parse (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));
}
} // namespace fuzz_checks

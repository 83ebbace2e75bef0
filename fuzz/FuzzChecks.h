#pragma once

#include "PluginProcessor.h"

#include <cstdio>
#include <cstdlib>

// What must hold after any input, whatever the bytes were. A broken rule aborts, which
// libFuzzer records as a crash together with the input that caused it.
namespace fuzz_checks
{
[[noreturn]] inline void fail (const juce::String& what)
{
    std::fprintf (stderr, "broken rule: %s\n", what.toRawUTF8());
    std::abort();
}

// Every parameter holds a number inside its range.
inline void expectUsableParameters (TessaryAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const float normalised = parameter->getValue();
        if (! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f)
            fail ("parameter " + parameter->getName (64) + " holds " + juce::String (normalised));
    }
}

inline juce::MemoryBlock stateOf (TessaryAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

// A short block of audio through whatever state the input left: finite in, finite out.
inline void expectFiniteAudio (TessaryAudioProcessor& processor)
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
                fail ("non-finite output after the input was applied");
}

inline void prepareStereo (TessaryAudioProcessor& processor)
{
    const auto stereo = juce::AudioChannelSet::stereo();
    processor.setBusesLayout ({ { stereo }, { stereo } });
    processor.setRateAndBufferSizeDetails (48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
}
} // namespace fuzz_checks

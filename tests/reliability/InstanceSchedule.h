#pragma once

#include "DemoSignal.h"
#include "PluginProcessor.h"

#include <cstdint>
#include <vector>

// One plug-in instance of a many-instance session, as a host would run it: its sample rate,
// block size and oversampling, and everything that changes what it plays at fixed blocks
// (automation, saving and restoring its state, loading a factory preset). Run alone or among
// 31 others on several threads, the same setup and schedule must give the same output bit for
// bit: whatever the instances share must never leak from one into another.
namespace many_instances
{
struct Setup
{
    double sampleRate = 44100.0;
    int blockSize = 256;
    bool fourTimesOversampling = false;
    int numBlocks = 0;
    std::uint32_t seed = 0;
};

struct Event
{
    enum class Kind
    {
        automate,     // a parameter set to a normalised value (the automation thread)
        saveState,    // the state kept for a later restoreSaved (the message thread)
        restoreSaved, // the state kept by the last saveState (the message thread)
        loadPreset    // one of the session's factory presets (the message thread)
    };

    int block = 0; // applied after the blocks before it and before this one
    Kind kind = Kind::automate;
    int parameterIndex = 0;
    float normalisedValue = 0.0f;
    int preset = 0;
};

// Instance i of a session of `count`: 44.1 and 96 kHz, 2x and 4x, and blocks from 32 to
// 1024 samples, mixed, for about `seconds` of audio.
inline Setup makeSetup (int i, double seconds)
{
    static constexpr int blockSizes[] = { 64, 256, 1024, 128, 480, 32, 512, 300 };
    Setup setup;
    setup.sampleRate = i % 2 == 0 ? 44100.0 : 96000.0;
    setup.blockSize = blockSizes[(size_t) (i / 2) % std::size (blockSizes)];
    setup.fourTimesOversampling = (i / 4) % 2 == 1;
    setup.numBlocks = juce::jmax (8, (int) (seconds * setup.sampleRate) / setup.blockSize);
    setup.seed = 1000u + (std::uint32_t) i;
    return setup;
}

// A seeded schedule: automation on about a third of the blocks, and a state event every 16
// to 48 blocks, never on a block that is automated (events of two threads on one block would
// have no defined order).
inline std::vector<Event> makeSchedule (const Setup& setup, int numParameters, int numPresets)
{
    juce::Random random ((juce::int64) setup.seed);
    std::vector<Event> events;
    int nextStateEvent = 4 + random.nextInt (12);
    bool saved = false;

    for (int block = 1; block < setup.numBlocks; ++block)
    {
        if (block == nextStateEvent)
        {
            Event event { block, Event::Kind::saveState };
            const int pick = random.nextInt (3);
            if (pick == 1 && saved)
                event.kind = Event::Kind::restoreSaved;
            else if (pick == 2)
                event = { block, Event::Kind::loadPreset, 0, 0.0f, random.nextInt (numPresets) };

            saved = saved || event.kind == Event::Kind::saveState;
            events.push_back (event);
            nextStateEvent += 16 + random.nextInt (33);
            continue;
        }

        if (random.nextInt (3) == 0)
            events.push_back ({ block, Event::Kind::automate, random.nextInt (numParameters), random.nextFloat() });
    }

    return events;
}

// Settings a factory preset might hold, away from the defaults; preset i differs from i + 1.
inline juce::MemoryBlock makePresetState (int i)
{
    TessaryAudioProcessor source;
    juce::Random random (77 + i);
    for (auto* parameter : source.getParameters())
        if (random.nextInt (3) == 0)
            parameter->setValueNotifyingHost (random.nextFloat());

    juce::MemoryBlock state;
    source.getStateInformation (state);
    return state;
}

// The programme an instance plays: the demo signal at its rate, from its own starting point.
inline juce::AudioBuffer<float> makeInput (const Setup& setup)
{
    const int length = setup.numBlocks * setup.blockSize;
    const auto demo = DemoSignal::generate (setup.sampleRate, 8.0);
    const int offset = (int) (setup.seed * 7919u % (std::uint32_t) (demo.getNumSamples() - length));

    juce::AudioBuffer<float> input (2, length);
    for (int c = 0; c < 2; ++c)
        input.copyFrom (c, 0, demo, c % demo.getNumChannels(), offset, length);
    return input;
}

inline void prepare (TessaryAudioProcessor& processor, const Setup& setup)
{
    if (auto* oversampling = processor.valueTreeState.getParameter ("OVERSAMPLING"))
        oversampling->setValueNotifyingHost (setup.fourTimesOversampling ? 1.0f : 0.0f);

    const auto stereo = juce::AudioChannelSet::stereo();
    processor.setBusesLayout ({ { stereo }, { stereo } });
    processor.setRateAndBufferSizeDetails (setup.sampleRate, setup.blockSize);
    processor.prepareToPlay (setup.sampleRate, setup.blockSize);
}

// Block `block` of the input through the processor, into the same place in output.
inline void processBlockAt (TessaryAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                            juce::AudioBuffer<float>& output, const Setup& setup, int block)
{
    const int start = block * setup.blockSize;
    for (int c = 0; c < 2; ++c)
        output.copyFrom (c, start, input, c, start, setup.blockSize);

    juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, setup.blockSize);
    juce::MidiBuffer midi;
    processor.processBlock (view, midi);
}

inline void automate (TessaryAudioProcessor& processor, const Event& event)
{
    processor.getParameters()[event.parameterIndex]->setValueNotifyingHost (event.normalisedValue);
}

// The whole schedule on one thread, with no other instance in the process: the reference.
inline juce::AudioBuffer<float> runAlone (const Setup& setup, const std::vector<Event>& events,
                                          const juce::AudioBuffer<float>& input,
                                          const std::vector<juce::MemoryBlock>& presets)
{
    TessaryAudioProcessor processor;
    prepare (processor, setup);
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    juce::MemoryBlock saved;
    size_t next = 0;

    for (int block = 0; block < setup.numBlocks; ++block)
    {
        for (; next < events.size() && events[next].block == block; ++next)
        {
            const auto& event = events[next];
            switch (event.kind)
            {
                case Event::Kind::automate: automate (processor, event); break;
                case Event::Kind::saveState: processor.getStateInformation (saved); break;
                case Event::Kind::restoreSaved:
                    processor.setStateInformation (saved.getData(), (int) saved.getSize());
                    break;
                case Event::Kind::loadPreset:
                    processor.setStateInformation (presets[(size_t) event.preset].getData(),
                                                   (int) presets[(size_t) event.preset].getSize());
                    break;
            }
        }
        processBlockAt (processor, input, output, setup, block);
    }
    return output;
}
} // namespace many_instances

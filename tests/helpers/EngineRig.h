#pragma once

#include "engine/Engine.h"
#include "processor/ParameterIds.h"

#include <array>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace testing_helpers
{
struct ParameterRow
{
    const char* id;
    const char* name;
    float defaultValue;
};

// The host's index order, names and defaults: part of saved sessions and automation.
inline constexpr ParameterRow parameterTable[] = {
    { "MODE", "Mode", 0 },
    { "DETECTOR_MODE", "Detector Mode", 0 },
    { "DETECTOR_TYPE", "Detector Type", 1 },
    { "GAIN_COMP_MODE", "Gain Compensation", 2 },
    { "OVERSAMPLING", "Oversampling", 0 },
    { "LOW_MID_HZ", "Low/Mid Crossover", 180 },
    { "MID_HIGH_HZ", "Mid/High Crossover", 3000 },
    { "INPUT", "Input", 0 },
    { "ADAPT", "Adapt", 65 },
    { "STEREO_LINK", "Stereo Link", 100 },
    { "PROCESS", "Process", 1 },
    { "FF_FB_BLEND", "FF/FB Blend", 0 },
    { "AUTO_GAIN", "Auto Gain", 1 },
    { "OUTPUT", "Output", 0 },
    { "INPUT_OUTPUT_LINK", "Input/Output Link", 0 },
    { "WARMTH", "Warmth", 0 },
    { "COLOR", "Color", 30 },
};

// The engine's parameters without a processor: one value per parameter in its own units, at the
// defaults above, and the handles the engine reads them through.
struct ParameterFixture
{
    ParameterFixture()
    {
        for (const auto& row : parameterTable)
            set (row.id, row.defaultValue);
    }

    void set (const char* id, float value) { values[indexOf (id)].store (value); }
    float get (const char* id) const { return values[indexOf (id)].load(); }

    orlenta::engine::ParameterHandles handles() const
    {
        namespace id = ParameterIds;
        orlenta::engine::ParameterHandles h;
        h.mode = &values[indexOf (id::mode)];
        h.detectorMode = &values[indexOf (id::detectorMode)];
        h.detectorType = &values[indexOf (id::detectorType)];
        h.gainCompMode = &values[indexOf (id::gainCompMode)];
        h.oversampling = &values[indexOf (id::oversampling)];
        h.lowMidHz = &values[indexOf (id::lowMidHz)];
        h.midHighHz = &values[indexOf (id::midHighHz)];
        h.input = &values[indexOf (id::input)];
        h.adapt = &values[indexOf (id::adapt)];
        h.stereoLink = &values[indexOf (id::stereoLink)];
        h.process = &values[indexOf (id::process)];
        h.ffFbBlend = &values[indexOf (id::ffFbBlend)];
        h.autoGain = &values[indexOf (id::autoGain)];
        h.output = &values[indexOf (id::output)];
        h.warmth = &values[indexOf (id::warmth)];
        h.color = &values[indexOf (id::color)];
        return h;
    }

private:
    static size_t indexOf (const char* id)
    {
        for (size_t i = 0; i < std::size (ParameterIds::all); ++i)
            if (std::strcmp (ParameterIds::all[i], id) == 0)
                return i;
        throw std::invalid_argument (id);
    }

    std::array<std::atomic<float>, std::size (ParameterIds::all)> values {};
};

// One engine over a parameter fixture, driven as a host shell drives it: prepared for a rate, a
// largest chunk and a channel count, then fed audio cut into chunks no longer than that nor the
// auto gain's next update.
struct EngineRig
{
    explicit EngineRig (std::initializer_list<std::pair<const char*, float>> settings = {})
    {
        for (const auto& [id, value] : settings)
            parameters.set (id, value);
        engine = std::make_unique<orlenta::engine::Engine> (parameters.handles(), nullptr);
    }

    void set (const char* id, float value) { parameters.set (id, value); }

    void prepare (double rate, int maxChunk, int channels = 2) { engine->prepare (rate, maxChunk, channels); }

    // The whole buffer in place, in host blocks of the given sizes (cycled).
    void process (juce::AudioBuffer<float>& audio, const std::vector<int>& blockSizes,
                  orlenta::engine::Engine::HostState host = {})
    {
        size_t next = 0;
        for (int start = 0; start < audio.getNumSamples();)
        {
            const int length = juce::jmin (blockSizes[next++ % blockSizes.size()], audio.getNumSamples() - start);
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
            engine->processBlock (block, host);
            start += length;
        }
    }

    // The whole buffer in chunks of the prepared size.
    void process (juce::AudioBuffer<float>& audio, orlenta::engine::Engine::HostState host = {})
    {
        process (audio, { engine->getMaxChunkSamples() }, host);
    }

    const orlenta::engine::Engine& operator*() const { return *engine; }
    const orlenta::engine::Engine* operator->() const { return engine.get(); }

    ParameterFixture parameters;
    std::unique_ptr<orlenta::engine::Engine> engine;
};

// The processor helpers' calls, for an engine rig.
inline void setParameter (EngineRig& rig, const char* id, float value) { rig.set (id, value); }
inline void prepare (EngineRig& rig, double rate, int maxChunk, int channels = 2)
{
    rig.prepare (rate, maxChunk, channels);
}
inline void processInBlocks (EngineRig& rig, juce::AudioBuffer<float>& audio, const std::vector<int>& blockSizes)
{
    rig.process (audio, blockSizes);
}
} // namespace testing_helpers

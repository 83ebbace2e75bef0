#pragma once

#include "EditorFeed.h"
#include "engine/Engine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

// ORLENTA's processor: the host contract. Buses, the parameter tree, state save and restore,
// latency reporting, the analyzers and meters the editor reads (EditorFeed), and the host's
// blocks cut into chunks for the one engine it owns (engine/Engine.h), which keeps the sound.
class TessaryAudioProcessor final : public juce::AudioProcessor, public EditorFeed, private orlenta::engine::ChunkTaps
{
public:
    TessaryAudioProcessor();
    ~TessaryAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    // Where the engine reads each parameter, taken once from the tree.
    static orlenta::engine::ParameterHandles takeParameterHandles (juce::AudioProcessorValueTreeState& tree);

    // Whole-sample latency of the 2x and the 4x path.
    std::pair<int, int> getOversamplingLatencySamples() const { return engine.getOversamplingLatencySamples(); }

    // A read-only report value for tools that drive the processor themselves: the auto-gain
    // correction in dB applied to the processed side (0 while AUTO_GAIN is off). Written by
    // the audio thread, so read it only between blocks on the thread that processes them.
    float getAutoGainCorrectionDb() const noexcept { return engine.getAutoGainCorrectionDb(); }

    // The engine as this processor drives it, read-only; the same rule holds as above.
    const orlenta::engine::Engine& getEngine() const noexcept { return engine; }

    // EditorFeed
    juce::AudioProcessor& getProcessor() noexcept override { return *this; }
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept override { return valueTreeState; }

    juce::AudioProcessorValueTreeState valueTreeState;

private:
    void processHostBlock (juce::AudioBuffer<float>& buffer, bool bypassed);
    bool transportPlaying();
    void reportLatency();

    // ChunkTaps: the engine's chunks and meters, for the editor
    void inputTapped (const juce::AudioBuffer<float>& chunk) noexcept override { inputAnalyzer.pushBlock (chunk); }
    void sectionRan (const Meters& meters) noexcept override;
    void outputTapped (const juce::AudioBuffer<float>& chunk) noexcept override { outputAnalyzer.pushBlock (chunk); }

    orlenta::engine::Engine engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessaryAudioProcessor)
};

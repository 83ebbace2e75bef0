#pragma once

#include "EditorFeed.h"
#include "engine/AutoGain.h"
#include "engine/BandDynamics.h"
#include "engine/BandLoop.h"
#include "engine/BandSplit.h"
#include "engine/DelayRings.h"
#include "engine/InputStage.h"
#include "engine/LowBandHarmonics.h"
#include "engine/OutputStage.h"
#include "engine/OversamplingSwitch.h"
#include "engine/ParameterSnapshot.h"
#include "engine/ToneStages.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <utility>

// ORLENTA's processor: the host-facing shell (PluginProcessor.cpp, processor/) and the stages of
// the three-band adaptive dynamics engine it composes (engine/). Each stage owns its state; the
// processor orders them within a chunk (engine/ChunkPipeline.cpp, engine/OversampledSection.cpp)
// and tells them what happened (engine/EngineEvents.cpp): a prepare, a host reset, a change of
// the oversampled rate, an oversampling path switch, or the oversampled section resuming after a
// pause. Nothing else clears their state.
class TessaryAudioProcessor final : public juce::AudioProcessor, public EditorFeed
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

    // Whole-sample latency of the 2x and the 4x path.
    std::pair<int, int> getOversamplingLatencySamples() const;

    // A read-only report value for tools that drive the processor themselves: the auto-gain
    // correction in dB applied to the processed side (0 while AUTO_GAIN is off). Written by
    // the audio thread, so read it only between blocks on the thread that processes them.
    float getAutoGainCorrectionDb() const noexcept;

    // EditorFeed
    juce::AudioProcessor& getProcessor() noexcept override { return *this; }
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept override { return valueTreeState; }

    juce::AudioProcessorValueTreeState valueTreeState;

private:
    friend struct TessaryTestAccess;
    using DetectorMode = orlenta::engine::DetectorMode;

    //==============================================================================
    // Host blocks (PluginProcessor.cpp)
    void processHostBlock (juce::AudioBuffer<float>& buffer, bool bypassed);
    void updateLatency (bool computeLookahead);
    bool updateAlignmentDelay() noexcept; // returns whether the delay changed

    // The chunk pipeline (engine/ChunkPipeline.cpp, engine/OversampledSection.cpp)
    void processChunk (juce::AudioBuffer<float>& chunk, bool hostBypassed);
    void startChunk (int numSamples);
    // Returns whether the section ran (an oversampler not ready hands back nothing).
    bool runOversampledSection (juce::AudioBuffer<float>& chunk, bool chunkIsSilent);
    void publishMeters (const orlenta::engine::BandLoop::Meters& chunkMeters, bool chunkIsSilent, int numOversampled,
                        float fs) noexcept;
    void runOutputStage (juce::AudioBuffer<float>& chunk, bool hostBypassed, bool measuring, bool processFadingAtStart);
    void finishChunk (int numSamples, int numChannels, bool wetHeldAtOutput, bool measuring);

    // What happened, and what each event clears (engine/EngineEvents.cpp)
    void prepareEngine (int numChannels);
    void onHostReset();
    void prepareOversampledStages (double oversampledRate);
    void onPathSwitch();
    void onSectionResume() noexcept;
    // The pipeline's running decisions start afresh: after a prepare, a host reset and a restored state.
    void restartRunningDecisions (bool keepLastDetectorMode);

    //==============================================================================
    // Host contract
    double currentSampleRate = 44100.0;
    int maxChunkSamples = 0;
    int preparedChannels = 0;
    int lookaheadSamples = 72;
    std::array<int, 2> oversamplingLatencySamples {};
    int reportedLatencySamples = 0;
    // How long the processed side waits in the alignment ring: the longer path's latency less
    // the active one's, so both paths come out equally late.
    int alignmentDelaySamples = 0;
    std::atomic<bool> stateResetPending { false };

    // The pipeline's running decisions
    bool transportPlaying = true;
    bool oversampledSectionPaused = false; // the previous chunk skipped the oversampled section
    DetectorMode lastDetectorMode = DetectorMode::instrument;

    //==============================================================================
    // The stages, in signal order
    orlenta::engine::ParameterSnapshot parameters;
    orlenta::engine::DelayRings rings;
    orlenta::engine::InputStage inputStage;
    orlenta::engine::OversamplingSwitch oversampling;
    orlenta::engine::BandSplit bandSplit;
    orlenta::engine::BandDynamics bandDynamics;
    orlenta::engine::LowBandHarmonics lowBandHarmonics;
    orlenta::engine::ToneStages toneStages;
    orlenta::engine::AutoGain autoGain;
    orlenta::engine::OutputStage outputStage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessaryAudioProcessor)
};

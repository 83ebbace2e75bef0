#pragma once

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

#include <array>
#include <atomic>
#include <cstdint>
#include <utility>

namespace orlenta::engine
{
// What the engine shows of one chunk while it runs, each handed over once on the audio thread:
// the chunk after INPUT, the band meters when the oversampled section ran, and the chunk as it
// leaves. Whoever displays them implements this; nothing in it may allocate, lock or wait.
class ChunkTaps
{
public:
    struct Meters
    {
        // Per band (low, mid, high), dB, never negative, held and released as a meter shows them.
        std::array<float, numBands> reductionDb {}, upwardDb {};
    };

    virtual ~ChunkTaps() = default;
    virtual void inputTapped (const juce::AudioBuffer<float>& chunk) noexcept = 0;
    virtual void sectionRan (const Meters& meters) noexcept = 0;
    virtual void outputTapped (const juce::AudioBuffer<float>& chunk) noexcept = 0;
};

// The three-band adaptive dynamics engine: its stages in signal order, the order they run in
// within a chunk (ChunkPipeline.cpp, OversampledSection.cpp), what each event does to them
// (EngineEvents.cpp), the latency figures, and the decisions the pipeline carries from one chunk
// to the next. It reads the parameters through handles it is given once and knows nothing of a
// host: whoever owns it cuts the host's blocks into chunks, reports the latency and reads the
// transport.
class Engine
{
public:
    // The taps may be null (nothing displayed); both must outlive the engine.
    Engine (const ParameterHandles& parameterHandles, ChunkTaps* taps);

    //==============================================================================
    // Events. These are the only places where the stages' state is cleared.
    void prepare (double sampleRate, int maxChunkSamples, int numChannels);
    void onHostReset();
    // Any thread: a new state was restored; the next chunk takes it up and starts its running
    // decisions afresh.
    void onStateRestored() noexcept { restoredStateWaiting.store (true); }
    bool stateRestorePending() const noexcept { return restoredStateWaiting.load(); }

    //==============================================================================
    // Chunks
    bool isPrepared() const noexcept { return maxChunkSamples > 0 && oversampling.isPrepared(); }
    int getMaxChunkSamples() const noexcept { return maxChunkSamples; }
    int getPreparedChannels() const noexcept { return preparedChannels; }
    // A chunk ends at the auto gain's next update point at the latest, so that its correction
    // changes at the same samples whatever the host's block size.
    int samplesToNextAutoGainUpdate() const noexcept { return autoGain.samplesToNextUpdate(); }

    struct HostState
    {
        bool bypassed = false;
        bool transportPlaying = true; // true too when the host cannot tell
    };
    // One chunk in place: no longer than the prepared size nor the next auto-gain update, no more
    // channels than prepared.
    void processChunk (juce::AudioBuffer<float>& chunk, HostState host);

    //==============================================================================
    // Latency figures, in host samples
    int getLatencySamples() const noexcept { return reportedLatencySamples; }
    int getLookaheadSamples() const noexcept { return lookaheadSamples; }
    // How long the processed side waits in the alignment ring: the longer path's latency less
    // the active one's, so both paths come out equally late.
    int getAlignmentDelaySamples() const noexcept { return alignmentDelaySamples; }
    // Whole-sample latency of the 2x and the 4x path.
    std::pair<int, int> getOversamplingLatencySamples() const { return oversampling.latencySamples(); }

    // The auto-gain correction in dB applied to the processed side (0 while AUTO_GAIN is off).
    float getAutoGainCorrectionDb() const noexcept;

    //==============================================================================
    // Read-only views, for whoever must show or check what the engine holds.
    const ParameterSnapshot& getParameters() const noexcept { return parameters; }
    const InputStage& getInputStage() const noexcept { return inputStage; }
    const OversamplingSwitch& getOversampling() const noexcept { return oversampling; }
    const BandSplit& getBandSplit() const noexcept { return bandSplit; }
    const BandDynamics& getBandDynamics() const noexcept { return bandDynamics; }
    const AutoGain& getAutoGain() const noexcept { return autoGain; }
    const OutputStage& getOutputStage() const noexcept { return outputStage; }
    const ChunkTaps::Meters& getMeters() const noexcept { return meters; }
    // Chunks that ran the oversampled section since the engine was made.
    std::uint64_t getSectionRunCount() const noexcept { return sectionRunCount; }

private:
    // The chunk pipeline (ChunkPipeline.cpp, OversampledSection.cpp)
    void startChunk (int numSamples, bool transportPlaying);
    // Returns whether the section ran (an oversampler not ready hands back nothing).
    bool runOversampledSection (juce::AudioBuffer<float>& chunk, bool chunkIsSilent);
    void publishMeters (const BandLoop::Meters& chunkMeters, bool chunkIsSilent, int numOversampled, float fs) noexcept;
    void runOutputStage (juce::AudioBuffer<float>& chunk, bool hostBypassed, bool measuring, bool processFadingAtStart);
    void finishChunk (int numSamples, int numChannels, bool wetHeldAtOutput, bool measuring);

    // What happened, and what each event clears (EngineEvents.cpp)
    void prepareOversampledStages (double oversampledRate);
    void onPathSwitch();
    void onSectionResume() noexcept;
    // The pipeline's running decisions start afresh: after a prepare, a host reset and a restored state.
    void restartRunningDecisions (bool keepLastDetectorMode);

    // The latency figures (Engine.cpp)
    void updateLatency (bool computeLookahead);
    bool updateAlignmentDelay() noexcept; // returns whether the delay changed

    //==============================================================================
    ChunkTaps* const taps;

    double currentSampleRate = 44100.0;
    int maxChunkSamples = 0;
    int preparedChannels = 0;
    int lookaheadSamples = 72;
    std::array<int, 2> oversamplingLatencySamples {};
    int reportedLatencySamples = 0;
    int alignmentDelaySamples = 0;
    std::atomic<bool> restoredStateWaiting { false };

    // The pipeline's running decisions
    bool oversampledSectionPaused = false; // the previous chunk skipped the oversampled section
    DetectorMode lastDetectorMode = DetectorMode::instrument;

    ChunkTaps::Meters meters;
    std::uint64_t sectionRunCount = 0;

    //==============================================================================
    // The stages, in signal order
    ParameterSnapshot parameters;
    DelayRings rings;
    InputStage inputStage;
    OversamplingSwitch oversampling;
    BandSplit bandSplit;
    BandDynamics bandDynamics;
    LowBandHarmonics lowBandHarmonics;
    ToneStages toneStages;
    AutoGain autoGain;
    OutputStage outputStage;

    JUCE_DECLARE_NON_COPYABLE (Engine)
};
} // namespace orlenta::engine

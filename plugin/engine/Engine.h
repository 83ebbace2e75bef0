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
#include "engine/SilenceWatch.h"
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
// host: whoever owns it hands it the host's blocks, reports the latency and reads the transport.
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
    // Host blocks
    bool isPrepared() const noexcept { return maxChunkSamples > 0 && oversampling.isPrepared(); }
    int getMaxChunkSamples() const noexcept { return maxChunkSamples; }
    int getPreparedChannels() const noexcept { return preparedChannels; }

    struct HostState
    {
        bool bypassed = false;
        bool transportPlaying = true; // true too when the host cannot tell
    };
    // One host block in place (any length, no more channels than prepared), cut into chunks
    // (ChunkPipeline.cpp) so that nothing the engine decides depends on where the host cut it.
    void processBlock (juce::AudioBuffer<float>& block, HostState host);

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
    const SilenceWatch& getSilenceWatch() const noexcept { return silenceWatch; }
    const OversamplingSwitch& getOversampling() const noexcept { return oversampling; }
    const BandSplit& getBandSplit() const noexcept { return bandSplit; }
    const BandDynamics& getBandDynamics() const noexcept { return bandDynamics; }
    const AutoGain& getAutoGain() const noexcept { return autoGain; }
    const OutputStage& getOutputStage() const noexcept { return outputStage; }
    const ChunkTaps::Meters& getMeters() const noexcept { return meters; }
    // Chunks that ran the oversampled section since the engine was made.
    std::uint64_t getSectionRunCount() const noexcept { return sectionRunCount; }

private:
    // The chunk pipeline (ChunkPipeline.cpp, OversampledSection.cpp). A chunk starts with the
    // decisions of its first sample, and is then cut to its length (cutChunk).
    void startChunk();
    int cutChunk (const float* const* channels, int numChannels, int available) noexcept;
    void processChunk (juce::AudioBuffer<float>& chunk, HostState host);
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
    int resyncMeasurementSamples = 480; // the Mix Bus resync's measurement: 10 ms of host samples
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
    SilenceWatch silenceWatch;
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

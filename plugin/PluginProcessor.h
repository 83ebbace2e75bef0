#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "AnalyzerFifo.h"
#include "engine/InlineFilters.h"

#include <array>
#include <atomic>
#include <memory>
#include <utility>

// ORLENTA's processor: the host-facing shell and the three-band adaptive dynamics engine.
// The engine is plain members grouped by stage; each stage's code lives in its own file
// under engine/, the host-facing parts under processor/ and in PluginProcessor.cpp.
class TessaryAudioProcessor final : public juce::AudioProcessor
{
public:
    enum class DetectorMode
    {
        instrument = 0,
        mixBus = 1
    };

    enum class DetectorType
    {
        peak = 0,
        rms = 1,
        loudness = 2
    };

    // One constant record per MODE.
    struct ModeProfile
    {
        float ratio, upwardRatio, attackMs, releaseMs, gainAttackMs, gainReleaseMs, kneeDb, thresholdOffsetDb,
            upwardOffsetDb, adaptDepth, maxReductionDb, maxUpwardDb, makeupDb;
    };

    // Per-mode constants that travel with the profile.
    struct ModeConstants
    {
        float lowBandFloorDb, lowBandHarmonicDrive, driveDepth, driveMix;
    };

    // Per-detector-mode constants used at chunk level.
    struct DetectorModeConstants
    {
        float lowBandHighPassHz, upperBandsHighPassHz, bandPowerFastSeconds, bandPowerSlowSeconds, couplingDepth,
            lowBandLevelTrim, lowBandHarmonicAmount;
    };

    static const ModeProfile& modeProfile (int modeIndex) noexcept;
    static const ModeConstants& modeConstants (int modeIndex) noexcept;
    static const DetectorModeConstants& detectorModeConstants (DetectorMode mode) noexcept;

    // The level detector and gain computer of one band of one channel.
    struct AdaptiveBandDynamics
    {
        enum Slot
        {
            ffWindow,
            fbWindow,
            ffAttack,
            ffRelease,
            fbAttack,
            fbRelease,
            referenceRise,
            referenceFall,
            activityRise,
            activityFall,
            gainAttack,
            gainRelease,
            numSlots
        };

        std::array<float, numSlots> cachedTimeMs {};
        std::array<float, numSlots> cachedCoefficient {};
        double sampleRate = 88200.0;
        float detectorLevelDb = -30.0f;
        float ffLevelDb = -30.0f;
        float fbLevelDb = -30.0f;
        float referenceLevelDb = -30.0f;
        float gainDb = 0.0f;
        float ffMeanSquare = 1.0e-8f;
        float fbMeanSquare = 1.0e-8f;
        float activity = 0.0f;
        bool primed = false;
        int warmupRemaining = 1;
        int warmupLength = 1;

        // Back to the reset values for the given rate, with every cached time invalid.
        void initialise (double rate) noexcept;
        void resetState() noexcept;
        void invalidateCache() noexcept;

        // One-pole coefficient of a slot for a time in ms, recomputed only when the time changes.
        float coefficient (Slot slot, float timeMs) noexcept;

        float processDetector (float ffInput, float fbInput, float blend, const ModeProfile& profile, float adapt,
                               DetectorMode mode, DetectorType type, int band, float balanceDb) noexcept;
    };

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

    //==============================================================================
    // What the editor reads, without locks.
    juce::AudioProcessorValueTreeState valueTreeState;
    AnalyzerFifo inputAnalyzer, outputAnalyzer;
    std::atomic<double> analysisSampleRate { 44100.0 };
    std::array<std::atomic<float>, 3> bandGainReductionDb {};
    std::array<std::atomic<float>, 3> bandUpwardGainDb {};
    std::atomic<std::uint64_t> processedChunkCount { 0 };
    std::atomic<float>* lowMidHzValue = nullptr;
    std::atomic<float>* midHighHzValue = nullptr;

private:
    friend struct TessaryTestAccess;

    static constexpr int ringSize = 8192;
    static constexpr int ringMask = ringSize - 1;
    static constexpr int numBands = 3;
    using Ring = std::array<float, ringSize>;

    //==============================================================================
    // Host block handling (PluginProcessor.cpp)
    void processHostBlock (juce::AudioBuffer<float>& buffer, bool bypassed);
    void updateLatency (bool computeLookahead);

    // Chunk pipeline (engine/ChunkPipeline.cpp)
    void processChunk (juce::AudioBuffer<float>& chunk, bool hostBypassed);
    void startChunk (int numSamples);
    void restartRunningDecisions (bool keepLastDetectorMode);
    bool runInputStage (juce::AudioBuffer<float>& chunk); // returns whether the chunk is silent
    void runOutputStage (juce::AudioBuffer<float>& chunk, bool hostBypassed, bool measuring, bool processFadingAtStart);
    void finishChunk (int numSamples, int numChannels, bool wetHeldAtOutput, bool measuring);
    void forgetProcessedPathAudio() noexcept;

    // Engine preparation and reset (engine/EnginePreparation.cpp)
    void prepareEngine (int numChannels);
    void resetEngine();
    void clearRings() noexcept;
    void resetDetectorState() noexcept;
    void clearProcessedPathFilters() noexcept;

    // The oversampled per-sample loop and the meters (engine/OversampledSection.cpp)
    void runOversampledSection (juce::AudioBuffer<float>& chunk, bool chunkIsSilent, float warmthStart,
                                float warmthEnd);
    void publishMeters (const std::array<float, 3>& chunkReduction, const std::array<float, 3>& chunkUpward,
                        bool chunkIsSilent, int numOversampled, float fs) noexcept;

    // Parameter snapshot (engine/RealtimeSnapshot.cpp)
    void cacheParameterHandles();
    void updateRealtimeParameters();
    void setSmootherRamps();
    void jumpSmoothersToTargets();

    // Crossover network (engine/Crossover.cpp)
    void updateCrossoversIfNeeded (double oversampledRate);
    void applyCrossoverFrequencies (float lowMidHz, float midHighHz);
    std::pair<float, float> currentCrossoverCutoffs() const noexcept;
    void copyCrossoversToResync();

    // Band detector front end (engine/BandDetectors.cpp)
    void updateDetectorHighPasses();
    void runMixBusResync (const juce::dsp::AudioBlock<float>& block);
    float nextResyncRamp (float oversampledRate) noexcept;
    void startMixBusResync (bool fromReductionsInForce) noexcept;
    void restartMixBusResync (bool fromReductionsInForce) noexcept;

    // Tone stages (engine/ToneStages.cpp)
    struct ToneCoefficients
    {
        float warmthRise = 0, warmthFall = 0, driveRise = 0, driveFall = 0;
    };
    // A new MODE's drive and low-band floor glide in over 20 ms at the oversampled rate:
    // taken at once, they step the waveform of anything loud, which is a click.
    using OversampledGlide = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    OversampledGlide driveDepthGlide, driveMixGlide, lowFloorGainGlide;
    void setModeGlideTargets (bool jump) noexcept;
    void computeColorCoefficients (double rate);
    void resetToneStages() noexcept;
    ToneCoefficients makeToneCoefficients (float fs) const noexcept;
    // COLOR, WARMTH and the drive stage over an oversampled block, WARMTH moving by warmthStep
    // per sample.
    void processToneStagesBlock (float* const* channels, int numChannels, int numSamples, float warmthStart,
                                 float warmthStep, const ToneCoefficients& tone) noexcept;

    // Auto gain (engine/AutoGain.cpp)
    void computeLoudnessCoefficients();
    void resetAutoGainFilters();
    void restartAutoGain();
    void stopAutoGain();
    void onAlignmentDelayChanged();
    void updateAutoGainCorrection (int numSamples, int numChannels);
    float appliedAutoGainCorrectionDb() const noexcept;

    // Oversampling and latency alignment (engine/Oversampling.cpp)
    juce::dsp::Oversampling<float>* activeOversampler() const noexcept;
    int activeOversamplingFactor() const noexcept { return activeOversampling == 1 ? 4 : 2; }
    void checkAlignmentDelay();
    void beginOversamplingChangeIfNeeded();
    void finishOversamplingChangeStep (int numSamples);

    //==============================================================================
    // Host contract
    double currentSampleRate = 44100.0;
    int maxChunkSamples = 0;
    int preparedChannels = 0;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler2x, oversampler4x;
    int lookaheadSamples = 72;
    std::array<int, 2> oversamplingLatencySamples {};
    int reportedLatencySamples = 0;
    std::atomic<bool> stateResetPending { false };
    std::atomic<float>* detectorModeValue = nullptr;
    std::atomic<float>* detectorTypeValue = nullptr;

    // Parameter handles taken once; the snapshot reads their atomic values per chunk.
    struct ParameterHandles
    {
        std::atomic<float>* mode = nullptr;
        std::atomic<float>* gainCompMode = nullptr;
        std::atomic<float>* oversampling = nullptr;
        std::atomic<float>* lowMidHz = nullptr;
        std::atomic<float>* midHighHz = nullptr;
        std::atomic<float>* input = nullptr;
        std::atomic<float>* adapt = nullptr;
        std::atomic<float>* stereoLink = nullptr;
        std::atomic<float>* process = nullptr;
        std::atomic<float>* ffFbBlend = nullptr;
        std::atomic<float>* autoGain = nullptr;
        std::atomic<float>* output = nullptr;
        std::atomic<float>* warmth = nullptr;
        std::atomic<float>* color = nullptr;
    } parameters;

    //==============================================================================
    // Parameter snapshot
    int modeIndex = 0;
    DetectorMode detectorMode = DetectorMode::instrument;
    DetectorType detectorType = DetectorType::rms;
    int gainCompMode = 2;
    int oversamplingChoice = 0;
    bool processOn = true;
    bool autoGainOn = true;
    float lowMidHz = 180.0f, midHighHz = 3000.0f;
    float inputGain = 1.0f, adaptAmount = 0.65f, stereoLinkAmount = 1.0f, ffFbBlend = 0.5f;
    float warmthAmount = 0.0f, colorAmount = 0.3f, outputGain = 1.0f;

    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    Smoother inputGainSmoothed, adaptSmoothed, stereoLinkSmoothed, ffFbBlendSmoothed, lowMidSmoothed, midHighSmoothed,
        warmthSmoothed, colorSmoothed, processMixSmoothed, outputGainSmoothed, makeupGainSmoothed,
        oversamplingSwitchGain;

    //==============================================================================
    // Chunk pipeline: rings, work buffers, bookkeeping, meters
    std::array<Ring, 2> bypassDryRing {};
    int bypassDryWriteIndex = 0;
    juce::AudioBuffer<float> bypassDryBuffer, inputCopyBuffer;
    std::array<Ring, 2> dryReferenceRing {};
    int dryReferenceWriteIndex = 0;
    std::array<Ring, 2> alignmentRing {};
    int alignmentWriteIndex = 0;
    std::array<Ring, 6> lookaheadRing {};
    int lookaheadWriteIndex = 0;

    bool previousProcessOn = true;
    double processIdleSeconds = 0.0;
    bool processIdleLong = false;
    int wetHoldSamples = 0;
    DetectorMode lastDetectorMode = DetectorMode::instrument;
    int silenceSamples = 0;
    bool silenceArmed = true;
    float mixBusResyncRemaining = 0.0f;
    bool mixBusResyncPending = false;
    // Each band and channel's applied gain in dB at the last oversampled sample, and the
    // reductions a resync ramp starts from (0 unless DETECTOR_MODE just switched to Mix Bus
    // while reductions were in force, which would otherwise vanish at once: a click).
    std::array<std::array<float, 3>, 2> lastAppliedGainDb {}, resyncStartGainDb {};
    bool transportPlaying = true;
    bool oversampledSectionPaused = false; // the previous chunk skipped the oversampled section
    double chunkInputPowerSum = 0.0;

    //==============================================================================
    // Crossover network
    std::array<orlenta::filters::ThreeBandSplit, 2> crossover, resyncCrossover;
    double crossoverSampleRate = 0.0;
    float appliedLowMidHz = 180.0f, appliedMidHighHz = 3000.0f;

    //==============================================================================
    // Band detectors and gain computer; index [channel][band]
    std::array<std::array<AdaptiveBandDynamics, numBands>, 2> bandDynamics {};
    std::array<float, numBands> detectorHighPassHz { 30.0f, 27.0f, 27.0f };
    std::array<std::array<orlenta::filters::OnePole, numBands>, 2> detectorHighPass, feedbackHighPass;
    std::array<orlenta::filters::OnePole, 2> lowBandDcBlock;
    std::array<std::array<float, numBands>, 2> feedbackLevel {};
    std::array<float, numBands> bandPowerFast { 1.0e-8f, 1.0e-8f, 1.0e-8f };
    std::array<float, numBands> bandPowerSlow { 1.0e-8f, 1.0e-8f, 1.0e-8f };
    bool bandPowerPrimed = false;

    //==============================================================================
    // Tone stages
    struct ColorCoefficients
    {
        float g55 = 0, g240 = 0, g60 = 0, g4500 = 0, g5 = 0, g6500 = 0, envelopeRise = 0, envelopeFall = 0;
    } colorCoefficients;
    std::array<std::array<float, 7>, 2> colorState {};
    float colorCrestEnvelope = 0.0f;
    float colorBias0 = 0.0f, colorBias1 = 0.0f;
    std::array<orlenta::filters::OnePole, 2> warmthLowPass, warmthHighCut;
    float warmthPowerLow = 1.0e-8f, warmthPowerTotal = 1.0e-8f;
    bool warmthPowerPrimed = false;
    float outputPowerEnvelope = 1.0e-8f;

    //==============================================================================
    // Auto gain
    struct LoudnessChain
    {
        orlenta::filters::Biquad shelf, highPass;
        float process (float x) noexcept { return highPass.process (shelf.process (x)); }
        void reset() noexcept
        {
            shelf.reset();
            highPass.reset();
        }
    };
    std::array<LoudnessChain, 2> inputLoudnessFilters, outputLoudnessFilters;
    float autoGainCorrectionDb = 0.0f;
    double autoGainInputPower = 0.0, autoGainOutputPower = 0.0;
    double autoGainInputSum = 0.0, autoGainOutputSum = 0.0;
    bool autoGainPrimed = false;
    int autoGainRampSamples = 0;
    int autoGainRampLength = 1;
    int autoGainFastSamples = 0;
    int autoGainUnalignedSamples = 0;
    bool previousAutoGainOn = true;

    //==============================================================================
    // Oversampling and latency alignment
    int activeOversampling = 0;
    int alignmentDelaySamples = 0;
    int oversamplingSwitchState = 0; // 0 idle, 1 fading out, 2 holding, 3 fading in
    int oversamplingSwitchHoldSamples = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessaryAudioProcessor)
};

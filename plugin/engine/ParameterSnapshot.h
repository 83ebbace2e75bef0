#pragma once

#include "engine/EngineTypes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace orlenta::engine
{
using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

// The parameters as the audio thread sees them for one chunk: read once at the chunk's start
// from the parameters' atomic values (handles taken once), held in the engine's own units, and
// the host-rate smoothers that glide toward them. Reading changes targets, never state.
class ParameterSnapshot
{
public:
    explicit ParameterSnapshot (juce::AudioProcessorValueTreeState& parameters);

    // Takes every value and sets every smoother's target.
    void read() noexcept;

    // The smoothers' ramp lengths at the host rate, and a jump to their targets (prepare only).
    void setSmootherRamps (double hostRate) noexcept;
    void jumpSmoothersToTargets() noexcept;

    int modeIndex = 0;
    DetectorMode detectorMode = DetectorMode::instrument;
    DetectorType detectorType = DetectorType::rms;
    GainCompMode gainCompMode = GainCompMode::both;
    OversamplingPath oversamplingChoice = OversamplingPath::twoTimes;
    bool processOn = true;
    bool autoGainOn = true;
    float lowMidHz = 180.0f, midHighHz = 3000.0f;
    float inputGain = 1.0f, adaptAmount = 0.65f, stereoLinkAmount = 1.0f, ffFbBlend = 0.5f;
    float warmthAmount = 0.0f, colorAmount = 0.3f, outputGain = 1.0f;

    Smoother inputGainSmoothed, adaptSmoothed, stereoLinkSmoothed, ffFbBlendSmoothed, lowMidSmoothed, midHighSmoothed,
        warmthSmoothed, processMixSmoothed, outputGainSmoothed, makeupGainSmoothed;

    // The crossovers where the glides stand now, held to their limits.
    std::pair<float, float> currentCrossoverCutoffs() const noexcept;

private:
    struct Handles
    {
        std::atomic<float>* mode = nullptr;
        std::atomic<float>* detectorMode = nullptr;
        std::atomic<float>* detectorType = nullptr;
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
};
} // namespace orlenta::engine

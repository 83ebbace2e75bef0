#pragma once

#include "engine/EngineTypes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace orlenta::engine
{
using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

// Where each parameter's current value lives, in its own units (dB, Hz, percent, a choice's
// index, 0 or 1 for a switch). Whoever owns the parameters takes these once; the engine only
// ever loads them. A missing one reads as 0.
struct ParameterHandles
{
    const std::atomic<float>* mode = nullptr;
    const std::atomic<float>* detectorMode = nullptr;
    const std::atomic<float>* detectorType = nullptr;
    const std::atomic<float>* gainCompMode = nullptr;
    const std::atomic<float>* oversampling = nullptr;
    const std::atomic<float>* lowMidHz = nullptr;
    const std::atomic<float>* midHighHz = nullptr;
    const std::atomic<float>* input = nullptr;
    const std::atomic<float>* adapt = nullptr;
    const std::atomic<float>* stereoLink = nullptr;
    const std::atomic<float>* process = nullptr;
    const std::atomic<float>* ffFbBlend = nullptr;
    const std::atomic<float>* autoGain = nullptr;
    const std::atomic<float>* output = nullptr;
    const std::atomic<float>* warmth = nullptr;
    const std::atomic<float>* color = nullptr;
};

// The parameters as the audio thread sees them for one chunk: read once at the chunk's start
// from the parameters' atomic values (through handles taken once), held in the engine's own units, and
// the host-rate smoothers that glide toward them. Reading changes targets, never state.
class ParameterSnapshot
{
public:
    explicit ParameterSnapshot (const ParameterHandles& handles) noexcept : parameters (handles) {}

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
    ParameterHandles parameters;
};
} // namespace orlenta::engine

#pragma once

#include "PluginProcessor.h"

// The one door from the tests into the processor's engine state.
struct TessaryTestAccess
{
    using P = TessaryAudioProcessor;

    static int maxChunkSamples (const P& p) { return p.maxChunkSamples; }
    static int lookaheadSamples (const P& p) { return p.lookaheadSamples; }
    static int reportedLatency (const P& p) { return p.reportedLatencySamples; }
    static int alignmentDelay (const P& p) { return p.alignmentDelaySamples; }
    static int activeOversampling (const P& p) { return p.activeOversampling; }
    static int pathLatency (const P& p, int path) { return p.oversamplingLatencySamples[(size_t) path]; }
    static int switchState (const P& p) { return p.oversamplingSwitchState; }
    static double crossoverSampleRate (const P& p) { return p.crossoverSampleRate; }
    static int autoGainRampSamples (const P& p) { return p.autoGainRampSamples; }
    static float autoGainCorrectionDb (const P& p) { return p.autoGainCorrectionDb; }
    static float appliedAutoGainCorrectionDb (const P& p) { return p.appliedAutoGainCorrectionDb(); }
    static bool processIdleLong (const P& p) { return p.processIdleLong; }
    static bool stateResetPending (const P& p) { return p.stateResetPending.load(); }
    static void clearStateResetPending (P& p) { p.stateResetPending.store (false); }

    static void updateSnapshot (P& p) { p.updateRealtimeParameters(); }
    static int modeIndex (const P& p) { return p.modeIndex; }
    static float lowMidHz (const P& p) { return p.lowMidHz; }
    static float midHighHz (const P& p) { return p.midHighHz; }
    static float inputGain (const P& p) { return p.inputGain; }
    static float outputGain (const P& p) { return p.outputGain; }
    static float ffFbBlend (const P& p) { return p.ffFbBlend; }
    static float lowMidSmoothed (const P& p) { return p.lowMidSmoothed.getCurrentValue(); }
    static std::pair<float, float> appliedCrossover (const P& p) { return { p.appliedLowMidHz, p.appliedMidHighHz }; }

    // Band detectors and gain computer.
    using Dynamics = P::AdaptiveBandDynamics;
    static Dynamics& bandDynamics (P& p, int channel, int band)
    {
        return p.bandDynamics[(size_t) channel][(size_t) band];
    }
    static float feedbackLevel (const P& p, int channel, int band)
    {
        return p.feedbackLevel[(size_t) channel][(size_t) band];
    }
    static float bandPowerFast (const P& p, int band) { return p.bandPowerFast[(size_t) band]; }
    static float bandPowerSlow (const P& p, int band) { return p.bandPowerSlow[(size_t) band]; }
    static bool bandPowerPrimed (const P& p) { return p.bandPowerPrimed; }
    static float detectorHighPassHz (const P& p, int band) { return p.detectorHighPassHz[(size_t) band]; }
    static bool mixBusResyncPending (const P& p) { return p.mixBusResyncPending; }
    static float mixBusResyncRemaining (const P& p) { return p.mixBusResyncRemaining; }
    static void setMixBusResyncRemaining (P& p, float seconds) { p.mixBusResyncRemaining = seconds; }
    static float nextResyncRamp (P& p, float oversampledRate) { return p.nextResyncRamp (oversampledRate); }
    static void runMixBusResync (P& p, juce::AudioBuffer<float>& oversampled)
    {
        p.runMixBusResync (juce::dsp::AudioBlock<float> (oversampled));
    }
    static int silenceSamples (const P& p) { return p.silenceSamples; }
    static bool silenceArmed (const P& p) { return p.silenceArmed; }

    // Tone stages, driven one oversampled sample at a time. buildToneStages takes COLOR from the
    // parameters and clears every tone-stage state, as a rebuild followed by reset() would.
    static void buildToneStages (P& p, double oversampledRate)
    {
        buildCrossovers (p, oversampledRate);
        p.resetToneStages();
    }
    static void toneStages (P& p, float* samples, int numChannels, float warmth, int modeIndex, float oversampledRate)
    {
        p.modeIndex = modeIndex;
        p.setModeGlideTargets (true);
        float* channels[2] = { samples, samples + 1 };
        p.processToneStagesBlock (channels, numChannels, 1, warmth, 0.0f, p.makeToneCoefficients (oversampledRate));
    }

    // Auto gain: one K-weighting chain, and the end-of-chunk update fed with chosen sums.
    static float kWeighted (P& p, bool outputChain, int channel, float x)
    {
        auto& chains = outputChain ? p.outputLoudnessFilters : p.inputLoudnessFilters;
        return chains[(size_t) channel].process (x);
    }
    static void resetAutoGainFilters (P& p) { p.resetAutoGainFilters(); }
    static void updateAutoGain (P& p, double inputSum, double outputSum, int numSamples, int numChannels)
    {
        p.autoGainInputSum = inputSum;
        p.autoGainOutputSum = outputSum;
        p.updateAutoGainCorrection (numSamples, numChannels);
    }

    // Output stage and PROCESS idle.
    static int wetHoldSamples (const P& p) { return p.wetHoldSamples; }
    static float processMix (const P& p) { return p.processMixSmoothed.getCurrentValue(); }
    static float newestAlignmentEntry (const P& p, int channel)
    {
        return p.alignmentRing[(size_t) channel][(size_t) ((p.alignmentWriteIndex - 1) & P::ringMask)];
    }

    // Rebuilds the crossover network at an oversampled rate and splits one sample of one
    // channel into its three bands.
    static void buildCrossovers (P& p, double oversampledRate)
    {
        p.crossoverSampleRate = 0.0;
        p.updateRealtimeParameters();
        p.jumpSmoothersToTargets();
        p.updateCrossoversIfNeeded (oversampledRate);
    }
    static std::array<float, 3> split (P& p, int channel, float x)
    {
        const auto c = (size_t) channel;
        float low = 0, mid = 0, high = 0;
        p.crossover[c].process (x, low, mid, high);
        return { low, mid, high };
    }
};

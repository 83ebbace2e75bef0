#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>
#include <memory>
#include <vector>

// Loudness of a mono or stereo programme the way broadcast meters read it (ITU-R
// BS.1770-4, EBU R128): K-weighted power in 400 ms blocks with the absolute and relative
// gates for the integrated loudness, the spread of 3 s short-term values for the loudness
// range (EBU Tech 3342), and the true peak from a signal oversampled 4x (2x from 96 kHz).
// Both channels weigh 1; a mono programme is one channel, not two. The figures agree with
// libebur128's (the tests compare them).
struct LoudnessMeasurement
{
    static constexpr double silence = -std::numeric_limits<double>::infinity();

    double integratedLufs = silence; // -inf when no block passes the gates
    double loudnessRangeLu = 0.0;    // 0 when fewer than two short-term values pass the gates
    double truePeakDbtp = silence;
    double samplePeakDb = silence;

    // One value per 100 ms, for the window ending at that step; until a window is full it
    // covers the programme so far, so the curves show the programme from its first moment.
    std::vector<float> momentaryLufs; // 400 ms window
    std::vector<float> shortTermLufs; // 3 s window
};

// The measurement made as the audio passes, a block at a time: it keeps the filter states,
// the energies of the last 3 s, one power per gating block and window, and a running true
// peak, never the samples, so a programme of any length costs the same memory.
class LoudnessMeter
{
public:
    LoudnessMeter (double sampleRate, int numChannels);
    ~LoudnessMeter();

    void add (const juce::AudioBuffer<float>& audio, int start, int numSamples);

    // The figures for everything added; called once, after the last block.
    LoudnessMeasurement finish();

private:
    struct State;
    std::unique_ptr<State> state;
};

LoudnessMeasurement measureLoudness (const juce::AudioBuffer<float>& audio, double sampleRate);

// orlenta-bench-passes: the engine's passes beside the detector chain, each alone, next to its
// dependency floor: a loop of only the longest chain of dependent operations that the pass must
// go through from one sample to the next (a one-pole step for the tone stages, the detector
// chain's path for the band loop around it, an allpass section for the oversampler, a K-weighting
// section for the output side). A pass cannot run faster than its floor; where it runs well above it, what it costs is
// the number of its independent operations, not their latency. Figures are ns per oversampled
// sample at 2x (96 kHz), stereo, the band loop's with its detector chain inside
// (orlenta-bench-chain has the chain alone).
//
//   orlenta-bench-passes [rounds]

#include "ThreadTiming.h"
#include "engine/Engine.h"
#include "helpers/BandLoopRig.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace
{
using namespace orlenta::engine;
using bench_timing::medianNanosecondsPerSample;

constexpr double hostRate = 48000.0;
constexpr int factor = 2;
constexpr double oversampledRate = hostRate * factor;
constexpr int hostBlock = 512, block = hostBlock * factor;
constexpr int blocksPerRound = 200;

// Drum-like programme: bursts of noise over a low sine, at -12 dBFS or so.
void fillProgramme (juce::AudioBuffer<float>& audio, double rate, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const float burst = (i % (int) (0.25 * rate)) < (int) (0.03 * rate) ? 0.5f : 0.05f;
        const float low = 0.2f * (float) std::sin (2.0 * 3.141592653589793 * 60.0 * i / rate);
        for (int c = 0; c < audio.getNumChannels(); ++c)
            audio.setSample (c, i, low + burst * noise (random));
    }
}

// A chain of the given step through numSamples samples, each step waiting on the one before.
template <typename Step>
double floorOf (Step step, int samples, int rounds)
{
    std::vector<float> input ((size_t) block);
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    for (auto& x : input)
        x = noise (random);
    volatile float sink = 0.0f;
    return medianNanosecondsPerSample (
        [&] {
            float state = sink;
            for (int n = 0; n < samples / block; ++n)
                for (int i = 0; i < block; ++i)
                    state = step (input[(size_t) i], state);
            sink = state;
        },
        samples, rounds);
}

struct Row
{
    const char* name;
    double ns, floorNs;
};

Row toneStages (int rounds)
{
    ToneStages tones;
    tones.prepare (oversampledRate);
    tones.setTargets (0.6f, 2);
    Smoother warmth;
    warmth.setCurrentAndTargetValue (0.5f);
    juce::AudioBuffer<float> source (2, block), audio (2, block);
    fillProgramme (source, oversampledRate, 1);
    const double ns = medianNanosecondsPerSample (
        [&] {
            for (int n = 0; n < blocksPerRound; ++n)
            {
                audio.makeCopyOf (source, true);
                tones.process (audio.getArrayOfWritePointers(), 2, block, warmth, factor);
            }
        },
        blocksPerRound * block, rounds);
    const float gain = 0.0036f;
    const double floor = floorOf (
        [gain] (float x, float state) {
            orlenta::filters::onePoleLowPass (x, gain, state);
            return state;
        },
        blocksPerRound * block, rounds);
    return { "tone stages", ns, floor };
}

Row bandLoop (int rounds)
{
    testing_helpers::BandLoopRig rig ({ { "MODE", 2.0f } }, hostRate, factor);
    juce::AudioBuffer<float> source (2, block), audio (2, block);
    fillProgramme (source, oversampledRate, 2);
    const double ns = medianNanosecondsPerSample (
        [&] {
            for (int n = 0; n < blocksPerRound; ++n)
            {
                audio.makeCopyOf (source, true);
                rig.run (audio);
            }
        },
        blocksPerRound * block, rounds);
    // Its floor is the detector chain's, which runs inside it (orlenta-bench-chain).
    const double floor = 0.0;
    return { "band loop with the chain", ns, floor };
}

Row oversampling (int rounds)
{
    juce::dsp::Oversampling<float> oversampler (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                                false);
    oversampler.setUsingIntegerLatency (true);
    oversampler.initProcessing ((size_t) hostBlock);
    juce::AudioBuffer<float> audio (2, hostBlock);
    fillProgramme (audio, hostRate, 3);
    const double ns = medianNanosecondsPerSample (
        [&] {
            for (int n = 0; n < blocksPerRound; ++n)
            {
                juce::dsp::AudioBlock<float> host (audio);
                oversampler.processSamplesUp (host);
                oversampler.processSamplesDown (host);
            }
        },
        blocksPerRound * block, rounds);
    // One first-order allpass section of the polyphase filters: y = c (x - y1) + x1.
    const double floor =
        floorOf ([] (float x, float state) { return 0.46f * (x - state) + x * 0.5f; }, blocksPerRound * block, rounds);
    return { "oversampling up and down", ns, floor };
}

Row outputSide (int rounds)
{
    DelayRings rings;
    rings.prepare (2, hostBlock);
    InputStage input;
    AutoGain autoGain;
    autoGain.prepare (hostRate);
    autoGain.restart (true, 0);
    OutputStage output;
    Smoother inputGain, processMix, switchGain, outputGain, makeupGain;
    for (auto* s : { &inputGain, &processMix, &switchGain, &outputGain, &makeupGain })
        s->setCurrentAndTargetValue (1.0f);
    juce::AudioBuffer<float> source (2, hostBlock), audio (2, hostBlock);
    fillProgramme (source, hostRate, 4);
    const OutputStage::Gains gains { processMix, switchGain, outputGain, makeupGain, 1.0f };
    const double ns = medianNanosecondsPerSample (
        [&] {
            for (int n = 0; n < blocksPerRound; ++n)
            {
                audio.makeCopyOf (source, true);
                input.process (audio, inputGain, rings, 78);
                autoGain.measureInput (audio);
                output.process (audio, false, rings, 4, 78, gains, &autoGain);
                autoGain.finishChunk (hostBlock, 2, GainCompMode::both, true);
            }
        },
        blocksPerRound * block, rounds);
    // The K-weighting's second-order section: y = b0 x + s0, s0 = b1 x - a1 y + s1.
    const double floor = floorOf (
                             [] (float x, float state) {
                                 const float y = 1.5f * x + state;
                                 return 0.9f * x - 1.6f * y + 0.2f * x;
                             },
                             blocksPerRound * block, rounds)
                         / factor;
    return { "input, output, auto gain", ns, floor };
}
} // namespace

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 9;
    std::printf ("the engine's passes, ns per oversampled sample at 2x (96 kHz, stereo), median of %d rounds\n",
                 rounds);
    std::printf ("  %-26s %8s %8s %8s\n", "pass", "time", "floor", "ratio");
    for (const auto& row : { toneStages (rounds), bandLoop (rounds), oversampling (rounds), outputSide (rounds) })
        if (row.floorNs > 0.0)
            std::printf ("  %-26s %8.2f %8.2f %8.2f\n", row.name, row.ns, row.floorNs, row.ns / row.floorNs);
        else
            std::printf ("  %-26s %8.2f   (floor: the detector chain's, below)\n", row.name, row.ns);
    return 0;
}

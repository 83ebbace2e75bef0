#pragma once

#include "PluginProcessor.h"

#include <vector>

// A restless host for the soak: between blocks it automates parameters the way automation
// lanes do (small moves every block), and now and then makes a jump: a preset load, an
// OVERSAMPLING switch, another choice of mode or detector, a switch toggled, a knob moved
// at once. The caller learns which blocks began with a jump, since the audio may change
// audibly there.
class SoakHost
{
public:
    SoakHost (TessaryAudioProcessor& processor, const std::vector<juce::MemoryBlock>& presets, juce::int64 seed);

    struct Change
    {
        bool jumped = false;
        juce::String what; // the jump's kind and the parameter it moved, for the report
    };

    // Called once before every block.
    Change beforeBlock();

    int presetLoads = 0, oversamplingSwitches = 0, otherJumps = 0;
    juce::int64 smoothMoves = 0;

private:
    TessaryAudioProcessor& processor;
    const std::vector<juce::MemoryBlock>& presets;
    juce::Random random;
    std::vector<juce::RangedAudioParameter*> continuous, discrete;
    std::vector<float> targets;
    juce::RangedAudioParameter* oversampling = nullptr;
};

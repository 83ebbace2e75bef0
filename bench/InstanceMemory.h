#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// What one more ORLENTA instance costs in memory, without and with its editor open: the
// growth of the process's resident set while `count` instances are created, prepared and
// play a second of the programme, and then while their editors open in windows and paint,
// each divided by `count`. One-time costs that instances share (the typefaces, the
// framework's caches) are spread over them, as in a session of many instances.
struct InstanceMemory
{
    int instances = 0;
    double instanceMiB = 0.0; // per instance, editor closed
    double editorMiB = 0.0;   // per open editor, on top
    int editorsPainted = 0;   // editors that had painted when measured
};

InstanceMemory measureInstanceMemory (const juce::AudioBuffer<float>& programme, double sampleRate, int blockSize,
                                      int count);

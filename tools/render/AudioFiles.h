#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

// Reading and writing the renderer's audio files. Writes go to a temporary file beside the
// target that replaces it only once complete, so an interrupted run leaves no half file.
struct LoadedAudio
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    int bitDepth = 0;
    juce::String error;
};

LoadedAudio readAudioFile (const juce::File& file);

// Writes 16- or 24-bit integer or 32-bit samples (float in WAV, integer in AIFF). When
// shouldCancel answers true during the write, the temporary file is deleted, the target is
// left as it was and the result is "interrupted". Returns an error message, or an empty
// string on success.
juce::String writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                             int bitDepth, const std::function<bool()>& shouldCancel = {});

// Whether the renderer reads files with this name's extension (.wav, .aif, .aiff).
bool hasReadableAudioExtension (const juce::File& file);

// Whether the extension names an audio format at all, readable or not: folders are
// scanned for these, so a FLAC among WAVs gets its own clear message.
bool hasAudioExtension (const juce::File& file);

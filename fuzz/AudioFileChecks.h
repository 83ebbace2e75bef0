#pragma once

#include "render/AudioFiles.h"

#include <cstdio>
#include <unistd.h>

// What must hold for any bytes handed to orlenta-render as an audio file. Opening either fails
// with a reason or gives a mono or stereo file at a positive rate; every read then either
// fails with a reason or delivers at most the frames asked for, all of them finite numbers.
// Never a crash, a hang or a read outside the buffers. Returns the rule the bytes broke, or an
// empty string; the fuzzers abort on it, the test suite replays the corpora through it.
namespace audio_file_checks
{
inline juce::String brokenRule (std::unique_ptr<AudioFileReader> reader, const juce::String& error, int framesPerRead,
                                int maxFrames)
{
    if (reader == nullptr)
        return error.isEmpty() ? "a file was refused without a reason" : "";

    const auto& info = reader->info();
    if (info.numChannels < 1 || info.numChannels > 2 || info.sampleRate <= 0.0 || info.numFrames <= 0)
        return "an opened file has no usable channels, rate or length";

    juce::AudioBuffer<float> block (info.numChannels, framesPerRead);
    for (int total = 0; total < maxFrames; total += framesPerRead)
    {
        const int n = reader->read (block, framesPerRead);
        if (n < 0)
            return reader->error().isEmpty() ? "a read failed without a reason" : "";
        if (n > framesPerRead)
            return "a read delivered more frames than asked for";
        for (int c = 0; c < info.numChannels; ++c)
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (block.getSample (c, i)))
                    return "a read delivered a sample that is not a finite number";
        if (n < framesPerRead)
            break;
    }
    return {};
}

// The bytes as the fuzzers hand them over, in memory.
inline juce::String brokenReaderRule (const void* data, size_t size, int framesPerRead, int maxFrames)
{
    juce::String error;
    auto reader = AudioFileReader::openMemory (data, size, error);
    return brokenRule (std::move (reader), error, framesPerRead, maxFrames);
}

// The bytes as a file on disk, the way orlenta-render opens its inputs: behind an ID3 tag,
// libsndfile's open of a file counts its position otherwise than its open of memory, and can
// loop where that one stops. The file is this process's own, written again for each input.
inline juce::String brokenFileReaderRule (const void* data, size_t size, int framesPerRead, int maxFrames)
{
    static const struct Scratch
    {
        juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("orlenta-audio-check-" + juce::String (getpid()) + ".wav");
        ~Scratch() { file.deleteFile(); }
    } scratch;
    const auto& file = scratch.file;
    if (auto* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb"))
    {
        const bool written = std::fwrite (data, 1, size, out) == size;
        if (std::fclose (out) != 0 || ! written)
            return {}; // no room to write it: nothing to check
    }
    juce::String error;
    auto reader = AudioFileReader::open (file, error);
    return brokenRule (std::move (reader), error, framesPerRead, maxFrames);
}
} // namespace audio_file_checks

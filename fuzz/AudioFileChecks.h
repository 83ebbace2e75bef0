#pragma once

#include "render/AudioFiles.h"

// What must hold for any bytes handed to orlenta-render as an audio file. Opening either fails
// with a reason or gives a mono or stereo file at a positive rate; every read then either
// fails with a reason or delivers at most the frames asked for, all of them finite numbers.
// Never a crash, a hang or a read outside the buffers. Returns the rule the bytes broke, or an
// empty string; the fuzzers abort on it, the test suite replays the corpora through it.
namespace audio_file_checks
{
inline juce::String brokenReaderRule (const void* data, size_t size, int framesPerRead, int maxFrames)
{
    juce::String error;
    const auto reader = AudioFileReader::openMemory (data, size, error);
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
} // namespace audio_file_checks

#include "render/AudioFiles.h"

#include <cstdio>
#include <cstdlib>

// Any bytes as an audio file handed to orlenta-render. Opening either fails with a reason or
// gives a mono or stereo file at a positive rate; every read then either fails with a
// reason or delivers at most the frames asked for, all of them finite numbers. Never a
// crash, a hang or a read outside the buffers.

namespace
{
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "broken rule: %s\n", what);
    std::abort();
}

// A claimed length of hours costs the fuzzer time, not coverage: reading stops here.
constexpr int framesPerRead = 4096, maxFrames = 1 << 20;
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String error;
    const auto reader = AudioFileReader::openMemory (data, size, error);
    if (reader == nullptr)
    {
        if (error.isEmpty())
            fail ("a file was refused without a reason");
        return 0;
    }

    const auto& info = reader->info();
    if (info.numChannels < 1 || info.numChannels > 2 || info.sampleRate <= 0.0 || info.numFrames <= 0)
        fail ("an opened file has no usable channels, rate or length");

    juce::AudioBuffer<float> block (info.numChannels, framesPerRead);
    for (int total = 0; total < maxFrames;)
    {
        const int n = reader->read (block, framesPerRead);
        if (n < 0)
        {
            if (reader->error().isEmpty())
                fail ("a read failed without a reason");
            break;
        }
        if (n > framesPerRead)
            fail ("a read delivered more frames than asked for");
        for (int c = 0; c < info.numChannels; ++c)
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (block.getSample (c, i)))
                    fail ("a read delivered a sample that is not a finite number");
        if (n < framesPerRead)
            break;
        total += n;
    }
    return 0;
}

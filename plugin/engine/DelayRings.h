#pragma once

#include "engine/EngineTypes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>

namespace orlenta::engine
{
// Delay rings that share one write position: a sample is written at the position and read back
// any number of samples (up to ringSize - 1) earlier. The position moves once per sample for all
// rings of the set together.
template <int numRings>
class RingSet
{
public:
    static constexpr int ringSize = 8192;
    static constexpr int ringMask = ringSize - 1;

    // Writes x to a ring and reads the sample written delay samples before it.
    float push (int ring, float x, int delay) noexcept
    {
        auto& r = rings[(size_t) ring];
        r[(size_t) writeIndex] = x;
        return r[(size_t) ((writeIndex - delay) & ringMask)];
    }

    // A run of samples through one ring: the same as push for each sample with the position one
    // further each time (out may be in). Every ring of the set takes the same run, then
    // advance (n). Moved in blocks no longer than the delay, so that every sample a block reads
    // was written before it: a block is read, then written. Delays shorter than a short block go
    // sample by sample.
    void pushRun (int ring, const float* in, float* out, int n, int delay) noexcept
    {
        auto& r = rings[(size_t) ring];
        constexpr int blockLength = 64, shortestBlock = 16;
        if (delay < shortestBlock)
        {
            for (int i = 0; i < n; ++i)
            {
                const int position = (writeIndex + i) & ringMask;
                r[(size_t) position] = in[i];
                out[i] = r[(size_t) ((position - delay) & ringMask)];
            }
            return;
        }
        float delayed[blockLength];
        for (int done = 0; done < n;)
        {
            const int m = juce::jmin (n - done, delay, blockLength);
            const int position = (writeIndex + done) & ringMask;
            copyOut (r, (position - delay) & ringMask, delayed, m);
            copyIn (in + done, r, position, m);
            std::copy (delayed, delayed + m, out + done);
            done += m;
        }
    }

    void pushRun (int ring, float* x, int n, int delay) noexcept { pushRun (ring, x, x, n, delay); }

    // The sample written last to a ring.
    float newest (int ring) const noexcept { return rings[(size_t) ring][(size_t) ((writeIndex - 1) & ringMask)]; }

    void advance (int n = 1) noexcept { writeIndex = (writeIndex + n) & ringMask; }

    // Silence in every ring, from the start.
    void clear() noexcept
    {
        for (auto& ring : rings)
            ring.fill (0.0f);
        writeIndex = 0;
    }

private:
    using Ring = std::array<float, ringSize>;

    static void copyOut (const Ring& r, int from, float* to, int m) noexcept
    {
        const int first = juce::jmin (m, ringSize - from);
        std::copy (r.begin() + from, r.begin() + from + first, to);
        std::copy (r.begin(), r.begin() + (m - first), to + first);
    }

    static void copyIn (const float* from, Ring& r, int to, int m) noexcept
    {
        const int first = juce::jmin (m, ringSize - to);
        std::copy (from, from + first, r.begin() + to);
        std::copy (from + first, from + m, r.begin());
    }

    std::array<Ring, numRings> rings {};
    int writeIndex = 0;
};

// The engine's delays, and the chunk buffers that go with them.
//   bypassDryRing     the raw input, delayed by the latency for the host's bypass
//   dryReferenceRing  the input after INPUT, delayed by the latency: PROCESS off's dry side
//   alignmentRing     the processed side, delayed up to the longer path's latency
//   lookaheadRing     each band of each channel at the oversampled rate (lane order), so the
//                     detectors' gains arrive ahead of the audio
struct DelayRings
{
    static constexpr int ringMask = RingSet<1>::ringMask;

    RingSet<maxChannels> bypassDryRing, dryReferenceRing, alignmentRing;
    RingSet<maxChannels * numBands> lookaheadRing;

    // Per chunk: the bypass output read from bypassDryRing, and the post-INPUT input that goes
    // into dryReferenceRing.
    juce::AudioBuffer<float> bypassDryBuffer, inputCopyBuffer;

    void prepare (int numChannels, int maxChunkSamples)
    {
        bypassDryBuffer.setSize (numChannels, maxChunkSamples);
        inputCopyBuffer.setSize (numChannels, maxChunkSamples);
        bypassDryBuffer.clear();
        inputCopyBuffer.clear();
        reset();
    }

    void reset() noexcept
    {
        bypassDryRing.clear();
        dryReferenceRing.clear();
        alignmentRing.clear();
        lookaheadRing.clear();
    }
};
} // namespace orlenta::engine

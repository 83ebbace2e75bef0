#pragma once

#include <cstdint>
#include <vector>

namespace orlenta::engine
{
// Where the host's input pauses and where programme comes back, sample by sample. A sample is
// silent while the input's mean power over the last 10 ms (all channels, before INPUT) is below
// -70 dB; 50 ms of silent input make a pause. The Mix Bus resync starts exactly where programme
// starts, so the engine ends a chunk before such a sample: neither the host's block size nor
// the silence a host plays before the programme (a DAW's export pre-roll) may move it.
//
// The power is summed in fixed point, so the running sum over the window is exact: it comes
// back to zero after any programme, and every sample is judged the same however the input was
// cut.
class SilenceWatch
{
public:
    // The window and the pause for the host rate (sizes the window; allocates).
    void prepare (double hostRate);

    // Nothing heard yet: the window silent, no pause counted.
    void reset() noexcept;

    // What the next sample is, before it is walked.
    struct Onset
    {
        bool programme = false; // not silent
        bool resumes = false;   // not silent, after a pause
    };
    Onset next (const float* const* channels, int numChannels) const noexcept;

    // Walks up to maxLength samples (at least one) and returns how many it took. With
    // endBeforeProgramme, it stops before a sample where programme starts after silent input, so
    // that the sample begins the next chunk.
    int walk (const float* const* channels, int numChannels, int maxLength, bool endBeforeProgramme) noexcept;

    // Consecutive silent samples so far (at most 2^26).
    int silentSamples() const noexcept { return silentRun; }
    // Silent samples that make a pause: 50 ms of silence after the last sound, the first 10 ms
    // of which the window still holds it.
    int pauseSamples() const noexcept { return minimumSilentRun; }

private:
    std::int64_t powerOf (const float* const* channels, int numChannels, int index) const noexcept;
    bool silentWith (std::int64_t windowSum, int numChannels) const noexcept;

    std::vector<std::int64_t> window; // each sample's power, summed over its channels
    std::int64_t windowSum = 0;
    int position = 0;
    int silentRun = 0;
    int minimumSilentRun = 1;
};
} // namespace orlenta::engine

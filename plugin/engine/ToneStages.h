#pragma once

#include "engine/TonePipeline.h"

namespace orlenta::engine
{
// COLOR, WARMTH and the drive stage with its soft ceiling, at the oversampled rate, after the
// bands are summed. The stages keep state from sample to sample but feed nothing back into the
// band dynamics, so they run over a whole block after the band loop.
class ToneStages
{
public:
    // Coefficients for the oversampled rate; every state cleared.
    void prepare (double oversampledRate) noexcept;

    // Every state cleared; the COLOR and MODE glides start at their next targets.
    void reset() noexcept;

    // Only the audio held in the filters is dropped; the envelopes and powers carry on.
    void forgetAudio() noexcept;

    // Per chunk: COLOR (0..1) and the MODE's drive glide toward these; after a prepare or a
    // reset they start there instead.
    void setTargets (float colorAmount, int modeIndex) noexcept;

    // COLOR, WARMTH and the drive stage over an oversampled block (factor oversampled samples
    // per host sample), in place; WARMTH's host-rate glide is advanced once per host sample.
    void process (float* const* channels, int numChannels, int numSamples, Smoother& warmthGlide, int factor) noexcept;

    // The length of the tiles a block goes through the passes in.
    static constexpr int tileLength = tone_passes::tileLength;

private:
    tone_passes::Coefficients coefficients;
    tone_passes::State state;
    bool glidesStarted = false;
};
} // namespace orlenta::engine

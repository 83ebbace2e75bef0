#pragma once

#include "dsp/InlineFilters.h"
#include "engine/EngineTypes.h"
#include "engine/ParameterSnapshot.h"

#include <array>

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
    static constexpr int tileLength = 64;

private:
    // One tile on its way through the passes: its samples in place, and what COLOR hands WARMTH.
    struct Tile
    {
        int count = 0, numChannels = 1, other = 0; // `other` is channel 0 again for mono
        float* samples[2] {};
        float colored[2][tileLength];
    };

    void colorPass (Tile& tile) noexcept;
    void warmthPass (Tile& tile, Smoother& warmthGlide, float& previousWarmth, int factor) noexcept;
    void followWarmthPowers (float powerLow, float powerTotal) noexcept;
    void driveAndCeilingPass (Tile& tile) noexcept;

    struct ColorCoefficients
    {
        float g55 = 0, g240 = 0, g60 = 0, g4500 = 0, g5 = 0, g6500 = 0, envelopeRise = 0, envelopeFall = 0;
    };
    struct EnvelopeCoefficients
    {
        float warmthRise = 0, warmthFall = 0, driveRise = 0, driveFall = 0;
    };

    ColorCoefficients colorCoefficients;
    EnvelopeCoefficients envelopes;
    std::array<std::array<float, 7>, maxChannels> colorState {};
    float colorCrestEnvelope = 0.0f;
    std::array<filters::OnePole, maxChannels> warmthLowPass, warmthHighCut;
    float warmthPowerLow = 1.0e-8f, warmthPowerTotal = 1.0e-8f;
    bool warmthPowerPrimed = false;
    float outputPowerEnvelope = 1.0e-8f;

    // COLOR moves over 50 ms, and a new MODE's drive over 20 ms, at the oversampled rate: taken at
    // once, either steps the waveform of anything loud, which is a click.
    Smoother colorSmoothed, driveDepthGlide, driveMixGlide;
    bool glidesStarted = false;
};
} // namespace orlenta::engine

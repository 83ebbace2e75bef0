#pragma once

#include "dsp/ChannelLanes.h"
#include "dsp/Curves.h"
#include "dsp/FloatLog.h"
#include "dsp/FloatTanh.h"
#include "dsp/InlineFilters.h"
#include "engine/EngineTypes.h"
#include "engine/ParameterSnapshot.h"

#include <array>

// The passes of the tone stages (ToneStages.h) over one tile, in signal order: COLOR's bands and
// its crest envelope, COLOR's curve, COLOR's harmonics, WARMTH's low band and powers, WARMTH's
// easing, WARMTH's lift and top softening, the drive's level, and the drive's saturation with the
// soft ceiling. The sample steps carry state from one sample to the next; the tile passes between
// them hold none and run over the whole tile at once, which the compiler turns into SIMD code.
//
// The steps of different passes share no state, so any of them may run on one tile while
// another runs on the next: what matters is that each goes through its own samples in order. The
// sample steps run both channels' filters in the lanes of one register (dsp/ChannelLanes.h), and
// a tile keeps its channels interleaved per sample.
namespace orlenta::engine::tone_passes
{
inline constexpr int tileLength = 64;

// Per oversampled rate.
struct Coefficients
{
    float g55 = 0, g240 = 0, g60 = 0, g4500 = 0, g5 = 0, g6500 = 0; // COLOR's one-pole gains
    float colorRise = 0, colorFall = 0;                             // COLOR's crest envelope
    float warmthLowGain = 0, warmthHighCutGain = 0;                 // WARMTH's one-poles
    float warmthRise = 0, warmthFall = 0, driveRise = 0, driveFall = 0;
};

// Everything the sample steps carry from one sample to the next: the filters' states, the
// envelopes and the glides. A block takes a copy of it into registers and stores it back.
struct State
{
    dsp::ChannelLanes color[7] {};
    float colorCrestEnvelope = 0.0f;
    dsp::ChannelLanes warmthLow {}, warmthHighCut {};
    float warmthPowerLow = 1.0e-8f, warmthPowerTotal = 1.0e-8f;
    bool warmthPowerPrimed = false;
    float outputPowerEnvelope = 1.0e-8f;

    // COLOR moves over 50 ms, and a new MODE's drive over 20 ms, at the oversampled rate: taken at
    // once, either steps the waveform of anything loud, which is a click.
    Smoother colorGlide, driveDepthGlide, driveMixGlide;
};

// One tile on its way through the passes: its samples in place, and what each pass hands the
// next, the channels interleaved per sample (channel c of sample i at i * numChannels + c).
template <int numChannels>
struct Tile
{
    static constexpr int size = tileLength * numChannels;
    int count = 0;
    float* samples[numChannels] {};

    float color[tileLength], peak[tileLength], envelope[tileLength];
    float input[size], mid[size], body[size], curve[size];
    float harmonicAmount[tileLength], bodyAmount[tileLength];
    float colored[size], low[size];
    float warmth[tileLength], powerLow[tileLength], powerTotal[tileLength], ease[tileLength];
    bool anyWarmth = false;
    float outputEnvelope[tileLength], mixTarget[tileLength], depthTarget[tileLength];
};

namespace detail
{
using dsp::smoothstep;
using filters::onePoleLowPass;

// A slightly asymmetric curve for COLOR's harmonics: slope 1 and value 0 at the origin.
inline const float colorBias0 = fastmath::floatTanh (0.12f);
inline const float colorBias1 = 1.0f / (4.0f * (1.0f - colorBias0 * colorBias0));

// A one-pole envelope: the rise coefficient while the input is above it.
inline float follow (float x, float envelope, float rise, float fall) noexcept
{
    return x + (envelope - x) * (x > envelope ? rise : fall);
}

// Rounds the magnitude off from 0.9 (slope 1) to 0.985 (slope 0) along a cubic Hermite curve.
// Written as selects between computed values, without branches, so a loop over it is SIMD code.
inline float softCeiling (float x) noexcept
{
    const float a = std::abs (x);
    const float t = (a - 0.9f) / 0.1f;
    const float t2 = t * t, t3 = t2 * t;
    const float curve =
        0.9f * (2.0f * t3 - 3.0f * t2 + 1.0f) + 0.1f * (t3 - 2.0f * t2 + t) + 0.985f * (3.0f * t2 - 2.0f * t3);
    const float shaped = a < 1.0f ? curve : 0.985f;
    return a <= 0.9f ? x : std::copysign (shaped, x);
}
} // namespace detail

//==============================================================================
// COLOR, sample step: the 55..240 Hz body, the mid range, and the mid range's peak and power
// envelope across the channels.
template <int numChannels>
inline void colorBands (State& s, const Coefficients& k, Tile<numChannels>& t, int i) noexcept
{
    using namespace dsp;
    using filters::onePoleLowPass;
    t.color[i] = s.colorGlide.getNextValue();
    const auto x = gatherChannels<numChannels> (t.samples, i);
    storeChannels<numChannels> (x, t.input + i * numChannels);
    const auto l55 = onePoleLowPass (x, k.g55, s.color[0]);
    const auto l240 = onePoleLowPass (x, k.g240, s.color[1]);
    storeChannels<numChannels> ((l240 - l55) * 1.5945946f, t.body + i * numChannels);
    const auto l60 = onePoleLowPass (x, k.g60, s.color[2]);
    const auto mid = onePoleLowPass (x - l60, k.g4500, s.color[3]);
    storeChannels<numChannels> (mid, t.mid + i * numChannels);

    const auto magnitude = dsp::abs (mid);
    const float a = numChannels > 1 ? juce::jmax (magnitude[0], magnitude[1]) : magnitude[0];
    s.colorCrestEnvelope = detail::follow (a * a, s.colorCrestEnvelope, k.colorRise, k.colorFall);
    t.peak[i] = a;
    t.envelope[i] = s.colorCrestEnvelope;
}

// COLOR, tile pass: the amounts (peaks with a crest factor of 4 or more get 60 % less
// harmonics) and the harmonics' curve.
template <int numChannels>
inline void colorCurve (Tile<numChannels>& t) noexcept
{
    using detail::smoothstep;
    for (int i = 0; i < t.count; ++i)
    {
        const float crest = t.peak[i] / (std::sqrt (t.envelope[i]) + 1.0e-6f);
        const float transient = smoothstep (juce::jlimit (0.0f, 1.0f, (crest - 2.0f) / 2.0f));
        t.harmonicAmount[i] = 0.25f * t.color[i] * (1.0f - 0.6f * transient);
        t.bodyAmount[i] = 0.17489755f * t.color[i];
    }
    for (int j = 0; j < t.count * numChannels; ++j)
        t.curve[j] = fastmath::floatTanh (4.0f * t.mid[j] + 0.12f);
}

// COLOR, sample step: the harmonics kept out of the top octaves (and free of DC), then the
// harmonics and the body added.
template <int numChannels>
inline void colorHarmonics (State& s, const Coefficients& k, Tile<numChannels>& t, int i) noexcept
{
    using namespace dsp;
    using filters::onePoleLowPass;
    const int at = i * numChannels;
    const auto m = loadChannels<numChannels> (t.mid + at);
    const auto curve = loadChannels<numChannels> (t.curve + at);
    const auto shaped = select (m == 0.0f, ChannelLanes {}, (curve - detail::colorBias0) * detail::colorBias1);
    const auto residual = shaped - m;
    const auto highPassed = residual - onePoleLowPass (residual, k.g5, s.color[4]);
    const auto filtered = onePoleLowPass (onePoleLowPass (highPassed, k.g6500, s.color[5]), k.g6500, s.color[6]);
    const auto body = loadChannels<numChannels> (t.body + at);
    const auto colored =
        loadChannels<numChannels> (t.input + at) + (t.bodyAmount[i] * body + t.harmonicAmount[i] * filtered);
    storeChannels<numChannels> (colored, t.colored + at);
}

// WARMTH, before its first sample step: its glide runs at the host rate and moves in equal steps
// between host samples, the same way whatever the chunk (tiles start on host samples).
template <int numChannels>
inline void warmthGlide (Tile<numChannels>& t, Smoother& glide, float& previous, int factor) noexcept
{
    for (int step = 0; step < t.count; step += factor)
    {
        const float next = glide.getNextValue();
        for (int sub = 0; sub < factor; ++sub)
            t.warmth[step + sub] = previous + (next - previous) * (float) sub / (float) factor;
        previous = next;
    }
    t.anyWarmth = false;
    for (int i = 0; i < t.count; ++i)
    {
        t.warmth[i] = juce::jlimit (0.0f, 1.0f, t.warmth[i]);
        t.anyWarmth = t.anyWarmth || t.warmth[i] != 0.0f;
    }
}

// WARMTH, sample step: the low band, and the bass and total power the easing follows (the first
// sample after a reset sets them).
template <int numChannels>
inline void warmthPowers (State& s, const Coefficients& k, Tile<numChannels>& t, int i) noexcept
{
    using namespace dsp;
    using filters::onePoleLowPass;
    const int at = i * numChannels;
    const auto colored = loadChannels<numChannels> (t.colored + at);
    const auto low = onePoleLowPass (colored, k.warmthLowGain, s.warmthLow);
    storeChannels<numChannels> (low, t.low + at);

    const auto lowSquares = low * low, coloredSquares = colored * colored;
    const float pl = (lowSquares[0] + otherChannel<numChannels> (lowSquares)) * 0.5f;
    const float pt = (coloredSquares[0] + otherChannel<numChannels> (coloredSquares)) * 0.5f;
    if (s.warmthPowerPrimed)
    {
        s.warmthPowerLow = detail::follow (pl, s.warmthPowerLow, k.warmthRise, k.warmthFall);
        s.warmthPowerTotal = detail::follow (pt, s.warmthPowerTotal, k.warmthRise, k.warmthFall);
    }
    else
    {
        s.warmthPowerLow = juce::jmax (1.0e-12f, pl);
        s.warmthPowerTotal = juce::jmax (1.0e-12f, pt);
        s.warmthPowerPrimed = true;
    }
    t.powerLow[i] = s.warmthPowerLow;
    t.powerTotal[i] = s.warmthPowerTotal;
}

// WARMTH, tile pass: the bass lift eased by the bass share of the power (in float, dsp/FloatLog.h),
// the full lift at -14 dB or less, 55 % less at -4 dB or more. It only scales the lift, which WARMTH 0 (the
// default) takes out whole: no logarithms then.
template <int numChannels>
inline void warmthEasing (Tile<numChannels>& t) noexcept
{
    if (! t.anyWarmth)
    {
        std::fill (t.ease, t.ease + t.count, 1.0f);
        return;
    }
    for (int i = 0; i < t.count; ++i)
    {
        const float bassShareDb = fastmath::floatDecibelsFromPower (juce::jmax (1.0e-12f, t.powerLow[i])
                                                                    / juce::jmax (1.0e-12f, t.powerTotal[i]));
        const float u =
            juce::jlimit (0.0f, 1.0f, (juce::jmin (0.0f, juce::jmax (-30.0f, bassShareDb)) + 14.0f) / 10.0f);
        t.ease[i] = t.warmth[i] != 0.0f ? 1.0f - 0.55f * detail::smoothstep (u) : 1.0f;
    }
}

// WARMTH, sample step: the bass lift and a gentle top softening, into the tile's samples.
template <int numChannels>
inline void warmthLift (State& s, const Coefficients& k, Tile<numChannels>& t, int i) noexcept
{
    using namespace dsp;
    using filters::onePoleLowPass;
    const int at = i * numChannels;
    const float w = t.warmth[i];
    const auto colored = loadChannels<numChannels> (t.colored + at);
    const auto low = loadChannels<numChannels> (t.low + at);
    const auto lifted = colored + low * w * 0.2882496f * t.ease[i];
    const auto highCut = onePoleLowPass (lifted, k.warmthHighCutGain, s.warmthHighCut);
    scatterChannels<numChannels> ((lifted - (lifted - highCut) * 0.09842886f * w) * (1.0f - 0.01372051f * w), t.samples,
                                  i);
}

// The drive, sample step: the level of what WARMTH hands on, and the MODE's depth and mix
// gliding.
template <int numChannels>
inline void driveLevel (State& s, const Coefficients& k, Tile<numChannels>& t, int i) noexcept
{
    constexpr int o = numChannels > 1 ? 1 : 0;
    const float outputPower = (t.samples[0][i] * t.samples[0][i] + t.samples[o][i] * t.samples[o][i]) * 0.5f;
    s.outputPowerEnvelope = detail::follow (outputPower, s.outputPowerEnvelope, k.driveRise, k.driveFall);
    t.outputEnvelope[i] = s.outputPowerEnvelope;
    t.mixTarget[i] = s.driveMixGlide.getNextValue();
    t.depthTarget[i] = s.driveDepthGlide.getNextValue();
}

// The drive, tile pass: it grows from -18 dB to -6 dB of level and stays put outside (the
// logarithm, in float, dsp/FloatLog.h, is only used in between; the bounds sit just outside,
// beyond the approximation's error); saturation that grows with it, then the soft ceiling, in place.
template <int numChannels>
inline void driveAndCeiling (Tile<numChannels>& t) noexcept
{
    float mix[tileLength], drive[tileLength];
    for (int i = 0; i < t.count; ++i)
    {
        const float e = t.outputEnvelope[i];
        const float levelDb = fastmath::floatDecibelsFromPower (juce::jmax (1.0e-12f, e));
        const float between = detail::smoothstep (juce::jlimit (0.0f, 1.0f, (levelDb + 18.0f) / 12.0f));
        const float amount = (e >= 0.01584f && e <= 0.2513f) ? between : (e > 0.2513f ? 1.0f : 0.0f);
        mix[i] = t.mixTarget[i] * amount;
        drive[i] = 1.0f + t.depthTarget[i] * amount;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        float* samples = t.samples[c];
        float saturation[tileLength];
        for (int i = 0; i < t.count; ++i)
            saturation[i] = fastmath::floatTanh (samples[i] * drive[i]);
        for (int i = 0; i < t.count; ++i)
        {
            const float o = samples[i];
            samples[i] = detail::softCeiling (o + (saturation[i] / juce::jmax (1.0f, drive[i]) - o) * mix[i]);
        }
    }
}
} // namespace orlenta::engine::tone_passes

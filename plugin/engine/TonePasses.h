#pragma once

#include "dsp/Curves.h"
#include "dsp/FastMath.h"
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
// another runs on the next: what matters is that each goes through its own samples in order.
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
    std::array<std::array<float, 7>, maxChannels> color {};
    float colorCrestEnvelope = 0.0f;
    std::array<float, maxChannels> warmthLow {}, warmthHighCut {};
    float warmthPowerLow = 1.0e-8f, warmthPowerTotal = 1.0e-8f;
    bool warmthPowerPrimed = false;
    float outputPowerEnvelope = 1.0e-8f;

    // COLOR moves over 50 ms, and a new MODE's drive over 20 ms, at the oversampled rate: taken at
    // once, either steps the waveform of anything loud, which is a click.
    Smoother colorGlide, driveDepthGlide, driveMixGlide;
};

// One tile on its way through the passes: its samples in place, and what each pass hands the
// next. A mono tile's channel stands for the stereo pair where the passes need one.
template <int numChannels>
struct Tile
{
    static constexpr int other = numChannels > 1 ? 1 : 0;
    int count = 0;
    float* samples[numChannels] {};

    float color[tileLength], peak[tileLength], envelope[tileLength];
    float mid[numChannels][tileLength], body[numChannels][tileLength], curve[numChannels][tileLength];
    float harmonicAmount[tileLength], bodyAmount[tileLength];
    float colored[numChannels][tileLength], low[numChannels][tileLength];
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
    using detail::onePoleLowPass;
    t.color[i] = s.colorGlide.getNextValue();
    for (int c = 0; c < numChannels; ++c)
    {
        auto& f = s.color[(size_t) c];
        const float x = t.samples[c][i];
        const float l55 = onePoleLowPass (x, k.g55, f[0]);
        const float l240 = onePoleLowPass (x, k.g240, f[1]);
        t.body[c][i] = (l240 - l55) * 1.5945946f;
        const float l60 = onePoleLowPass (x, k.g60, f[2]);
        t.mid[c][i] = onePoleLowPass (x - l60, k.g4500, f[3]);
    }

    const float a = numChannels > 1 ? juce::jmax (std::abs (t.mid[0][i]), std::abs (t.mid[t.other][i]))
                                    : std::abs (t.mid[0][i]);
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
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < t.count; ++i)
            t.curve[c][i] = fastmath::floatTanh (4.0f * t.mid[c][i] + 0.12f);
}

// COLOR, sample step: the harmonics kept out of the top octaves (and free of DC), then the
// harmonics and the body added.
template <int numChannels>
inline void colorHarmonics (State& s, const Coefficients& k, Tile<numChannels>& t, int i) noexcept
{
    using detail::onePoleLowPass;
    for (int c = 0; c < numChannels; ++c)
    {
        auto& f = s.color[(size_t) c];
        const float m = t.mid[c][i];
        const float shaped = m == 0.0f ? 0.0f : (t.curve[c][i] - detail::colorBias0) * detail::colorBias1;
        const float residual = shaped - m;
        const float highPassed = residual - onePoleLowPass (residual, k.g5, f[4]);
        const float filtered = onePoleLowPass (onePoleLowPass (highPassed, k.g6500, f[5]), k.g6500, f[6]);
        t.colored[c][i] = t.samples[c][i] + (t.bodyAmount[i] * t.body[c][i] + t.harmonicAmount[i] * filtered);
    }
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
    constexpr int o = Tile<numChannels>::other;
    for (int c = 0; c < numChannels; ++c)
        t.low[c][i] = detail::onePoleLowPass (t.colored[c][i], k.warmthLowGain, s.warmthLow[(size_t) c]);

    const float pl = (t.low[0][i] * t.low[0][i] + t.low[o][i] * t.low[o][i]) * 0.5f;
    const float pt = (t.colored[0][i] * t.colored[0][i] + t.colored[o][i] * t.colored[o][i]) * 0.5f;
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

// WARMTH, tile pass: the bass lift eased by the bass share of the power, the full lift at
// -14 dB or less, 55 % less at -4 dB or more. It only scales the lift, which WARMTH 0 (the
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
        const float bassShareDb = fastmath::decibelsFromPower (juce::jmax (1.0e-12f, t.powerLow[i])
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
    const float w = t.warmth[i];
    for (int c = 0; c < numChannels; ++c)
    {
        const float lifted = t.colored[c][i] + t.low[c][i] * w * 0.2882496f * t.ease[i];
        const float highCut = detail::onePoleLowPass (lifted, k.warmthHighCutGain, s.warmthHighCut[(size_t) c]);
        t.samples[c][i] = (lifted - (lifted - highCut) * 0.09842886f * w) * (1.0f - 0.01372051f * w);
    }
}

// The drive, sample step: the level of what WARMTH hands on, and the MODE's depth and mix
// gliding.
template <int numChannels>
inline void driveLevel (State& s, const Coefficients& k, Tile<numChannels>& t, int i) noexcept
{
    constexpr int o = Tile<numChannels>::other;
    const float outputPower = (t.samples[0][i] * t.samples[0][i] + t.samples[o][i] * t.samples[o][i]) * 0.5f;
    s.outputPowerEnvelope = detail::follow (outputPower, s.outputPowerEnvelope, k.driveRise, k.driveFall);
    t.outputEnvelope[i] = s.outputPowerEnvelope;
    t.mixTarget[i] = s.driveMixGlide.getNextValue();
    t.depthTarget[i] = s.driveDepthGlide.getNextValue();
}

// The drive, tile pass: it grows from -18 dB to -6 dB of level and stays put outside (the
// logarithm is only used in between; the bounds sit just outside, beyond the approximation's
// error); saturation that grows with it, then the soft ceiling, in place.
template <int numChannels>
inline void driveAndCeiling (Tile<numChannels>& t) noexcept
{
    float mix[tileLength], drive[tileLength];
    for (int i = 0; i < t.count; ++i)
    {
        const float e = t.outputEnvelope[i];
        const float levelDb = fastmath::decibelsFromPower (juce::jmax (1.0e-12f, e));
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

#include "engine/ToneStages.h"

#include "dsp/Curves.h"
#include "dsp/FastMath.h"
#include "dsp/FloatTanh.h"
#include "dsp/VectorClones.h"

namespace orlenta::engine
{
namespace
{
using dsp::smoothstep;
using filters::onePoleLowPass;

// A slightly asymmetric curve for COLOR's harmonics: slope 1 and value 0 at the origin.
const float colorBias0 = orlenta::fastmath::floatTanh (0.12f);
const float colorBias1 = 1.0f / (4.0f * (1.0f - colorBias0 * colorBias0));

float onePoleGain (double frequency, double rate, double highestFrequency)
{
    const double t = std::tan (juce::MathConstants<double>::pi * juce::jmin (frequency, highestFrequency) / rate);
    return (float) (t / (1.0 + t));
}

// Rounds the magnitude off from 0.9 (slope 1) to 0.985 (slope 0) along a cubic Hermite curve.
// Written as selects between computed values, without branches, so a loop over it is SIMD code.
float softCeiling (float x) noexcept
{
    const float a = std::abs (x);
    const float t = (a - 0.9f) / 0.1f;
    const float t2 = t * t, t3 = t2 * t;
    const float curve =
        0.9f * (2.0f * t3 - 3.0f * t2 + 1.0f) + 0.1f * (t3 - 2.0f * t2 + t) + 0.985f * (3.0f * t2 - 2.0f * t3);
    const float shaped = a < 1.0f ? curve : 0.985f;
    return a <= 0.9f ? x : std::copysign (shaped, x);
}
} // namespace

void ToneStages::prepare (double rate) noexcept
{
    const double r = juce::jmax (1000.0, rate);
    const double highest = 0.4 * r;

    colorCoefficients.g55 = onePoleGain (55.0, r, highest);
    colorCoefficients.g240 = onePoleGain (240.0, r, highest);
    colorCoefficients.g60 = onePoleGain (60.0, r, highest);
    colorCoefficients.g4500 = onePoleGain (4500.0, r, highest);
    colorCoefficients.g5 = onePoleGain (5.0, r, highest);
    colorCoefficients.g6500 = onePoleGain (6500.0, r, highest);
    colorCoefficients.envelopeRise = (float) std::exp (-1.0 / (0.01 * r));
    colorCoefficients.envelopeFall = (float) std::exp (-1.0 / (0.1 * r));
    colorSmoothed.reset ((int) std::floor (0.05 * r));

    const float fs = (float) juce::jmax (1.0, rate);
    envelopes.warmthRise = std::exp (-1.0f / (0.035f * fs));
    envelopes.warmthFall = std::exp (-1.0f / (0.35f * fs));
    envelopes.driveRise = std::exp (-1.0f / (0.01f * fs));
    envelopes.driveFall = std::exp (-1.0f / (0.1f * fs));

    // Below Nyquist even at very low host rates; at every usual rate these never bind.
    const double usable = 0.45 * juce::jmax (1.0, rate);
    for (size_t channel = 0; channel < (size_t) maxChannels; ++channel)
    {
        warmthLowPass[channel].prepare (rate);
        warmthLowPass[channel].setCutoffFrequency (juce::jmin (155.0f, (float) usable));
        warmthHighCut[channel].prepare (rate);
        warmthHighCut[channel].setCutoffFrequency (
            juce::jmin (juce::jlimit (80.0f, 5200.0f, (float) (0.2 * rate)), (float) usable));
    }
    for (auto* glide : { &driveDepthGlide, &driveMixGlide })
        glide->reset (rate, 0.020);

    reset();
}

void ToneStages::reset() noexcept
{
    forgetAudio();
    colorCrestEnvelope = 0.0f;
    warmthPowerLow = 1.0e-8f;
    warmthPowerTotal = 1.0e-8f;
    warmthPowerPrimed = false;
    outputPowerEnvelope = 1.0e-8f;
    glidesStarted = false;
}

void ToneStages::forgetAudio() noexcept
{
    for (auto& channel : colorState)
        channel.fill (0.0f);
    for (size_t channel = 0; channel < (size_t) maxChannels; ++channel)
    {
        warmthLowPass[channel].reset();
        warmthHighCut[channel].reset();
    }
}

void ToneStages::setTargets (float colorAmount, int modeIndex) noexcept
{
    const auto& mode = modeConstants (modeIndex);
    if (glidesStarted)
    {
        colorSmoothed.setTargetValue (colorAmount);
        driveDepthGlide.setTargetValue (mode.driveDepth);
        driveMixGlide.setTargetValue (mode.driveMix);
        return;
    }
    colorSmoothed.setCurrentAndTargetValue (colorAmount);
    driveDepthGlide.setCurrentAndTargetValue (mode.driveDepth);
    driveMixGlide.setCurrentAndTargetValue (mode.driveMix);
    glidesStarted = true;
}

// The stages go through a block in tiles, each in passes (COLOR, WARMTH, the drive and ceiling):
// the filters and envelopes sample by sample, and everything that holds no state (square roots,
// logarithms, hyperbolic tangents) for a whole tile at once, which the compiler turns into SIMD
// code. Every value is computed by the same operations as sample by sample.
namespace
{
constexpr int toneTileLength = ToneStages::tileLength;

// COLOR's amounts: peaks with a crest factor of 4 or more get 60 % less harmonics.
void colorAmounts (const float* color, const float* peak, const float* envelope, float* harmonicAmount,
                   float* bodyAmount, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float crest = peak[i] / (std::sqrt (envelope[i]) + 1.0e-6f);
        const float transient = smoothstep (juce::jlimit (0.0f, 1.0f, (crest - 2.0f) / 2.0f));
        harmonicAmount[i] = 0.25f * color[i] * (1.0f - 0.6f * transient);
        bodyAmount[i] = 0.17489755f * color[i];
    }
}

// WARMTH's easing of the bass lift by the bass share of the power: the full lift at -14 dB
// or less, 55 % less at -4 dB or more. It only scales the lift, which WARMTH 0 takes out whole.
void warmthEasing (const float* warmth, const float* powerLow, const float* powerTotal, float* ease, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float bassShareDb = orlenta::fastmath::decibelsFromPower (juce::jmax (1.0e-12f, powerLow[i])
                                                                        / juce::jmax (1.0e-12f, powerTotal[i]));
        const float u =
            juce::jlimit (0.0f, 1.0f, (juce::jmin (0.0f, juce::jmax (-30.0f, bassShareDb)) + 14.0f) / 10.0f);
        ease[i] = warmth[i] != 0.0f ? 1.0f - 0.55f * smoothstep (u) : 1.0f;
    }
}

// The drive grows from -18 dB to -6 dB of level and stays put outside. (The logarithm is only
// used in between; the bounds sit just outside, beyond the approximation's error.)
void driveAmounts (const float* envelope, const float* mixTarget, const float* depthTarget, float* mix, float* drive,
                   int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float e = envelope[i];
        const float levelDb = orlenta::fastmath::decibelsFromPower (juce::jmax (1.0e-12f, e));
        const float between = smoothstep (juce::jlimit (0.0f, 1.0f, (levelDb + 18.0f) / 12.0f));
        const float amount = (e >= 0.01584f && e <= 0.2513f) ? between : (e > 0.2513f ? 1.0f : 0.0f);
        mix[i] = mixTarget[i] * amount;
        drive[i] = 1.0f + depthTarget[i] * amount;
    }
}

// Saturation that grows with the level, then the soft ceiling, in place.
void saturateAndCeil (float* samples, const float* mix, const float* drive, int count) noexcept
{
    float saturation[toneTileLength];
    for (int i = 0; i < count; ++i)
        saturation[i] = orlenta::fastmath::floatTanh (samples[i] * drive[i]);
    for (int i = 0; i < count; ++i)
    {
        const float o = samples[i];
        samples[i] = softCeiling (o + (saturation[i] / juce::jmax (1.0f, drive[i]) - o) * mix[i]);
    }
}
} // namespace

// Each pass runs its own filters and envelopes through the tile in order; the passes share
// no state, so running them one after another gives the same bits as one loop would.
ORLENTA_VECTOR_CLONES
void ToneStages::process (float* const* channels, int numChannels, int numSamples, Smoother& warmthGlide,
                          int factor) noexcept
{
    float previousWarmth = warmthGlide.getCurrentValue();
    const int other = numChannels > 1 ? 1 : 0;

    for (int tileStart = 0; tileStart < numSamples; tileStart += toneTileLength)
    {
        Tile tile;
        tile.count = juce::jmin (toneTileLength, numSamples - tileStart);
        tile.numChannels = numChannels;
        tile.other = other;
        tile.samples[0] = channels[0] + tileStart;
        tile.samples[1] = channels[other] + tileStart;

        colorPass (tile);
        warmthPass (tile, warmthGlide, previousWarmth, factor);
        driveAndCeilingPass (tile);
    }
}

// COLOR: a 55..240 Hz body lift plus soft mid-range harmonics that back off on transients,
// kept out of the top octaves. First the bands, and the peak and power envelope of the mid
// range; then the harmonics and the body added.
void ToneStages::colorPass (Tile& tile) noexcept
{
    const auto& k = colorCoefficients;
    const int count = tile.count, numChannels = tile.numChannels;
    float mid[2][toneTileLength], body[2][toneTileLength], curve[2][toneTileLength];
    float color[toneTileLength], peak[toneTileLength], envelope[toneTileLength], harmonicAmount[toneTileLength],
        bodyAmount[toneTileLength];
    for (int i = 0; i < count; ++i)
    {
        color[i] = colorSmoothed.getNextValue();
        for (int c = 0; c < numChannels; ++c)
        {
            auto& s = colorState[(size_t) c];
            const float x = tile.samples[c][i];
            const float l55 = onePoleLowPass (x, k.g55, s[0]);
            const float l240 = onePoleLowPass (x, k.g240, s[1]);
            body[c][i] = (l240 - l55) * 1.5945946f;
            const float l60 = onePoleLowPass (x, k.g60, s[2]);
            mid[c][i] = onePoleLowPass (x - l60, k.g4500, s[3]);
        }

        const float a =
            numChannels > 1 ? juce::jmax (std::abs (mid[0][i]), std::abs (mid[1][i])) : std::abs (mid[0][i]);
        const float p = a * a;
        colorCrestEnvelope = p + (colorCrestEnvelope - p) * (p > colorCrestEnvelope ? k.envelopeRise : k.envelopeFall);
        peak[i] = a;
        envelope[i] = colorCrestEnvelope;
    }
    colorAmounts (color, peak, envelope, harmonicAmount, bodyAmount, count);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < count; ++i)
            curve[c][i] = orlenta::fastmath::floatTanh (4.0f * mid[c][i] + 0.12f);

    for (int i = 0; i < count; ++i)
        for (int c = 0; c < numChannels; ++c)
        {
            auto& s = colorState[(size_t) c];
            const float m = mid[c][i];
            const float shaped = m == 0.0f ? 0.0f : (curve[c][i] - colorBias0) * colorBias1;
            const float residual = shaped - m;
            const float highPassed = residual - onePoleLowPass (residual, k.g5, s[4]);
            const float filtered = onePoleLowPass (onePoleLowPass (highPassed, k.g6500, s[5]), k.g6500, s[6]);
            tile.colored[c][i] = tile.samples[c][i] + (bodyAmount[i] * body[c][i] + harmonicAmount[i] * filtered);
        }
}

// WARMTH: a bass lift, eased by the bass share of the power, and a gentle top softening. Its
// glide runs at the host rate and moves in equal steps between host samples, the same way
// whatever the chunk (tiles start on host samples).
void ToneStages::warmthPass (Tile& tile, Smoother& warmthGlide, float& previousWarmth, int factor) noexcept
{
    const int count = tile.count, numChannels = tile.numChannels, other = tile.other;
    float warmth[toneTileLength], low[2][toneTileLength];
    for (int step = 0; step < count; step += factor)
    {
        const float next = warmthGlide.getNextValue();
        for (int sub = 0; sub < factor; ++sub)
            warmth[step + sub] = previousWarmth + (next - previousWarmth) * (float) sub / (float) factor;
        previousWarmth = next;
    }

    float powerLow[toneTileLength], powerTotal[toneTileLength], ease[toneTileLength];
    bool anyWarmth = false;
    for (int i = 0; i < count; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
            low[c][i] = warmthLowPass[(size_t) c].lowPass (tile.colored[c][i]);
        warmth[i] = juce::jlimit (0.0f, 1.0f, warmth[i]);
        anyWarmth = anyWarmth || warmth[i] != 0.0f;
        followWarmthPowers ((low[0][i] * low[0][i] + low[other][i] * low[other][i]) * 0.5f,
                            (tile.colored[0][i] * tile.colored[0][i] + tile.colored[other][i] * tile.colored[other][i])
                                * 0.5f);
        powerLow[i] = warmthPowerLow;
        powerTotal[i] = warmthPowerTotal;
    }

    // WARMTH 0 is the default: no logarithms then.
    if (anyWarmth)
        warmthEasing (warmth, powerLow, powerTotal, ease, count);
    else
        std::fill (ease, ease + count, 1.0f);

    for (int i = 0; i < count; ++i)
    {
        const float w = warmth[i];
        for (int c = 0; c < numChannels; ++c)
        {
            const float lifted = tile.colored[c][i] + low[c][i] * w * 0.2882496f * ease[i];
            const float highCut = warmthHighCut[(size_t) c].lowPass (lifted);
            tile.samples[c][i] = (lifted - (lifted - highCut) * 0.09842886f * w) * (1.0f - 0.01372051f * w);
        }
    }
}

// The bass and total power WARMTH's easing follows; the first sample after a reset sets them.
void ToneStages::followWarmthPowers (float pl, float pt) noexcept
{
    const auto& tone = envelopes;
    if (warmthPowerPrimed)
    {
        warmthPowerLow = pl + (warmthPowerLow - pl) * (pl > warmthPowerLow ? tone.warmthRise : tone.warmthFall);
        warmthPowerTotal = pt + (warmthPowerTotal - pt) * (pt > warmthPowerTotal ? tone.warmthRise : tone.warmthFall);
    }
    else
    {
        warmthPowerLow = juce::jmax (1.0e-12f, pl);
        warmthPowerTotal = juce::jmax (1.0e-12f, pt);
        warmthPowerPrimed = true;
    }
}

// The drive follows the level of what WARMTH hands on, with the MODE's depth and mix gliding;
// then saturation and the soft ceiling, in place.
void ToneStages::driveAndCeilingPass (Tile& tile) noexcept
{
    const auto& tone = envelopes;
    const int count = tile.count, other = tile.other;
    float outputEnvelope[toneTileLength], mixTarget[toneTileLength], depthTarget[toneTileLength], mix[toneTileLength],
        drive[toneTileLength];
    for (int i = 0; i < count; ++i)
    {
        const float outputPower =
            (tile.samples[0][i] * tile.samples[0][i] + tile.samples[other][i] * tile.samples[other][i]) * 0.5f;
        outputPowerEnvelope = outputPower
                              + (outputPowerEnvelope - outputPower)
                                    * (outputPower > outputPowerEnvelope ? tone.driveRise : tone.driveFall);
        outputEnvelope[i] = outputPowerEnvelope;
        mixTarget[i] = driveMixGlide.getNextValue();
        depthTarget[i] = driveDepthGlide.getNextValue();
    }
    driveAmounts (outputEnvelope, mixTarget, depthTarget, mix, drive, count);

    for (int c = 0; c < tile.numChannels; ++c)
        saturateAndCeil (tile.samples[c], mix, drive, count);
}
} // namespace orlenta::engine

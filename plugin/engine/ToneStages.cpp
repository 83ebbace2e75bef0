#include "PluginProcessor.h"
#include "engine/FastMath.h"
#include "engine/VectorClones.h"

// COLOR, WARMTH and the drive stage with its soft ceiling, at the oversampled rate.

namespace
{
using orlenta::filters::onePoleLowPass;

float smoothstep (float t) noexcept { return t * t * (3.0f - 2.0f * t); }

float onePoleGain (double frequency, double rate, double highestFrequency)
{
    const double t = std::tan (juce::MathConstants<double>::pi * juce::jmin (frequency, highestFrequency) / rate);
    return (float) (t / (1.0 + t));
}

// Rounds the magnitude off from 0.9 (slope 1) to 0.985 (slope 0) along a cubic Hermite curve.
float softCeiling (float x) noexcept
{
    const float a = std::abs (x);
    if (a <= 0.9f)
        return x;

    float shaped = 0.985f;
    if (a < 1.0f)
    {
        const float t = (a - 0.9f) / 0.1f;
        const float t2 = t * t, t3 = t2 * t;
        shaped = 0.9f * (2.0f * t3 - 3.0f * t2 + 1.0f) + 0.1f * (t3 - 2.0f * t2 + t) + 0.985f * (3.0f * t2 - 2.0f * t3);
    }
    return std::copysign (shaped, x);
}
} // namespace

void TessaryAudioProcessor::computeColorCoefficients (double rate)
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

    for (auto& channel : colorState)
        channel.fill (0.0f);
    colorCrestEnvelope = 0.0f;

    colorSmoothed.reset ((int) std::floor (0.05 * r));
    colorSmoothed.setCurrentAndTargetValue (juce::jlimit (0.0f, 1.0f, colorAmount));

    for (auto* glide : { &driveDepthGlide, &driveMixGlide, &lowFloorGainGlide })
        glide->reset (r, 0.020);
    setModeGlideTargets (true);
}

void TessaryAudioProcessor::resetToneStages() noexcept
{
    for (auto& filter : warmthLowPass)
        filter.reset();
    for (auto& filter : warmthHighCut)
        filter.reset();
    warmthPowerLow = 1.0e-8f;
    warmthPowerTotal = 1.0e-8f;
    warmthPowerPrimed = false;
    outputPowerEnvelope = 1.0e-8f;
}

void TessaryAudioProcessor::setModeGlideTargets (bool jump) noexcept
{
    const auto& mode = modeConstants (modeIndex);
    auto set = [jump] (OversampledGlide& glide, float value)
    {
        if (jump)
            glide.setCurrentAndTargetValue (value);
        else
            glide.setTargetValue (value);
    };
    set (driveDepthGlide, mode.driveDepth);
    set (driveMixGlide, mode.driveMix);
    set (lowFloorGainGlide, std::pow (10.0f, mode.lowBandFloorDb / 20.0f));
}

TessaryAudioProcessor::ToneCoefficients TessaryAudioProcessor::makeToneCoefficients (float fs) const noexcept
{
    ToneCoefficients tone;
    tone.warmthRise = std::exp (-1.0f / (0.035f * fs));
    tone.warmthFall = std::exp (-1.0f / (0.35f * fs));
    tone.driveRise = std::exp (-1.0f / (0.01f * fs));
    tone.driveFall = std::exp (-1.0f / (0.1f * fs));
    return tone;
}

// The stages keep state from sample to sample but feed nothing back into the band dynamics,
// so the engine runs them over the whole block after its per-sample band loop. They go through
// the block in tiles, each in passes: the filters and envelopes sample by sample, and the
// hyperbolic tangents, which hold no state, for a whole tile at once, which the compiler turns
// into SIMD code. Every value is computed by the same operations as sample by sample.
ORLENTA_VECTOR_CLONES
void TessaryAudioProcessor::processToneStagesBlock (float* const* channels, int numChannels, int numSamples,
                                                    float warmthStart, float warmthStep,
                                                    const ToneCoefficients& tone) noexcept
{
    constexpr int tileLength = 64;
    const auto& k = colorCoefficients;
    const int other = numChannels > 1 ? 1 : 0;

    for (int tileStart = 0; tileStart < numSamples; tileStart += tileLength)
    {
        const int count = juce::jmin (tileLength, numSamples - tileStart);
        float mid[2][tileLength], body[2][tileLength], curve[2][tileLength], saturation[2][tileLength];
        float harmonicAmount[tileLength], bodyAmount[tileLength], drive[tileLength], mix[tileLength];

        // COLOR: a 55..240 Hz body lift plus soft mid-range harmonics that back off on
        // transients. First the bands and the crest factor of the mid range.
        for (int i = 0; i < count; ++i)
        {
            const float color = colorSmoothed.getNextValue();
            for (int c = 0; c < numChannels; ++c)
            {
                auto& s = colorState[(size_t) c];
                const float x = channels[c][tileStart + i];
                const float l55 = onePoleLowPass (x, k.g55, s[0]);
                const float l240 = onePoleLowPass (x, k.g240, s[1]);
                body[c][i] = (l240 - l55) * 1.5945946f;
                const float l60 = onePoleLowPass (x, k.g60, s[2]);
                mid[c][i] = onePoleLowPass (x - l60, k.g4500, s[3]);
            }

            const float a = numChannels > 1 ? juce::jmax (std::abs (mid[0][i]), std::abs (mid[1][i])) : std::abs (mid[0][i]);
            const float p = a * a;
            colorCrestEnvelope = p + (colorCrestEnvelope - p) * (p > colorCrestEnvelope ? k.envelopeRise : k.envelopeFall);
            const float crest = a / (std::sqrt (colorCrestEnvelope) + 1.0e-6f);
            const float transient = smoothstep (juce::jlimit (0.0f, 1.0f, (crest - 2.0f) / 2.0f));
            harmonicAmount[i] = 0.25f * color * (1.0f - 0.6f * transient);
            bodyAmount[i] = 0.17489755f * color;
        }

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < count; ++i)
                curve[c][i] = orlenta::fastmath::tanh (4.0f * mid[c][i] + 0.12f);

        for (int i = 0; i < count; ++i)
        {
            float samples[2] {};
            for (int c = 0; c < numChannels; ++c)
            {
                auto& s = colorState[(size_t) c];
                const float m = mid[c][i];
                const float shaped = m == 0.0f ? 0.0f : (curve[c][i] - colorBias0) * colorBias1;
                const float residual = shaped - m;
                const float highPassed = residual - onePoleLowPass (residual, k.g5, s[4]);
                const float filtered = onePoleLowPass (onePoleLowPass (highPassed, k.g6500, s[5]), k.g6500, s[6]);
                samples[c] = channels[c][tileStart + i] + (bodyAmount[i] * body[c][i] + harmonicAmount[i] * filtered);
            }

            // WARMTH: a bass lift that eases back on bass-heavy material, and a gentle top softening.
            const float warmth = juce::jlimit (0.0f, 1.0f, warmthStart + (float) (tileStart + i) * warmthStep);
            float low[2] {};
            for (int c = 0; c < numChannels; ++c)
                low[c] = warmthLowPass[(size_t) c].lowPass (samples[c]);
            const float powerLow = (low[0] * low[0] + low[other] * low[other]) * 0.5f;
            const float powerTotal = (samples[0] * samples[0] + samples[other] * samples[other]) * 0.5f;
            if (warmthPowerPrimed)
            {
                warmthPowerLow =
                    powerLow + (warmthPowerLow - powerLow) * (powerLow > warmthPowerLow ? tone.warmthRise : tone.warmthFall);
                warmthPowerTotal = powerTotal
                                   + (warmthPowerTotal - powerTotal)
                                         * (powerTotal > warmthPowerTotal ? tone.warmthRise : tone.warmthFall);
            }
            else
            {
                warmthPowerLow = juce::jmax (1.0e-12f, powerLow);
                warmthPowerTotal = juce::jmax (1.0e-12f, powerTotal);
                warmthPowerPrimed = true;
            }
            // The easing only scales the lift, which WARMTH 0 (its default) takes out whole.
            float ease = 1.0f;
            if (warmth != 0.0f)
            {
                const float bassShareDb = orlenta::fastmath::decibelsFromPower (
                    juce::jmax (1.0e-12f, warmthPowerLow) / juce::jmax (1.0e-12f, warmthPowerTotal));
                const float u =
                    juce::jlimit (0.0f, 1.0f, (juce::jmin (0.0f, juce::jmax (-30.0f, bassShareDb)) + 14.0f) / 10.0f);
                ease = 1.0f - 0.55f * smoothstep (u);
            }

            for (int c = 0; c < numChannels; ++c)
            {
                const float lifted = samples[c] + low[c] * warmth * 0.2882496f * ease;
                const float highCut = warmthHighCut[(size_t) c].lowPass (lifted);
                samples[c] = (lifted - (lifted - highCut) * 0.09842886f * warmth) * (1.0f - 0.01372051f * warmth);
                channels[c][tileStart + i] = samples[c];
            }

            // Drive: saturation that grows with the level. The drive grows from -18 dB to -6 dB
            // of level and stays put outside: the logarithm is only needed in between (the
            // bounds below sit just outside, beyond the approximation's error, so the result is
            // the same either way).
            const float outputPower = (samples[0] * samples[0] + samples[other] * samples[other]) * 0.5f;
            outputPowerEnvelope =
                outputPower
                + (outputPowerEnvelope - outputPower) * (outputPower > outputPowerEnvelope ? tone.driveRise : tone.driveFall);
            float driveAmount = outputPowerEnvelope > 0.2513f ? 1.0f : 0.0f;
            if (outputPowerEnvelope >= 0.01584f && outputPowerEnvelope <= 0.2513f)
            {
                const float levelDb = orlenta::fastmath::decibelsFromPower (juce::jmax (1.0e-12f, outputPowerEnvelope));
                driveAmount = smoothstep (juce::jlimit (0.0f, 1.0f, (levelDb + 18.0f) / 12.0f));
            }
            mix[i] = driveMixGlide.getNextValue() * driveAmount;
            drive[i] = 1.0f + driveDepthGlide.getNextValue() * driveAmount;
        }

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < count; ++i)
                saturation[c][i] = orlenta::fastmath::tanh (channels[c][tileStart + i] * drive[i]);

        // The saturation mixed in, then the soft ceiling.
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < count; ++i)
            {
                const float o = channels[c][tileStart + i];
                const float saturated = o + (saturation[c][i] / juce::jmax (1.0f, drive[i]) - o) * mix[i];
                channels[c][tileStart + i] = softCeiling (saturated);
            }
    }
}

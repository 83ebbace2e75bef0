#include "Loudness.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
struct Biquad
{
    double b0, b1, b2, a1, a2;
};

// The K-weighting pre-filter (a +4 dB high shelf for the head) followed by the RLB high-pass.
// At 48 kHz the published coefficients are used as printed; other rates get the same two
// analogue prototypes through the bilinear transform, whose parameters reproduce the
// published 48 kHz filters to within 1e-8.
std::array<Biquad, 2> kWeighting (double sampleRate)
{
    if (sampleRate == 48000.0)
        return { { { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 },
                   { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 } } };

    const double pi = juce::MathConstants<double>::pi;
    std::array<Biquad, 2> stages {};
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan (pi * f0 / sampleRate);
        const double vh = std::pow (10.0, gainDb / 20.0);
        const double vb = std::pow (vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        stages[0] = { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                      2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan (pi * f0 / sampleRate);
        const double a0 = 1.0 + k / q + k * k;
        stages[1] = { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }
    return stages;
}

// Transposed direct form II in double precision: the power sums of long programmes need it.
struct BiquadState
{
    double s1 = 0.0, s2 = 0.0;

    double process (const Biquad& f, double x) noexcept
    {
        const double y = f.b0 * x + s1;
        s1 = f.b1 * x - f.a1 * y + s2;
        s2 = f.b2 * x - f.a2 * y;
        return y;
    }
};

double powerToLufs (double power)
{
    return power > 0.0 ? -0.691 + 10.0 * std::log10 (power) : LoudnessMeasurement::silence;
}

float toCurveValue (double lufs) { return (float) juce::jmax (-120.0, lufs); }

// Windows are built from 100 ms segments of K-weighted energy summed over the channels.
struct Segments
{
    std::vector<double> energy;
    std::vector<int> length;
};

Segments measureSegments (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    const auto filters = kWeighting (sampleRate);
    const int numSamples = audio.getNumSamples();
    Segments segments;

    // Boundaries sit at whole samples nearest to each 100 ms step, so rates that are not a
    // multiple of ten keep their exact tempo; a final partial segment is not a measurement.
    std::vector<int> ends;
    for (juce::int64 k = 1;; ++k)
    {
        const auto end = (juce::int64) std::llround ((double) k * sampleRate / 10.0);
        if (end > numSamples)
            break;
        ends.push_back ((int) end);
    }
    segments.energy.assign (ends.size(), 0.0);
    segments.length.resize (ends.size());

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        BiquadState shelf, highPass;
        const float* x = audio.getReadPointer (c);
        int start = 0;
        for (size_t s = 0; s < ends.size(); ++s)
        {
            double sum = 0.0;
            for (int i = start; i < ends[s]; ++i)
            {
                const double y = highPass.process (filters[1], shelf.process (filters[0], (double) x[i]));
                sum += y * y;
            }
            segments.energy[s] += sum;
            segments.length[s] = ends[s] - start;
            start = ends[s];
        }
    }
    return segments;
}

// Mean power of the window of `count` segments ending at segment `last`, or of the
// segments so far near the start.
double windowPower (const Segments& segments, int last, int count)
{
    double energy = 0.0;
    juce::int64 samples = 0;
    for (int s = juce::jmax (0, last - count + 1); s <= last; ++s)
    {
        energy += segments.energy[(size_t) s];
        samples += segments.length[(size_t) s];
    }
    return samples > 0 ? energy / (double) samples : 0.0;
}

// Mean power of the blocks that pass the absolute gate (-70 LUFS) and a relative gate
// `relativeGateLu` below the loudness of those blocks.
std::vector<double> gatedPowers (const std::vector<double>& powers, double relativeGateLu)
{
    std::vector<double> aboveAbsolute;
    for (auto p : powers)
        if (powerToLufs (p) > -70.0)
            aboveAbsolute.push_back (p);
    if (aboveAbsolute.empty())
        return {};

    double mean = 0.0;
    for (auto p : aboveAbsolute)
        mean += p;
    mean /= (double) aboveAbsolute.size();
    const double relativeGate = powerToLufs (mean) - relativeGateLu;

    std::vector<double> passed;
    for (auto p : aboveAbsolute)
        if (powerToLufs (p) > relativeGate)
            passed.push_back (p);
    return passed;
}

// A 4x interpolator: a Kaiser-windowed sinc over twelve input samples on each side. Phase 0
// is the input itself, so the true peak never reads below the sample peak; each other phase
// is normalised to unity gain at DC. Sines up to about 0.4 of the sample rate are
// reconstructed within hundredths of a dB.
constexpr int oversampling = 4;
constexpr int halfTaps = 12;

const std::array<std::array<double, 2 * halfTaps>, oversampling>& interpolatorPhases()
{
    static const auto phases = [] {
        const double beta = 7.0;
        const double halfLength = oversampling * halfTaps;
        const auto bessel0 = [] (double x) {
            double sum = 1.0, term = 1.0;
            for (int k = 1; k < 40; ++k)
            {
                term *= (x / (2.0 * k)) * (x / (2.0 * k));
                sum += term;
            }
            return sum;
        };

        std::array<std::array<double, 2 * halfTaps>, oversampling> result {};
        for (int p = 1; p < oversampling; ++p)
        {
            double sum = 0.0;
            // Tap j weighs input sample n - (j - halfTaps) for the output at n + p / 4.
            for (int j = 0; j < 2 * halfTaps; ++j)
            {
                const double t = (double) (j - halfTaps) + (double) p / oversampling; // in input samples
                const double m = t * oversampling;
                const double sinc =
                    std::sin (juce::MathConstants<double>::pi * t) / (juce::MathConstants<double>::pi * t);
                const double r = m / halfLength;
                const double window =
                    std::abs (r) < 1.0 ? bessel0 (beta * std::sqrt (1.0 - r * r)) / bessel0 (beta) : 0.0;
                result[(size_t) p][(size_t) j] = sinc * window;
                sum += result[(size_t) p][(size_t) j];
            }
            for (auto& h : result[(size_t) p])
                h /= sum;
        }
        return result;
    }();
    return phases;
}
} // namespace

double findTruePeak (const juce::AudioBuffer<float>& audio)
{
    const auto& phases = interpolatorPhases();
    const int numSamples = audio.getNumSamples();
    double peak = audio.getNumSamples() > 0 ? audio.getMagnitude (0, numSamples) : 0.0;

    // Each phase is a short convolution over the whole channel; a zero-padded copy and an
    // inner loop over samples let the compiler vectorise it, which matters for long files.
    constexpr int pad = 2 * halfTaps;
    std::vector<float> padded ((size_t) (numSamples + 2 * pad), 0.0f);
    std::vector<float> interpolated ((size_t) numSamples);
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        std::copy (audio.getReadPointer (c), audio.getReadPointer (c) + numSamples, padded.begin() + pad);
        for (int p = 1; p < oversampling; ++p)
        {
            std::fill (interpolated.begin(), interpolated.end(), 0.0f);
            for (int j = 0; j < 2 * halfTaps; ++j)
            {
                // Tap j weighs input sample n - (j - halfTaps).
                const auto h = (float) phases[(size_t) p][(size_t) j];
                const float* x = padded.data() + pad - (j - halfTaps);
                float* y = interpolated.data();
                for (int n = 0; n < numSamples; ++n)
                    y[n] += h * x[n];
            }
            for (auto y : interpolated)
                peak = juce::jmax (peak, (double) std::abs (y));
        }
    }
    return peak;
}

LoudnessMeasurement measureLoudness (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    LoudnessMeasurement result;
    if (sampleRate <= 0.0 || audio.getNumSamples() == 0)
        return result;

    const auto segments = measureSegments (audio, sampleRate);
    const int count = (int) segments.energy.size();

    std::vector<double> blockPowers, shortTermPowers;
    for (int s = 0; s < count; ++s)
    {
        const double momentary = windowPower (segments, s, 4);
        const double shortTerm = windowPower (segments, s, 30);
        result.momentaryLufs.push_back (toCurveValue (powerToLufs (momentary)));
        result.shortTermLufs.push_back (toCurveValue (powerToLufs (shortTerm)));
        // Only complete windows are measurements: 400 ms blocks overlapping by 75 % for the
        // integrated loudness, 3 s windows every 100 ms for the range.
        if (s >= 3)
            blockPowers.push_back (momentary);
        if (s >= 29)
            shortTermPowers.push_back (shortTerm);
    }

    if (const auto passed = gatedPowers (blockPowers, 10.0); ! passed.empty())
    {
        double mean = 0.0;
        for (auto p : passed)
            mean += p;
        result.integratedLufs = powerToLufs (mean / (double) passed.size());
    }

    if (auto passed = gatedPowers (shortTermPowers, 20.0); passed.size() >= 2)
    {
        std::sort (passed.begin(), passed.end());
        const auto percentile = [&passed] (double fraction) {
            return powerToLufs (passed[(size_t) std::llround (fraction * (double) (passed.size() - 1))]);
        };
        result.loudnessRangeLu = percentile (0.95) - percentile (0.10);
    }

    const double samplePeak = audio.getMagnitude (0, audio.getNumSamples());
    result.samplePeakDb = samplePeak > 0.0 ? 20.0 * std::log10 (samplePeak) : LoudnessMeasurement::silence;
    const double truePeak = findTruePeak (audio);
    result.truePeakDbtp = truePeak > 0.0 ? 20.0 * std::log10 (truePeak) : LoudnessMeasurement::silence;
    return result;
}

#include "Loudness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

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

// The true peak's interpolator: a 49-tap Hann-windowed sinc that oversamples 4x below
// 96 kHz and 2x below 192 kHz; above, the samples are dense enough as they are. It is the
// interpolation libebur128 uses (close to the 48-tap filter of BS.1770-4's annex), so true
// peaks read as they do in the many tools built on it. Phase 0 is the input itself, so the
// true peak never reads below the sample peak.
struct Interpolator
{
    // phases[p - 1][t] weighs input sample n + firstOffset + t for the point n + p / factor.
    int factor = 1, firstOffset = 0, width = 1;
    std::vector<std::vector<float>> phases;

    explicit Interpolator (double sampleRate)
    {
        factor = sampleRate < 96000.0 ? 4 : sampleRate < 192000.0 ? 2 : 1;
        if (factor == 1)
            return;
        constexpr int taps = 49, centre = (taps - 1) / 2;
        const double pi = juce::MathConstants<double>::pi;
        // Tap j of phase p weighs the input sample -(j - centre - p) / factor samples away
        // from the point's sample, when that is a whole number.
        const auto isTap = [this] (int j, int p) { return (j - centre - p) % factor == 0; };
        const auto offsetOf = [this] (int j, int p) { return -(j - centre - p) / factor; };
        int lastOffset = firstOffset = 0;
        for (int p = 1; p < factor; ++p)
            for (int j = 0; j < taps; ++j)
                if (isTap (j, p))
                {
                    firstOffset = juce::jmin (firstOffset, offsetOf (j, p));
                    lastOffset = juce::jmax (lastOffset, offsetOf (j, p));
                }
        width = lastOffset - firstOffset + 1;
        phases.assign ((size_t) factor - 1, std::vector<float> ((size_t) width, 0.0f));
        for (int p = 1; p < factor; ++p)
            for (int j = 0; j < taps; ++j)
                if (isTap (j, p))
                {
                    const double m = (double) (j - centre) / factor;
                    const double sinc = std::sin (pi * m) / (pi * m); // m is never a whole number here
                    const double hann = 0.5 * (1.0 - std::cos (2.0 * pi * j / (taps - 1)));
                    phases[(size_t) p - 1][(size_t) (offsetOf (j, p) - firstOffset)] = (float) (sinc * hann);
                }
    }
};

// The interpolator run over a stream: it keeps the last samples of a channel, each
// interpolated point needing a few samples on either side, and the largest value found. The
// first point follows the first sample and the last one precedes the last sample: the signal
// is taken as silent outside, but no point is placed there.
class TruePeakChannel
{
public:
    explicit TruePeakChannel (const Interpolator& i)
        : interpolator (i), history ((size_t) juce::jmax (0, -i.firstOffset), 0.0f)
    {}

    void add (const float* samples, int count)
    {
        if (interpolator.factor == 1)
            return;
        history.insert (history.end(), samples, samples + count);
        const int ready = (int) history.size() - (interpolator.width - 1);
        if (ready <= 0)
            return;

        interpolated.resize ((size_t) ready);
        for (const auto& taps : interpolator.phases)
        {
            std::fill (interpolated.begin(), interpolated.end(), 0.0f);
            // An inner loop over the points lets the compiler vectorise it, which matters for
            // long files.
            for (size_t t = 0; t < taps.size(); ++t)
            {
                const float h = taps[t];
                const float* x = history.data() + t;
                float* y = interpolated.data();
                for (int n = 0; n < ready; ++n)
                    y[n] += h * x[n];
            }
            for (auto y : interpolated)
                peak = juce::jmax (peak, (double) std::abs (y));
        }
        history.erase (history.begin(), history.begin() + ready);
    }

    // Interpolates up to the last sample, with silence after it.
    double finish()
    {
        const std::vector<float> silence ((size_t) juce::jmax (0, interpolator.width - 1 + interpolator.firstOffset),
                                          0.0f);
        add (silence.data(), (int) silence.size());
        return peak;
    }

private:
    const Interpolator& interpolator;
    std::vector<float> history; // from the first point's first sample on; silence before the start
    std::vector<float> interpolated;
    double peak = 0.0;
};
} // namespace

struct LoudnessMeter::State
{
    static constexpr int shortTermSegments = 30, momentarySegments = 4;

    State (double sampleRate, int numChannels)
        : rate (sampleRate)
        , filters (kWeighting (sampleRate))
        , channelFilters ((size_t) numChannels)
        , interpolator (sampleRate)
    {
        for (int c = 0; c < numChannels; ++c)
            truePeak.emplace_back (interpolator);
        segmentEnd = boundary (1);
    }

    // Segment boundaries sit at whole samples nearest to each 100 ms step, so rates that are
    // not a multiple of ten keep their exact tempo; a final partial segment is not a measurement.
    juce::int64 boundary (juce::int64 k) const { return (juce::int64) std::llround ((double) k * rate / 10.0); }

    void add (const juce::AudioBuffer<float>& audio, int start, int numSamples)
    {
        for (size_t c = 0; c < channelFilters.size(); ++c)
        {
            const float* x = audio.getReadPointer ((int) c, start);
            truePeak[c].add (x, numSamples);
            for (int i = 0; i < numSamples; ++i)
                samplePeak = juce::jmax (samplePeak, (double) std::abs (x[i]));
        }

        // K-weighted energy, summed over the channels, in runs that end at segment boundaries.
        for (int done = 0; done < numSamples;)
        {
            const int run = (int) juce::jmin ((juce::int64) (numSamples - done), segmentEnd - position);
            for (size_t c = 0; c < channelFilters.size(); ++c)
            {
                auto& [shelf, highPass] = channelFilters[c];
                const float* x = audio.getReadPointer ((int) c, start + done);
                // Summed per channel in sample order, so where blocks end cannot change a bit.
                double sum = channelEnergies[c];
                for (int i = 0; i < run; ++i)
                {
                    const double y = highPass.process (filters[1], shelf.process (filters[0], (double) x[i]));
                    sum += y * y;
                }
                channelEnergies[c] = sum;
            }
            done += run;
            position += run;
            if (position == segmentEnd)
                completeSegment();
        }
    }

    void completeSegment()
    {
        const auto slot = (size_t) (segmentsDone % shortTermSegments);
        energies[slot] = 0.0;
        for (auto& energy : channelEnergies)
            energies[slot] += std::exchange (energy, 0.0);
        lengths[slot] = segmentEnd - segmentStart;

        const double momentary = windowPower (momentarySegments), shortTerm = windowPower (shortTermSegments);
        result.momentaryLufs.push_back (toCurveValue (powerToLufs (momentary)));
        result.shortTermLufs.push_back (toCurveValue (powerToLufs (shortTerm)));
        // Only complete windows are measurements: 400 ms blocks overlapping by 75 % for the
        // integrated loudness, 3 s windows a second apart for the range (EBU Tech 3342 asks
        // for 2 s of overlap at least; libebur128 and most meters step by a second, and the
        // range of a programme with long silences depends on the step).
        if (segmentsDone >= momentarySegments - 1)
            blockPowers.push_back (momentary);
        if (segmentsDone >= shortTermSegments - 1 && (segmentsDone - (shortTermSegments - 1)) % 10 == 0)
            shortTermPowers.push_back (shortTerm);

        ++segmentsDone;
        segmentStart = segmentEnd;
        segmentEnd = boundary (segmentsDone + 1);
    }

    // Mean power of the last `count` segments, or of the segments so far near the start.
    double windowPower (int count) const
    {
        double energy = 0.0;
        juce::int64 samples = 0;
        for (juce::int64 s = juce::jmax ((juce::int64) 0, segmentsDone - count + 1); s <= segmentsDone; ++s)
        {
            energy += energies[(size_t) (s % shortTermSegments)];
            samples += lengths[(size_t) (s % shortTermSegments)];
        }
        return samples > 0 ? energy / (double) samples : 0.0;
    }

    double rate;
    std::array<Biquad, 2> filters;
    std::vector<std::pair<BiquadState, BiquadState>> channelFilters; // shelf, high-pass
    Interpolator interpolator;
    std::vector<TruePeakChannel> truePeak;
    double samplePeak = 0.0;

    juce::int64 position = 0, segmentStart = 0, segmentEnd = 0, segmentsDone = 0;
    std::vector<double> channelEnergies = std::vector<double> (channelFilters.size(), 0.0);
    std::array<double, shortTermSegments> energies {};
    std::array<juce::int64, shortTermSegments> lengths {};
    std::vector<double> blockPowers, shortTermPowers;
    LoudnessMeasurement result;
};

LoudnessMeter::LoudnessMeter (double sampleRate, int numChannels)
    : state (std::make_unique<State> (sampleRate, numChannels))
{}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add (const juce::AudioBuffer<float>& audio, int start, int numSamples)
{
    if (state->rate > 0.0)
        state->add (audio, start, numSamples);
}

LoudnessMeasurement LoudnessMeter::finish()
{
    auto& s = *state;
    auto result = s.result;
    if (s.position == 0 || s.rate <= 0.0)
        return result;

    if (const auto passed = gatedPowers (s.blockPowers, 10.0); ! passed.empty())
    {
        double mean = 0.0;
        for (auto p : passed)
            mean += p;
        result.integratedLufs = powerToLufs (mean / (double) passed.size());
    }

    if (auto passed = gatedPowers (s.shortTermPowers, 20.0); passed.size() >= 2)
    {
        std::sort (passed.begin(), passed.end());
        const auto percentile = [&passed] (double fraction) {
            return powerToLufs (passed[(size_t) std::llround (fraction * (double) (passed.size() - 1))]);
        };
        result.loudnessRangeLu = percentile (0.95) - percentile (0.10);
    }

    double truePeak = s.samplePeak;
    for (auto& channel : s.truePeak)
        truePeak = juce::jmax (truePeak, channel.finish());
    result.samplePeakDb = s.samplePeak > 0.0 ? 20.0 * std::log10 (s.samplePeak) : LoudnessMeasurement::silence;
    result.truePeakDbtp = truePeak > 0.0 ? 20.0 * std::log10 (truePeak) : LoudnessMeasurement::silence;
    return result;
}

LoudnessMeasurement measureLoudness (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    LoudnessMeter meter (sampleRate, audio.getNumChannels());
    meter.add (audio, 0, audio.getNumSamples());
    return meter.finish();
}

#include "SelfCheck.h"

#include <juce_dsp/juce_dsp.h>

#include <complex>

namespace SelfCheck
{
namespace
{
constexpr int fftOrder = 14;
constexpr int period = 1 << fftOrder;

// The processed path is measured with a periodic multisine this quiet: every band detector
// stays below the level where upward gain starts, and Transparent with ADAPT at 0 can never
// reach its knee, so every band gain is exactly 0 dB and what comes out is the crossovers,
// the oversampling filters and the delays. A steady signal rather than an impulse keeps the
// filters' states well above the level where the framework flushes tiny values to zero.
constexpr double quietRmsDb = -78.0;

// The largest difference that still counts as a null: a dry path that is not a pure delay
// (a gain of 0.99999, a filter, a stray sample) leaves far more.
constexpr double nullLimitDb = -120.0;
constexpr double flatnessLimitDb = 0.05;

// The oversampling filters are not linear-phase: their delay is the one they have at low
// frequencies, made a whole number of samples, and the processed path is measured there.
constexpr double latencyToleranceSamples = 0.1;

double toDb (double gain) { return gain > 0.0 ? 20.0 * std::log10 (gain) : -std::numeric_limits<double>::infinity(); }

juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ranged != nullptr && ranged->getParameterID() == id)
            return ranged;
    return nullptr;
}

// Sets a parameter in its own units (a choice by its index, a switch as 0 or 1).
void set (juce::AudioProcessor& processor, const juce::String& id, float value)
{
    if (auto* parameter = findParameter (processor, id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

using Settings = std::vector<std::pair<const char*, float>>;

// Band gains pinned at 0 dB and nothing but the band split left in the processed path.
Settings neutralSettings (const Setup& setup)
{
    return { { "MODE", 0.0f },   { "ADAPT", 0.0f },     { "COLOR", 0.0f },
             { "WARMTH", 0.0f }, { "AUTO_GAIN", 0.0f }, { "PROCESS", 1.0f },
             { "INPUT", 0.0f },  { "OUTPUT", 0.0f },    { "OVERSAMPLING", setup.oversampling == 4 ? 1.0f : 0.0f } };
}

// Everything turned up, so that a dry path which leaks any processing shows it.
Settings busySettings (const Setup& setup, bool processOn, float inputDb)
{
    return { { "MODE", 3.0f },
             { "ADAPT", 100.0f },
             { "COLOR", 100.0f },
             { "WARMTH", 100.0f },
             { "AUTO_GAIN", 1.0f },
             { "OUTPUT", 6.0f },
             { "INPUT", inputDb },
             { "PROCESS", processOn ? 1.0f : 0.0f },
             { "OVERSAMPLING", setup.oversampling == 4 ? 1.0f : 0.0f } };
}

std::unique_ptr<juce::AudioProcessor> makeProcessor (const ProcessorFactory& create, const Settings& settings)
{
    auto processor = create();
    for (const auto& [id, value] : settings)
        set (*processor, id, value);
    return processor;
}

// Plays the buffer through the processor as a host would, after preparing it for the setup.
juce::AudioBuffer<float> render (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                 const Setup& setup, bool bypassed = false)
{
    const auto layout = input.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    processor.setBusesLayout ({ { layout }, { layout } });
    processor.setRateAndBufferSizeDetails (setup.sampleRate, setup.blockSize);
    processor.prepareToPlay (setup.sampleRate, setup.blockSize);

    juce::AudioBuffer<float> audio (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += setup.blockSize)
    {
        const int n = juce::jmin (setup.blockSize, audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
        if (bypassed)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
    }
    return audio;
}

// An impulse, a logarithmic sweep over the audio band and white noise, all at a healthy
// level, with the channels different from each other.
juce::AudioBuffer<float> programme (double rate)
{
    const int sweepStart = (int) (0.02 * rate), sweepLength = (int) (0.15 * rate), noiseLength = (int) (0.15 * rate);
    juce::AudioBuffer<float> buffer (2, sweepStart + sweepLength + noiseLength);
    buffer.clear();
    buffer.setSample (0, 0, 0.5f);
    buffer.setSample (1, 0, 0.5f);

    const double f0 = 20.0, f1 = juce::jmin (20000.0, 0.45 * rate), duration = sweepLength / rate;
    const double k = std::log (f1 / f0);
    juce::Random random (1770);
    for (int i = 0; i < sweepLength; ++i)
    {
        const double t = i / rate;
        const double phase =
            juce::MathConstants<double>::twoPi * f0 * duration / k * (std::exp (t * k / duration) - 1.0);
        buffer.setSample (0, sweepStart + i, (float) (0.5 * std::sin (phase)));
        buffer.setSample (1, sweepStart + i, (float) (0.4 * std::cos (phase)));
    }
    for (int i = 0; i < noiseLength; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, sweepStart + sweepLength + i, random.nextFloat() - 0.5f);
    return buffer;
}

// The first sample at or above half the largest magnitude: where an impulse arrives.
int arrival (const juce::AudioBuffer<float>& audio, int from)
{
    const float threshold = 0.5f * audio.getMagnitude (0, from, audio.getNumSamples() - from);
    if (threshold <= 0.0f)
        return -1;
    for (int i = from; i < audio.getNumSamples(); ++i)
        if (std::abs (audio.getSample (0, i)) >= threshold)
            return i - from;
    return -1;
}

// Largest difference between the output and the input delayed by `latency`, on both channels.
double residualDb (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int latency)
{
    double worst = 0.0;
    for (int c = 0; c < input.getNumChannels(); ++c)
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            const double expected = i >= latency ? input.getSample (c, i - latency) : 0.0;
            worst = juce::jmax (worst, std::abs (output.getSample (c, i) - expected));
        }
    return toDb (worst);
}

using Spectrum = std::vector<std::complex<double>>;

Spectrum spectrum (const float* samples)
{
    std::vector<std::complex<float>> in ((size_t) period), out ((size_t) period);
    for (int i = 0; i < period; ++i)
        in[(size_t) i] = samples[i];
    juce::dsp::FFT (fftOrder).perform (in.data(), out.data(), false);
    return Spectrum (out.begin(), out.end());
}

// One period of a multisine: every bin at the same amplitude with Schroeder's phases, which
// keep the crest factor low; played three times, so the last period is the steady state.
juce::AudioBuffer<float> multisine (double rmsDb)
{
    std::vector<std::complex<float>> bins ((size_t) period), samples ((size_t) period);
    for (int k = 1; k < period / 2; ++k)
    {
        const double phase = -juce::MathConstants<double>::pi * k * k / (period / 2);
        bins[(size_t) k] = std::polar (1.0f, (float) phase);
        bins[(size_t) (period - k)] = std::conj (bins[(size_t) k]);
    }
    juce::dsp::FFT (fftOrder).perform (bins.data(), samples.data(), true);

    double power = 0.0;
    for (const auto& x : samples)
        power += (double) x.real() * x.real();
    const auto gain = (float) (std::pow (10.0, rmsDb / 20.0) / std::sqrt (power / period));

    juce::AudioBuffer<float> buffer (2, 3 * period);
    for (int i = 0; i < 3 * period; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, gain * samples[(size_t) (i % period)].real());
    return buffer;
}

// Phase of the allpass that a Linkwitz-Riley split sums to (second order, Butterworth poles),
// designed at the oversampled rate with a prewarped cutoff.
double crossoverPhase (double frequency, double cutoff, double oversampledRate)
{
    const double w = 2.0 * oversampledRate * std::tan (juce::MathConstants<double>::pi * frequency / oversampledRate);
    const double w0 = 2.0 * oversampledRate * std::tan (juce::MathConstants<double>::pi * cutoff / oversampledRate);
    return -2.0 * std::atan2 (w * w0 * std::sqrt (2.0), w0 * w0 - w * w);
}

struct PathResponse
{
    double delaySamples = 0.0; // below 500 Hz, the crossovers' phase taken out
    double worstDeviationDb = 0.0;
};

// The processed path's transfer function from the steady-state period: its magnitude must be
// flat, and once the crossovers' phase is taken out its phase must be a pure delay of the
// reported latency at low frequencies, where the oversampling filters' delay is the one they
// report.
PathResponse measurePath (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                          const Setup& setup, float lowMid, float midHigh)
{
    const auto x = spectrum (input.getReadPointer (0, 2 * period));
    const auto y = spectrum (output.getReadPointer (0, 2 * period));
    const double rate = setup.sampleRate, oversampledRate = rate * setup.oversampling;
    const double top = juce::jmin (20000.0, 0.4 * rate);

    PathResponse response;
    double unwrapped = 0.0, previous = 0.0, numerator = 0.0, denominator = 0.0;
    for (int k = 1; k < period / 2; ++k)
    {
        const double f = k * rate / period;
        const auto h = y[(size_t) k] / x[(size_t) k];
        if (f >= 20.0 && f <= top)
            response.worstDeviationDb = juce::jmax (response.worstDeviationDb, std::abs (toDb (std::abs (h))));

        if (f > 500.0)
            continue;
        const double phase =
            std::arg (h) - crossoverPhase (f, lowMid, oversampledRate) - crossoverPhase (f, midHigh, oversampledRate);
        unwrapped += std::remainder (phase - previous, juce::MathConstants<double>::twoPi);
        previous = phase;
        const double w = juce::MathConstants<double>::twoPi * k / period;
        numerator -= unwrapped * w;
        denominator += w * w;
    }
    response.delaySamples = numerator / denominator;
    return response;
}

void checkLatencyAndFlatness (const ProcessorFactory& create, const Setup& setup, Row& row)
{
    const auto input = multisine (quietRmsDb);

    // Crossovers far apart, at their defaults, and as close as they go.
    const std::pair<float, float> crossovers[] = { { 180.0f, 3000.0f }, { 80.0f, 9000.0f }, { 700.0f, 1200.0f } };
    for (const auto& [lowMid, midHigh] : crossovers)
    {
        auto settings = neutralSettings (setup);
        settings.push_back ({ "LOW_MID_HZ", lowMid });
        settings.push_back ({ "MID_HIGH_HZ", midHigh });
        auto processor = makeProcessor (create, settings);
        const auto output = render (*processor, input, setup);

        const auto response = measurePath (input, output, setup, lowMid, midHigh);
        if (lowMid == 180.0f)
        {
            row.reportedLatency = processor->getLatencySamples();
            row.wetLatency = response.delaySamples;
        }
        const double deviation = response.worstDeviationDb;
        if (deviation > row.crossoverDeviationDb)
            row.crossoverDeviationDb = deviation;
        if (deviation > flatnessLimitDb)
            row.failures.add ("bands at " + juce::String (lowMid, 0) + "/" + juce::String (midHigh, 0) + " Hz sum to "
                              + juce::String (deviation, 3) + " dB off flat (limit " + juce::String (flatnessLimitDb)
                              + " dB)");
    }
    if (std::abs (row.wetLatency - row.reportedLatency) > latencyToleranceSamples)
        row.failures.add ("processed audio arrives after " + juce::String (row.wetLatency, 2) + " samples, but "
                          + juce::String (row.reportedLatency) + " are reported");
}

void checkDryPaths (const ProcessorFactory& create, const Setup& setup, Row& row)
{
    const auto input = programme (setup.sampleRate);

    // PROCESS off compares against the input after INPUT gain, so INPUT stays at 0 dB here;
    // host bypass hands back the raw input, so INPUT is raised to show that it is ignored.
    auto processOff = makeProcessor (create, busySettings (setup, false, 0.0f));
    const auto offOutput = render (*processOff, input, setup);
    auto bypassed = makeProcessor (create, busySettings (setup, true, 6.0f));
    const auto bypassOutput = render (*bypassed, input, setup, true);

    row.dryLatency = arrival (offOutput, 0);
    row.bypassLatency = arrival (bypassOutput, 0);
    row.processOffResidualDb = residualDb (input, offOutput, processOff->getLatencySamples());
    row.bypassResidualDb = residualDb (input, bypassOutput, bypassed->getLatencySamples());

    const auto describe = [] (const juce::String& path, int arrived, double residual, int latency) {
        return path + " does not null against the input delayed by " + juce::String (latency) + " samples: residual "
               + juce::String (residual, 1) + " dBFS, impulse after " + juce::String (arrived) + " samples";
    };
    if (row.processOffResidualDb > nullLimitDb)
        row.failures.add (
            describe ("PROCESS off", row.dryLatency, row.processOffResidualDb, processOff->getLatencySamples()));
    if (row.bypassResidualDb > nullLimitDb)
        row.failures.add (
            describe ("host bypass", row.bypassLatency, row.bypassResidualDb, bypassed->getLatencySamples()));
}

// Every parameter moved off its default (PROCESS on and the setup's oversampling kept), saved,
// restored into a new instance and saved again: the two states must match byte for byte and
// both instances must render the same programme to the same samples.
void checkStateRoundTrip (const ProcessorFactory& create, const Setup& setup, Row& row)
{
    auto original = create();
    const auto& parameters = original->getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]))
        {
            // A legal value of each parameter, as a host or a preset would set it.
            const auto value = ranged->convertFrom0to1 (std::fmod (0.37f + 0.61f * (float) i, 1.0f));
            ranged->setValueNotifyingHost (ranged->convertTo0to1 (value));
        }
    set (*original, "PROCESS", 1.0f);
    set (*original, "OVERSAMPLING", setup.oversampling == 4 ? 1.0f : 0.0f);

    juce::MemoryBlock saved, resaved;
    original->getStateInformation (saved);
    auto restored = create();
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    restored->getStateInformation (resaved);

    juce::StringArray differences;
    if (saved != resaved)
        differences.add ("the restored state saves " + juce::String ((int) resaved.getSize()) + " different bytes");
    for (auto* parameter : parameters)
        if (auto* id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (auto* twin = findParameter (*restored, id->getParameterID());
                twin == nullptr || twin->getValue() != parameter->getValue())
                differences.add (id->getParameterID() + " comes back as "
                                 + (twin != nullptr ? twin->getCurrentValueAsText() : juce::String ("nothing"))
                                 + " instead of " + parameter->getCurrentValueAsText());

    const auto input = programme (setup.sampleRate);
    const auto a = render (*original, input, setup);
    const auto b = render (*restored, input, setup);
    if (residualDb (a, b, 0) > -std::numeric_limits<double>::infinity())
        differences.add ("the restored instance sounds different (difference up to "
                         + juce::String (residualDb (a, b, 0), 1) + " dBFS)");

    row.stateExact = differences.isEmpty();
    for (const auto& difference : differences)
        row.failures.add ("state round trip: " + difference);
}
// Everything turned up and AUTO_GAIN on, at this block size and at 512 samples: a bounce must
// sound exactly like playback at another buffer size.
void checkBlockSizeInvariance (const ProcessorFactory& create, const Setup& setup, Row& row)
{
    const auto input = programme (setup.sampleRate);
    const auto settings = busySettings (setup, true, 0.0f);
    auto atThisBlock = makeProcessor (create, settings);
    auto atReference = makeProcessor (create, settings);
    const auto output = render (*atThisBlock, input, setup);
    const auto reference = render (*atReference, input, { setup.sampleRate, setup.oversampling, 512 });

    const double differenceDb = residualDb (output, reference, 0);
    row.sameAsBlock512 = differenceDb == -std::numeric_limits<double>::infinity();
    if (! row.sameAsBlock512)
        row.failures.add ("the output differs from a 512-sample block's by up to " + juce::String (differenceDb, 1)
                          + " dBFS");
}
} // namespace

Row checkSetup (const ProcessorFactory& create, const Setup& setup)
{
    Row row;
    row.setup = setup;
    checkLatencyAndFlatness (create, setup, row);
    checkDryPaths (create, setup, row);
    checkStateRoundTrip (create, setup, row);
    checkBlockSizeInvariance (create, setup, row);
    return row;
}

std::vector<Row> run (const ProcessorFactory& create, const Matrix& matrix)
{
    std::vector<Row> rows;
    for (auto rate : matrix.sampleRates)
        for (auto factor : matrix.oversampling)
            for (auto block : matrix.blockSizes)
                rows.push_back (checkSetup (create, { rate, factor, block }));
    return rows;
}

juce::String formatTable (const std::vector<Row>& rows)
{
    const auto db = [] (double value) {
        return (std::isfinite (value) ? juce::String (value, 1) : juce::String ("-inf")).paddedLeft (' ', 9);
    };

    juce::String text;
    text << "   rate  os  block  latency     wet  dry  bypass  PROCESS off   bypass  crossover  state  blocks  result\n"
         << "                    reported   measured (samples)  null dBFS     null   dev. dB         vs 512\n";
    int failed = 0;
    for (const auto& r : rows)
    {
        text << juce::String (r.setup.sampleRate, 0).paddedLeft (' ', 7)
             << juce::String (r.setup.oversampling).paddedLeft (' ', 3) << "x"
             << juce::String (r.setup.blockSize).paddedLeft (' ', 7)
             << juce::String (r.reportedLatency).paddedLeft (' ', 9)
             << juce::String (r.wetLatency, 2).paddedLeft (' ', 8) << juce::String (r.dryLatency).paddedLeft (' ', 5)
             << juce::String (r.bypassLatency).paddedLeft (' ', 8) << db (r.processOffResidualDb).paddedLeft (' ', 13)
             << db (r.bypassResidualDb) << juce::String (r.crossoverDeviationDb, 3).paddedLeft (' ', 11)
             << (r.stateExact ? "  exact" : "  DIFFERS") << (r.sameAsBlock512 ? "    same" : " DIFFERS")
             << (r.passed() ? "  ok" : "  FAIL") << "\n";
        failed += r.passed() ? 0 : 1;
    }

    for (const auto& r : rows)
        for (const auto& failure : r.failures)
            text << "FAIL " << juce::String (r.setup.sampleRate, 0) << " Hz " << r.setup.oversampling << "x block "
                 << r.setup.blockSize << ": " << failure << "\n";

    text << (failed == 0 ? "all " + juce::String ((int) rows.size()) + " setups pass\n"
                         : juce::String (failed) + " of " + juce::String ((int) rows.size()) + " setups fail\n");
    return text;
}
} // namespace SelfCheck

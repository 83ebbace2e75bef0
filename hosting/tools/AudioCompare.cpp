#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

// orlenta-audio-compare: does a host's render of ORLENTA match the renderer's? Finds the lag
// that lines the two files up best, then compares them sample by sample.
namespace
{
struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

bool read (const juce::File& file, Audio& audio)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The caller owns the reader; it is null when no registered format can open the file.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return false;
    audio.sampleRate = reader->sampleRate;
    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    return reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true);
}

// Sum of squared differences over a window of the reference, candidate shifted by lag.
double mismatch (const Audio& reference, const Audio& candidate, int start, int length, int lag)
{
    double sum = 0.0;
    for (int c = 0; c < juce::jmin (reference.samples.getNumChannels(), candidate.samples.getNumChannels()); ++c)
    {
        const float* r = reference.samples.getReadPointer (c);
        const float* k = candidate.samples.getReadPointer (c);
        for (int i = start; i < start + length; ++i)
        {
            const int j = i + lag;
            const double d = (double) r[i] - (j >= 0 && j < candidate.samples.getNumSamples() ? k[j] : 0.0f);
            sum += d * d;
        }
    }
    return sum;
}
double energy (const Audio& audio, int start, int length)
{
    double sum = 0.0;
    for (int c = 0; c < audio.samples.getNumChannels(); ++c)
        for (int i = start; i < start + length; ++i)
            sum += (double) audio.samples.getSample (c, i) * audio.samples.getSample (c, i);
    return sum;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    int maxLag = 8192;
    double tolerance = 1.0e-4;
    double settleSeconds = 0.0;
    juce::StringArray files;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--max-lag" && i + 1 < args.size())
            maxLag = args[++i].getIntValue();
        else if (args[i] == "--tolerance" && i + 1 < args.size())
            tolerance = args[++i].getDoubleValue();
        else if (args[i] == "--settle" && i + 1 < args.size())
            settleSeconds = juce::jmax (0.0, args[++i].getDoubleValue());
        else
            files.add (args[i]);
    }
    if (files.size() != 2)
    {
        std::cerr << "usage: orlenta-audio-compare REFERENCE CANDIDATE [--max-lag N] [--tolerance X] [--settle S]\n"
                     "  lag: where the reference's sample 0 sits in the candidate; pass when the largest\n"
                     "  difference after lining up is at most the tolerance (default 1e-4), counting only\n"
                     "  the audio after the first S seconds (default 0), where the detectors may still be\n"
                     "  settling from a host's different start\n";
        return 2;
    }

    Audio reference, candidate;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (! read (cwd.getChildFile (files[0]), reference) || ! read (cwd.getChildFile (files[1]), candidate))
    {
        std::cerr << "orlenta-audio-compare: cannot read " << files[0] << " or " << files[1] << "\n";
        return 2;
    }
    if (reference.sampleRate != candidate.sampleRate
        || reference.samples.getNumChannels() != candidate.samples.getNumChannels())
    {
        std::cerr << "orlenta-audio-compare: sample rates or channel counts differ\n";
        return 1;
    }

    // Line up on the loudest stretch of the reference. Lags are tried nearest first, and a lag
    // must match better by a thousandth of the stretch's energy to move the choice: over silence
    // or a steady tone many lags match about equally (more so when the levels differ, with auto
    // gain), and the nearest is the one meant. (A stretch from the middle, searched from the
    // farthest lag on, put Ardour's recordings of its Demolition signal, whose middle is a
    // silence, 69 to 8192 samples off.)
    const int length = reference.samples.getNumSamples();
    const int window = juce::jmin (16384, length / 4);
    int windowStart = length / 2 - window / 2;
    double windowEnergy = 0.0;
    for (int start = 0; start + window <= length; start += window)
        if (const double e = energy (reference, start, window); e > windowEnergy)
            windowEnergy = e, windowStart = start;
    int lag = 0;
    double best = std::numeric_limits<double>::max();
    for (int distance = 0; distance <= maxLag; ++distance)
        for (int l : { -distance, distance })
            if (const double m = mismatch (reference, candidate, windowStart, window, l);
                m < best - 1.0e-3 * windowEnergy)
                best = m, lag = l;

    const int settleSamples = (int) std::round (settleSeconds * reference.sampleRate);
    double maxDifference = 0.0, settledMaxDifference = 0.0, differenceEnergy = 0.0, referenceEnergy = 0.0;
    int compared = 0, whereLargest = 0;
    for (int i = juce::jmax (0, -lag); i < length && i + lag < candidate.samples.getNumSamples(); ++i, ++compared)
        for (int c = 0; c < reference.samples.getNumChannels(); ++c)
        {
            const double r = reference.samples.getSample (c, i);
            const double d = r - candidate.samples.getSample (c, i + lag);
            if (std::abs (d) > maxDifference)
                maxDifference = std::abs (d), whereLargest = i;
            if (i >= settleSamples)
                settledMaxDifference = juce::jmax (settledMaxDifference, std::abs (d));
            differenceEnergy += d * d;
            referenceEnergy += r * r;
        }

    const double relativeDb = differenceEnergy > 0.0 && referenceEnergy > 0.0
                                  ? 10.0 * std::log10 (differenceEnergy / referenceEnergy)
                                  : -999.0;
    const bool pass = compared > length / 2 + settleSamples && settledMaxDifference <= tolerance;
    std::cout << "lag " << lag << " samples, compared " << compared << " of " << length
              << " frames, largest difference " << maxDifference << " at "
              << juce::String (whereLargest / reference.sampleRate, 3) << " s";
    if (settleSamples > 0)
        std::cout << ", " << settledMaxDifference << " after " << settleSeconds << " s";
    std::cout << ", difference energy " << juce::String (relativeDb, 1)
              << " dB re reference: " << (pass ? "MATCH" : "DIFFERENT") << "\n";
    return pass ? 0 : 1;
}

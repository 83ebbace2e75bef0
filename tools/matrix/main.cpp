/*
 * Builds a fixed list of cases, renders each through a new processor and writes two files per
 * case, the samples and the report figures, both named after the case. The comparing commands
 * never render: they walk the sample files of the first folder, look for the same names in the
 * other and judge the differences. The case name is therefore the link between the two halves, and
 * for some cases it also carries the sample rate. The exit code is 0 for success, 1 for a failed
 * write or comparison and 2 for wrong usage or a SIMD target that could not be followed.
 */
#include "BandMeterTrace.h"
#include "DemoSignal.h"
#include "Loudness.h"
#include "PluginProcessor.h"
#include "SimdTarget.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <vector>

// orlenta-render-matrix: renders a fixed set of cases through the processor, the way a host
// drives it (static settings over modes, detector modes and types, oversampling, rates, block
// sizes and channel counts, and runs with automation, resets, restores, bypass, silence and
// non-finite input), and writes each output as raw 32-bit floats, one channel after the other.
// Next to each output it writes the figures the renderer reports (each band's largest and mean
// reduction and upward gain, integrated loudness, loudness range, true peak). Two builds' folders
// are then compared case by case: bit for bit, or as the largest difference in dBFS.
//
//   orlenta-render-matrix render FOLDER [CASE-FILTER]
//   orlenta-render-matrix render-nudged FOLDER [CASE-FILTER]
//   orlenta-render-matrix compare FOLDER-A FOLDER-B [LIMIT-DBFS]
//   orlenta-render-matrix bound REFERENCE FOLDER [NUDGED-REFERENCE]
//
// render-nudged scales the input by (1 + 2^-23), one rounding of a sample: the reference build's
// render of that against its plain render is the engine's own sensitivity. compare exits 0 when
// every case matches (bit for bit, or within LIMIT-DBFS when given). bound checks a build
// against the reference build's renders: peak difference at most -80 dBFS up to 96 kHz and
// -70 dBFS at 192 kHz, every report figure within 0.05 dB (or LU); with a nudged reference
// folder it prints the sensitivity beside each case. With ORLENTA_SIMD_TARGET set, the renders
// run on that instruction set (see SimdTarget.h).
// Only the processor's public interface is used, so the same program builds against any
// version of the engine.

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

// Takes the value in the parameter's own units, such as 300 for LOW_MID_HZ, and converts it to the
// 0 to 1 range a host uses. The id has to be one the processor has, since the result of the lookup
// is used directly.
void set (TessaryAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The bus layout, rate and block size are set before prepareToPlay, which may read them. A
// schedule can call this again in the middle of a run.
void prepare (TessaryAudioProcessor& p, double rate, int blockSize, int channels)
{
    const auto layout = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    p.setBusesLayout ({ { layout }, { layout } });
    p.setRateAndBufferSizeDetails (rate, blockSize);
    p.prepareToPlay (rate, blockSize);
}

// What happens before a host block: parameter moves, resets, restores and so on.
using Schedule = std::function<void (TessaryAudioProcessor&, int block, juce::AudioBuffer<float>& audio, int start,
                                     int length, bool& bypassed)>;

struct Case
{
    juce::String name;
    double rate = 48000.0;
    int channels = 2;
    double seconds = 2.0;
    // The block size the processor is prepared with. It is separate from the lengths in blocks, so
    // a case can prepare for 4096 and then send single samples.
    int preparedBlock = 512;
    // Lengths of the host blocks, used in turn and then from the start again until the audio ends.
    // The list must not be empty, as the position is taken modulo its size.
    std::vector<int> blocks { 512 };
    Settings settings;
    Schedule schedule;
};

// The renderer's report figures of one case, in a fixed order.
using Figures = std::vector<double>;
// The order has to match the order in which render pushes the figures: four series of three bands,
// then the three loudness values, 15 in all. figureDifference checks against this count and
// boundAll prints names by index.
const char* const figureNames[] = { "low max reduction",   "mid max reduction",  "high max reduction",
                                    "low mean reduction",  "mid mean reduction", "high mean reduction",
                                    "low max upward",      "mid max upward",     "high max upward",
                                    "low mean upward",     "mid mean upward",    "high mean upward",
                                    "integrated loudness", "loudness range",     "true peak" };

struct Rendered
{
    juce::AudioBuffer<float> audio;
    Figures figures;
};

// Renders one case in place: the programme's buffer becomes the output block by block. Everything
// is created here and nothing is kept, so a case does not depend on which cases ran before it.
Rendered render (const Case& c, bool nudged)
{
    TessaryAudioProcessor processor;
    // Set before prepare, so that the processor is prepared with the case's oversampling and other
    // settings already in place.
    for (const auto& [id, value] : c.settings)
        set (processor, id, value);
    prepare (processor, c.rate, c.preparedBlock, c.channels);

    auto audio = DemoSignal::generate (c.rate, c.seconds, c.channels);
    // 1 + 2^-23 is the next float above 1, a gain of about 0.000001 dB.
    if (nudged)
        audio.applyGain (1.0f + std::ldexp (1.0f, -23));
    BandMeterTrace trace (c.rate, audio.getNumSamples());
    juce::MidiBuffer midi;
    size_t next = 0;
    for (int start = 0, block = 0; start < audio.getNumSamples(); ++block)
    {
        // The last block is cut to what is left: 96000 samples in blocks of 4096 make 23 full
        // blocks and one of 1792.
        const int length = juce::jmin (c.blocks[next++ % c.blocks.size()], audio.getNumSamples() - start);
        // Starts as false for each block, so a bypass asked for by the schedule lasts one block
        // unless it is asked for again.
        bool bypassed = false;
        // Runs before the block is processed, so changes the schedule makes to this stretch of
        // audio are still input.
        if (c.schedule)
            c.schedule (processor, block, audio, start, length, bypassed);
        // The view points into the programme's own samples, so processing it writes the output
        // there without a copy.
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
        if (bypassed)
            processor.processBlockBypassed (view, midi);
        else
            processor.processBlock (view, midi);
        // Advanced first because the trace is given the position where the block ends, together
        // with the meter values the block left behind.
        start += length;
        trace.add (start,
                   { processor.bandGainReductionDb[0].load(), processor.bandGainReductionDb[1].load(),
                     processor.bandGainReductionDb[2].load() },
                   { processor.bandUpwardGainDb[0].load(), processor.bandUpwardGainDb[1].load(),
                     processor.bandUpwardGainDb[2].load() });
    }

    Figures figures;
    const auto bands = trace.stats();
    // This order, largest and mean reduction and then largest and mean upward gain, is the one
    // figureNames spells out.
    for (const auto* series :
         { &bands.maxReductionDb, &bands.meanReductionDb, &bands.maxUpwardDb, &bands.meanUpwardDb })
        for (float value : *series)
            figures.push_back (value);
    const auto loudness = measureLoudness (audio, c.rate);
    // Silence can give a loudness of minus infinity, and the difference of two infinities is NaN,
    // which no comparison would catch. With -200 in its place two silent renders differ by 0,
    // while silence against -14 LUFS differs by 186.
    for (double value : { loudness.integratedLufs, loudness.loudnessRangeLu, loudness.truePeakDbtp })
        figures.push_back (std::isfinite (value) ? value : -200.0);
    return { std::move (audio), std::move (figures) };
}

// A deterministic walk over every parameter, with the events a restless host causes.
Schedule restlessHost (std::uint32_t seed)
{
    // The lambda keeps only the seed and works out each event from the block number, so it holds
    // no state between blocks and can be copied freely.
    return [seed] (TessaryAudioProcessor& p, int block, juce::AudioBuffer<float>& audio, int start, int length,
                   bool& bypassed) {
        // A new generator for each block makes its draws independent of earlier blocks. The factor
        // keeps neighbouring seeds 7919 apart, so two of them share no generator seed while a run
        // stays below that many blocks; the longest one here has about 3959.
        juce::Random random ((juce::int64) seed * 7919 + block);
        if (block % 3 == 0)
        {
            // The draw is an index into the processor's parameter list. Two builds therefore get
            // the same automation only if their lists have the same length and order.
            auto& parameters = p.getParameters();
            auto* parameter = parameters[random.nextInt (parameters.size())];
            parameter->setValueNotifyingHost (random.nextFloat());
        }
        // Alternates between the two factors: block 36 sets 0 (2x), block 73 sets 1 (4x), block
        // 110 sets 0 again.
        if (block % 37 == 36)
            set (p, "OVERSAMPLING", (float) ((block / 37) % 2));
        if (block % 53 == 52)
            p.reset();
        // Saves the state, moves MODE and restores at once, so the restore has a change to undo
        // unless MODE was already at 3. The block is then processed with the restored state.
        if (block % 61 == 60)
        {
            juce::MemoryBlock state;
            p.getStateInformation (state);
            set (p, "MODE", 3.0f);
            p.setStateInformation (state.getData(), (int) state.getSize());
        }
        bypassed = block % 71 == 70;
        // Stretches of silence (the Mix Bus resync's trigger) and one non-finite burst.
        if (block % 89 >= 80)
            for (int ch = 0; ch < audio.getNumChannels(); ++ch)
                juce::FloatVectorOperations::clear (audio.getWritePointer (ch, start), length);
        // Placed in the middle of the first channel's block. Blocks 101 and 102 fall outside the
        // silent stretches (101 % 89 is 12), so the bad samples land among ordinary programme.
        if (block == 101)
            audio.setSample (0, start + length / 2, std::numeric_limits<float>::quiet_NaN());
        // The last channel, at the block's first sample: the other channel in stereo, the same one
        // in mono.
        if (block == 102)
            audio.setSample (audio.getNumChannels() - 1, start, std::numeric_limits<float>::infinity());
    };
}

// Returns 75 cases, in the same order each time. A name becomes a file name, so it has to be
// unique, or a later case would overwrite an earlier one. Names starting with "rate-" must go on
// with the rate in Hz, because boundAll and peakLimitDb read it from there; cases with other names
// are taken to be at 48 kHz.
std::vector<Case> makeCases()
{
    std::vector<Case> cases;
    const char* modes[] = { "Transparent", "Punchy", "Loud", "Aggressive" };
    const char* detectorModes[] = { "Instrument", "MixBus" };
    const char* types[] = { "Peak", "RMS", "Loudness" };

    // All combinations of 2 oversampling factors, 4 modes, 2 detector modes and 3 types, 48 cases.
    // The loop indices are used as parameter values, so the name arrays have to keep the order of
    // the processor's choices.
    for (int os = 0; os < 2; ++os)
        for (int m = 0; m < 4; ++m)
            for (int dm = 0; dm < 2; ++dm)
                for (int t = 0; t < 3; ++t)
                {
                    Case c;
                    c.name << "static-" << modes[m] << "-" << detectorModes[dm] << "-" << types[t] << "-"
                           << (os == 0 ? "2x" : "4x");
                    c.settings = { { "MODE", (float) m },
                                   { "DETECTOR_MODE", (float) dm },
                                   { "DETECTOR_TYPE", (float) t },
                                   { "OVERSAMPLING", (float) os } };
                    cases.push_back (c);
                }

    // Tone stages, blend, link and crossovers away from their defaults.
    const Settings toneAndShape { { "WARMTH", 70.0f },        { "COLOR", 100.0f }, { "FF_FB_BLEND", -60.0f },
                                  { "STEREO_LINK", 20.0f },   { "ADAPT", 100.0f }, { "LOW_MID_HZ", 300.0f },
                                  { "MID_HIGH_HZ", 6000.0f }, { "INPUT", 6.0f },   { "OUTPUT", -3.0f },
                                  { "GAIN_COMP_MODE", 0.0f } };
    for (double rate : { 44100.0, 88200.0, 96000.0, 192000.0 })
        for (int os = 0; os < 2; ++os)
        {
            Case c;
            c.name << "rate-" << (int) rate << "-" << (os == 0 ? "2x" : "4x");
            c.rate = rate;
            c.seconds = 1.5;
            c.settings = { { "MODE", 2.0f }, { "OVERSAMPLING", (float) os } };
            cases.push_back (c);

            // A copy of the plain case with further settings appended, so each rate and factor
            // gives a pair that differs only in these. Settings are applied in order, so an id
            // given twice would end with the later value.
            Case shaped = c;
            shaped.name << "-shaped";
            shaped.settings.insert (shaped.settings.end(), toneAndShape.begin(), toneAndShape.end());
            cases.push_back (shaped);
        }

    // A block of one sample, an odd size, and one much longer than the default 512, each prepared
    // for exactly that size.
    for (int block : { 1, 37, 4096 })
    {
        Case c;
        c.name << "block-" << block;
        c.preparedBlock = block;
        c.blocks = { block };
        c.settings = { { "MODE", 3.0f }, { "DETECTOR_MODE", 1.0f }, { "WARMTH", 40.0f } };
        cases.push_back (c);
    }
    {
        Case c;
        c.name = "block-uneven-within-4096";
        c.preparedBlock = 4096;
        // One round is 5648 samples, and its lengths jump from the full prepared size down to a
        // single sample.
        c.blocks = { 4096, 1, 37, 512, 1000, 2 };
        c.settings = { { "MODE", 1.0f }, { "AUTO_GAIN", 0.0f } };
        cases.push_back (c);
    }

    // Both detector modes with a single channel at 4x, where the stereo cases above do not reach.
    for (int dm = 0; dm < 2; ++dm)
    {
        Case c;
        c.name << "mono-" << detectorModes[dm] << "-4x";
        c.channels = 1;
        c.settings = { { "DETECTOR_MODE", (float) dm }, { "OVERSAMPLING", 1.0f }, { "COLOR", 80.0f } };
        cases.push_back (c);
    }

    for (int channels : { 2, 1 })
        for (int block : { 256, 97 })
        {
            Case c;
            c.name << "restless-" << (channels == 2 ? "stereo" : "mono") << "-block-" << block;
            c.channels = channels;
            c.seconds = 8.0;
            c.preparedBlock = block;
            c.blocks = { block };
            // Gives the four cases different seeds, 2256, 2097, 1256 and 1097, and so different
            // walks.
            c.schedule = restlessHost ((std::uint32_t) (channels * 1000 + block));
            cases.push_back (c);
        }
    {
        // The host changes its block size and rate between runs.
        Case c;
        c.name = "restless-reprepared";
        c.seconds = 6.0;
        c.blocks = { 300, 512, 17 };
        // The inner schedule is captured by value, so it lives as long as the case. Preparing
        // comes first: the events of block 150, among them a parameter move as 150 is a multiple
        // of 3, then meet a freshly prepared processor.
        c.schedule = [inner = restlessHost (7)] (TessaryAudioProcessor& p, int block, juce::AudioBuffer<float>& audio,
                                                 int start, int length, bool& bypassed) {
            if (block == 150)
                prepare (p, 48000.0, 1024, 2);
            if (block == 300)
                prepare (p, 48000.0, 64, 2);
            inner (p, block, audio, start, length, bypassed);
        };
        cases.push_back (c);
    }
    return cases;
}

// Writes only the samples, without a header, so the rate and channel count have to be known from
// the case.
bool writeRaw (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    // A JUCE file stream opened on an existing file continues at its end, so an old render has to
    // go first or the new samples would be appended to it.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    for (int c = 0; c < audio.getNumChannels() && stream.openedOk(); ++c)
        stream.write (audio.getReadPointer (c), sizeof (float) * (size_t) audio.getNumSamples());
    // Buffered data may not have reached the disk yet; flushing first lets the status below
    // include a failure of that last write.
    stream.flush();
    return stream.openedOk() && stream.getStatus().wasOk();
}

// A file that is missing or cannot be read gives an empty vector, which shows up as a difference
// in length against a render that has samples.
std::vector<float> readRaw (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // The division drops any bytes at the end that do not make a whole float.
    std::vector<float> samples (bytes.getSize() / sizeof (float));
    std::memcpy (samples.data(), bytes.getData(), samples.size() * sizeof (float));
    return samples;
}

bool writeFigures (const juce::File& file, const Figures& figures)
{
    juce::String text;
    // One figure per line with six decimals, far finer than the 0.05 that boundAll allows.
    for (double value : figures)
        text << juce::String (value, 6) << "\n";
    return file.replaceWithText (text);
}

Figures readFigures (const juce::File& file)
{
    Figures figures;
    // Trimming removes the line break after the last figure, so that it cannot count as a further,
    // empty line.
    for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString().trim()))
        figures.push_back (line.getDoubleValue());
    return figures;
}

// Stops at the first case that cannot be written and returns 1; the files of earlier cases stay in
// the folder.
int renderAll (const juce::File& folder, const juce::String& filter, bool nudged)
{
    folder.createDirectory();
    for (const auto& c : makeCases())
    {
        // Matches any part of the name, in exact capitals. "static-Loud" picks the 12 cases of
        // that mode, while "Loud" picks 24, as it also finds the "Loudness" detector type.
        if (filter.isNotEmpty() && ! c.name.contains (filter))
            continue;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto rendered = render (c, nudged);
        if (! writeRaw (folder.getChildFile (c.name + ".f32"), rendered.audio)
            || ! writeFigures (folder.getChildFile (c.name + ".figures"), rendered.figures))
        {
            std::cerr << "cannot write " << c.name << "\n";
            return 1;
        }
        std::cout << c.name << "  " << juce::String ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0, 2)
                  << " s\n";
    }
    return 0;
}

// When sameLength is false the other two fields keep their starting values and say nothing about
// the samples, so callers have to look at it first.
struct Difference
{
    bool sameLength = false;
    size_t differing = 0;
    double peakDb = -400.0; // -400: identical
};

Difference difference (const juce::File& a, const juce::File& b)
{
    const auto x = readRaw (a), y = readRaw (b);
    Difference d;
    d.sameLength = x.size() == y.size();
    // The loop below reads both vectors up to the length of the first, so it must not run on
    // unequal ones.
    if (! d.sameLength)
        return d;
    double largest = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        // Compares bit patterns, so 0.0 and -0.0 count as differing although their distance below
        // is 0, and two NaNs with the same bits count as equal.
        d.differing += std::memcmp (&x[i], &y[i], sizeof (float)) == 0 ? 0 : 1;
        const double e = std::abs ((double) x[i] - (double) y[i]);
        // std::max would keep the old value when e is NaN, since each comparison with NaN is
        // false, and the sample would go unnoticed. Infinity is larger than whatever follows, so
        // it stays to the end.
        largest = std::isnan (e) ? HUGE_VAL : std::max (largest, e);
    }
    // The logarithm of 0 is avoided by the fixed -400. A largest difference of 0.0001 gives -80
    // dBFS, just on the limit for the lower rates.
    d.peakDb = largest > 0.0 ? 20.0 * std::log10 (largest) : -400.0;
    return d;
}

// The largest difference between two renders' report figures (dB or LU), and which figure.
std::pair<double, int> figureDifference (const juce::File& a, const juce::File& b)
{
    const auto x = readFigures (a), y = readFigures (b);
    // Also catches two files that are short in the same way, since both have to hold the full set
    // of names. The index -1 makes boundAll print "(missing)", and the infinite difference fails
    // the case.
    if (x.size() != y.size() || x.size() != std::size (figureNames))
        return { HUGE_VAL, -1 };
    std::pair<double, int> largest { 0.0, 0 };
    // Only a strictly larger difference replaces the current one, so the first of equal ones is
    // named; with no difference at all index 0 stays, with 0.
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i] - y[i]) > largest.first)
            largest = { std::abs (x[i] - y[i]), (int) i };
    return largest;
}

juce::String decibels (double db) { return db <= -400.0 ? juce::String ("identical") : juce::String (db, 1); }

// The peak difference a case may show: its rate is in its name when it is not 48 kHz.
double peakLimitDb (const juce::String& caseName) { return caseName.startsWith ("rate-192000") ? -70.0 : -80.0; }

// The reference folder decides what is checked: a case missing from the build fails, while extra
// files in the build are not looked at. An empty File for nudged means that no sensitivity is
// wanted.
int boundAll (const juce::File& reference, const juce::File& build, const juce::File& nudged)
{
    int failures = 0, compared = 0;
    std::map<juce::String, std::pair<double, double>> worstByRate; // rate -> worst build, worst sensitivity
    double worstFigure = 0.0;
    std::cout << juce::String ("case").paddedRight (' ', 44) << "  peak dBFS (limit)  sensitivity  report figure\n";
    for (const auto& file : reference.findChildFiles (juce::File::findFiles, false, "*.f32"))
    {
        const auto name = file.getFileNameWithoutExtension();
        const auto d = difference (file, build.getChildFile (file.getFileName()));
        const auto figures =
            figureDifference (file.withFileExtension ("figures"), build.getChildFile (name + ".figures"));
        // Without a nudged folder the default Difference stands in, whose -400 dB cannot raise the
        // worst value below.
        const bool hasNudged = nudged != juce::File();
        const auto sensitivity =
            hasNudged ? difference (file, nudged.getChildFile (file.getFileName())) : Difference {};
        const double limit = peakLimitDb (name);
        // The lengths have to be tested too, because a mismatch leaves peakDb at -400, which would
        // pass the limit. The sensitivity is printed for the reader and has no part in the
        // verdict.
        const bool ok = d.sameLength && d.peakDb <= limit && figures.first <= 0.05;
        ++compared;
        failures += ok ? 0 : 1;

        // Takes the text between the first two dashes: "rate-44100-2x-shaped" gives "44100".
        const auto rate = name.startsWith ("rate-")
                              ? name.fromFirstOccurrenceOf ("-", false, false).upToFirstOccurrenceOf ("-", false, false)
                              : juce::String ("48000");
        // A new rate starts at -400, the lowest value. The map's own default of 0 would hide all
        // differences below 0 dBFS.
        auto& worst = worstByRate.try_emplace (rate, -400.0, -400.0).first->second;
        worst.first = std::max (worst.first, d.peakDb);
        worst.second = std::max (worst.second, sensitivity.peakDb);
        worstFigure = std::max (worstFigure, figures.first);

        std::cout << name.paddedRight (' ', 44) << "  "
                  << (decibels (d.peakDb) + " (" + juce::String (limit, 0) + ")").paddedRight (' ', 17) << "  "
                  << (hasNudged ? decibels (sensitivity.peakDb) : juce::String ("-")).paddedRight (' ', 11) << "  "
                  << juce::String (figures.first, 3)
                  << (figures.second >= 0 ? juce::String (" ") + figureNames[figures.second]
                                          : juce::String (" (missing)"))
                  << (ok ? "" : "  FAIL") << "\n";
    }
    for (const auto& [rate, worst] : worstByRate)
        std::cout << "worst at " << rate << " Hz: " << decibels (worst.first) << " dBFS"
                  << (nudged != juce::File() ? ", sensitivity " + decibels (worst.second) + " dBFS" : juce::String())
                  << "\n";
    std::cout << compared << " cases, " << failures << " failing; largest report figure difference "
              << juce::String (worstFigure, 3) << "\n";
    // A folder without sample files, such as a mistyped path, must not count as a success.
    return failures == 0 && compared > 0 ? 0 : 1;
}

// With bitExact set, limitDb is not used and a single differing bit fails the case; otherwise only
// the largest difference counts. As in boundAll, the first folder decides which cases are
// compared.
int compareAll (const juce::File& a, const juce::File& b, double limitDb, bool bitExact)
{
    int failures = 0, compared = 0;
    double worstDb = -400.0;
    for (const auto& file : a.findChildFiles (juce::File::findFiles, false, "*.f32"))
    {
        const auto d = difference (file, b.getChildFile (file.getFileName()));
        ++compared;
        // Such a case has no usable peak, so it is counted as a failure here and kept out of the
        // worst difference.
        if (! d.sameLength)
        {
            std::cout << file.getFileNameWithoutExtension() << ": lengths differ\n";
            ++failures;
            continue;
        }
        const size_t differing = d.differing;
        const double db = d.peakDb;
        worstDb = std::max (worstDb, db);
        const bool ok = bitExact ? differing == 0 : db <= limitDb;
        failures += ok ? 0 : 1;
        std::cout << file.getFileNameWithoutExtension().paddedRight (' ', 44)
                  << (differing == 0
                          ? juce::String ("identical")
                          : juce::String (differing) + " samples differ, largest " + juce::String (db, 1) + " dBFS")
                  << (ok ? "" : "  FAIL") << "\n";
    }
    std::cout << compared << " cases, " << failures << " failing; largest difference "
              << (worstDb <= -400.0 ? juce::String ("none") : juce::String (worstDb, 1) + " dBFS") << "\n";
    return failures == 0 && compared > 0 ? 0 : 1;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Done before a command runs, so that no processor exists yet when the instruction set is
    // chosen. A message means the program must not go on, as its renders would not be from the
    // target asked for.
    if (const auto error = followSimdTargetOfEnvironment(); error.isNotEmpty())
    {
        std::cerr << "orlenta-render-matrix: " << error << "\n";
        return 2;
    }
    const juce::String command = argc > 1 ? argv[1] : "";
    // Relative paths start at the working directory; JUCE takes an absolute path as it is.
    auto path = [] (const char* p) { return juce::File::getCurrentWorkingDirectory().getChildFile (p); };

    // A known command with too few arguments matches none of these conditions and ends at the
    // usage text, like an unknown one.
    if ((command == "render" || command == "render-nudged") && argc >= 3)
        return renderAll (path (argv[2]), argc > 3 ? argv[3] : "", command == "render-nudged");
    if (command == "bound" && argc >= 4)
        return boundAll (path (argv[2]), path (argv[3]), argc > 4 ? path (argv[4]) : juce::File());
    // Giving a limit is what turns the bit-for-bit comparison off: with only two folders argc is
    // 4, and the 0.0 passed as the limit is not used.
    if (command == "compare" && argc >= 4)
        return compareAll (path (argv[2]), path (argv[3]), argc > 4 ? juce::String (argv[4]).getDoubleValue() : 0.0,
                           argc <= 4);

    std::cerr << "usage: orlenta-render-matrix render FOLDER [CASE-FILTER]\n"
                 "       orlenta-render-matrix render-nudged FOLDER [CASE-FILTER]\n"
                 "       orlenta-render-matrix compare FOLDER-A FOLDER-B [LIMIT-DBFS]\n"
                 "       orlenta-render-matrix bound REFERENCE FOLDER [NUDGED-REFERENCE]\n";
    return 2;
}

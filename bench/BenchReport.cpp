/*
 * Reduces the passes of each row to medians and same-round cost ratios, then renders one
 * BenchResults twice: in full as JSON and as a text table of selected settings. Both renderers
 * only read the results. The table looks its cells up through find, so rows may come in any order
 * and an unmeasured setting shows as a gap instead of stopping the report. The rates, block sizes
 * and setting names spelled out here must match those the measuring code stores, or their cells
 * stay empty.
 */
#include "BenchReport.h"

// Takes its argument by value, so sorting leaves the caller's order alone. An odd count gives the
// middle value, {3, 1, 2} giving 2; an even count gives the mean of the middle two, {4, 1, 3, 2}
// giving 2.5. No values give 0, which the callers pass on as "nothing measured".
double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

// Converts each pass first and takes the median of the results, so one disturbed round cannot
// shift the figure as it would a mean.
double Measurement::medianRealtimeFactor() const
{
    std::vector<double> values;
    for (const auto& pass : passes)
        values.push_back (pass.realtimeFactor());
    return median (values);
}

double Measurement::medianNanosecondsPerFrame() const
{
    std::vector<double> values;
    for (const auto& pass : passes)
        values.push_back (pass.nanosecondsPerFrame());
    return median (values);
}

// CPU times of 0.2, 0.6, 0.3 against 0.1, 0.3, 0.1 give ratios 2, 2, 3 and so 2: the slow second
// round hits both sides and drops out. Rounds beyond the shorter list are ignored, as are rounds
// where the peer has no CPU time, which would divide by zero. With no usable round the result is
// 0.
double medianCostRatio (const Measurement& orlenta, const Measurement& peer)
{
    std::vector<double> ratios;
    for (size_t round = 0; round < juce::jmin (orlenta.passes.size(), peer.passes.size()); ++round)
        if (peer.passes[round].cpuSeconds > 0.0)
            ratios.push_back (orlenta.passes[round].cpuSeconds / peer.passes[round].cpuSeconds);
    return median (ratios);
}

namespace
{
// Returns the first matching row, or null. An empty oversampling, mode or detectorMode argument
// matches any value, but the detector type works the other way round: a row without a type
// matches, and a row with one must equal the argument, RMS unless given. That lets one function
// serve side-by-side rows, which carry no type, and grid rows. Sample rates can be compared
// exactly because they are copied literals, never computed. The pointer is good until the
// measurements vector changes.
const Measurement* find (const BenchResults& results, const juce::String& section, const juce::String& contender,
                         const juce::String& format, double sampleRate, int blockSize,
                         const juce::String& oversampling = {}, const juce::String& mode = {},
                         const juce::String& detectorMode = {}, const juce::String& detectorType = "RMS")
{
    for (const auto& m : results.measurements)
        if (m.section == section && m.contender == contender && m.format == format && m.sampleRate == sampleRate
            && m.blockSize == blockSize && (oversampling.isEmpty() || m.oversampling == oversampling)
            && (mode.isEmpty() || m.mode == mode) && (detectorMode.isEmpty() || m.detectorMode == detectorMode)
            && (m.detectorType.isEmpty() || m.detectorType == detectorType))
            return &m;
    return nullptr;
}

// Padding never cuts, so a text longer than its column pushes the rest of the line to the right.
juce::String column (const juce::String& text, int width) { return text.paddedRight (' ', width); }
// Right-aligns for the numeric columns: number (12.34, 1, 7) is "12.3" behind three spaces.
juce::String number (double value, int decimals, int width)
{
    return juce::String (value, decimals).paddedLeft (' ', width);
}

// A plug-in has one row per rate and block size, so its name comes up many times; this keeps the
// first sighting of each name and format pair, in measuring order. The format is part of the key
// because one plug-in may be measured in two formats.
std::vector<std::pair<juce::String, juce::String>> sideBySideEntries (const BenchResults& results)
{
    std::vector<std::pair<juce::String, juce::String>> entries;
    for (const auto& m : results.measurements)
        if (m.section == "side-by-side"
            && std::find (entries.begin(), entries.end(), std::pair { m.contender, m.format }) == entries.end())
            entries.emplace_back (m.contender, m.format);
    return entries;
}

// The raw object is safe to hand out like this because juce::var holds it by reference count and
// frees it with the last var.
juce::var passToVar (const PassResult& pass)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("cpuSeconds", pass.cpuSeconds);
    object->setProperty ("audioSeconds", pass.audioSeconds);
    object->setProperty ("realtimeFactor", pass.realtimeFactor());
    object->setProperty ("nsPerFrame", pass.nanosecondsPerFrame());
    return juce::var (object);
}
} // namespace

juce::String resultsToJson (const BenchResults& results, const juce::var& runInfo)
{
    juce::Array<juce::var> measurements;
    for (const auto& m : results.measurements)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("section", m.section);
        object->setProperty ("plugin", m.contender);
        object->setProperty ("format", m.format);
        object->setProperty ("sampleRate", m.sampleRate);
        object->setProperty ("blockSize", m.blockSize);
        // A filled oversampling field marks a settings-grid row; side-by-side rows leave it empty,
        // ORLENTA's own included, and get none of the four keys.
        if (m.oversampling.isNotEmpty())
        {
            object->setProperty ("oversampling", m.oversampling);
            object->setProperty ("mode", m.mode);
            object->setProperty ("detectorMode", m.detectorMode);
            object->setProperty ("detectorType", m.detectorType);
        }
        object->setProperty ("realtimeFactor", m.medianRealtimeFactor());
        object->setProperty ("nsPerFrame", m.medianNanosecondsPerFrame());
        // Signal levels come from the first pass alone, and the guard keeps front() off an empty
        // list. A row without passes still appears, with medians of 0.
        if (! m.passes.empty())
        {
            object->setProperty ("inputRmsDb", m.passes.front().inputRmsDb);
            object->setProperty ("outputRmsDb", m.passes.front().outputRmsDb);
            object->setProperty ("inputCrestDb", m.passes.front().inputCrestDb);
            object->setProperty ("outputCrestDb", m.passes.front().outputCrestDb);
        }
        juce::Array<juce::var> passes;
        for (const auto& pass : m.passes)
            passes.add (passToVar (pass));
        object->setProperty ("rounds", passes);
        measurements.add (juce::var (object));
    }

    // ORLENTA against each peer, at every rate and block size measured side by side.
    juce::Array<juce::var> ratios;
    // Pairs each peer row with each ORLENTA row of the same rate and block size. Two peers and two
    // ORLENTA entries over 12 settings give 2 * 2 * 12 = 48 ratios. The name prefix decides which
    // side a row is on, so a peer must not start with "ORLENTA".
    for (const auto& peer : results.measurements)
    {
        if (peer.section != "side-by-side" || peer.contender.startsWith ("ORLENTA"))
            continue;
        for (const auto& orlenta : results.measurements)
            if (orlenta.section == "side-by-side" && orlenta.contender.startsWith ("ORLENTA")
                && orlenta.sampleRate == peer.sampleRate && orlenta.blockSize == peer.blockSize)
            {
                auto* object = new juce::DynamicObject();
                object->setProperty ("orlenta", orlenta.contender + " " + orlenta.format);
                object->setProperty ("peer", peer.contender);
                object->setProperty ("sampleRate", peer.sampleRate);
                object->setProperty ("blockSize", peer.blockSize);
                object->setProperty ("costRatio", medianCostRatio (orlenta, peer));
                ratios.add (juce::var (object));
            }
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("run", runInfo);
    root->setProperty ("units", "realtimeFactor: audio seconds per CPU second of the thread calling process; "
                                "nsPerFrame: CPU nanoseconds per stereo sample frame; costRatio: ORLENTA's CPU "
                                "time over the peer's, median of same-round ratios");
    root->setProperty ("measurements", measurements);
    root->setProperty ("ratios", ratios);
    if (results.hasEditorCost)
    {
        auto* editor = new juce::DynamicObject();
        const auto& e = results.editorCost;
        editor->setProperty ("format", results.editorFormat);
        editor->setProperty ("sampleRate", results.editorSampleRate);
        editor->setProperty ("blockSize", results.editorBlockSize);
        editor->setProperty ("closedCpuPerSecond", e.closedCpuPerSecond);
        editor->setProperty ("openCpuPerSecond", e.openCpuPerSecond);
        editor->setProperty ("editorCpuPerSecond", e.editorCpuPerSecond());
        editor->setProperty ("audioThreadCpuPerSecond", e.audioCpuPerSecond);
        editor->setProperty ("editorSize", juce::String (e.editorWidth) + "x" + juce::String (e.editorHeight));
        if (e.error.isNotEmpty())
            editor->setProperty ("error", e.error);
        root->setProperty ("editor", juce::var (editor));
    }
    root->setProperty ("notes", results.notes);
    // Spread over several lines, with at most four decimal places per number: a cpuSeconds of
    // 0.01234 is stored as 0.0123.
    return juce::JSON::toString (juce::var (root), false, 4);
}

juce::String resultsToTable (const BenchResults& results)
{
    juce::String text;
    const auto entries = sideBySideEntries (results);
    const juce::String side = "side-by-side";

    if (! entries.empty())
    {
        text << "Side by side, stereo demo programme, realtime factor (audio s per CPU s; higher is cheaper)\n"
             << "ORLENTA x/peer: ORLENTA's CPU time over the peer's at 48 kHz, block 512\n\n"
             << column ("plug-in", 26) << column ("format", 7) << "  44.1k    48k    96k  ns/frame"
             << "  2x/peer  4x/peer  rms in>out dB  crest in>out dB\n";
        for (const auto& [name, format] : entries)
        {
            text << column (name, 26) << column (format, 7);
            for (double rate : { 44100.0, 48000.0, 96000.0 })
            {
                const auto* m = find (results, side, name, format, rate, 512);
                // The dash is padded to the same 7 characters as the number it replaces, so the
                // columns stay aligned.
                text << (m != nullptr ? number (m->medianRealtimeFactor(), 1, 7) : juce::String ("      -"));
            }
            const auto* here = find (results, side, name, format, 48000.0, 512);
            text << (here != nullptr ? number (here->medianNanosecondsPerFrame(), 0, 10) : juce::String ("         -"));
            for (const juce::String orlenta : { "ORLENTA 2x", "ORLENTA 4x" })
            {
                // The two cost columns use the LV2 entries of ORLENTA as numerator, whatever
                // format the row's plug-in has.
                const auto* o = find (results, side, orlenta, "LV2", 48000.0, 512);
                // ORLENTA's own rows get dashes here, since the columns compare it with others.
                const bool peer = ! name.startsWith ("ORLENTA");
                text << (peer && o != nullptr && here != nullptr ? number (medianCostRatio (*o, *here), 2, 9)
                                                                 : juce::String ("        -"));
            }
            if (here != nullptr && ! here->passes.empty())
            {
                const auto& pass = here->passes.front();
                // Padding the joined pair to 13 fits values such as "-18.2 > -12.4" exactly and
                // keeps the crest column in line.
                text << "  "
                     << (juce::String (pass.inputRmsDb, 1) + " > " + juce::String (pass.outputRmsDb, 1))
                            .paddedLeft (' ', 13)
                     << "  " << juce::String (pass.inputCrestDb, 1) << " > " << juce::String (pass.outputCrestDb, 1);
            }
            text << "\n";
        }

        // The goal is stated against ZaMultiCompX2: each ORLENTA entry's realtime factor over its
        // own, as the median of same-round ratios.
        if (const auto* zam = find (results, side, "ZaMultiCompX2", "LV2", 48000.0, 512))
        {
            text << "\nRealtime factor over ZaMultiCompX2's at 48 kHz, block 512:";
            for (const auto& [name, format] : entries)
                if (const auto* o = find (results, side, name, format, 48000.0, 512);
                    o != nullptr && name.startsWith ("ORLENTA"))
                {
                    // The arguments are swapped on purpose: over the same audio, the ratio of
                    // realtime factors is the inverse of the ratio of CPU times. With 0.06 s for
                    // ZaMultiCompX2 and 0.03 s for ORLENTA this gives 2.00, twice the realtime
                    // factor.
                    const double ratio = medianCostRatio (*zam, *o);
                    text << "\n  " << column (name + " (" + format + ")", 30) << juce::String (ratio, 2);
                }
            text << "\n";
        }

        text << "\nBlock sizes at 48 kHz, realtime factor\n"
             << column ("plug-in", 26) << column ("format", 7) << "     32    128    512   2048\n";
        for (const auto& [name, format] : entries)
        {
            text << column (name, 26) << column (format, 7);
            for (int block : { 32, 128, 512, 2048 })
            {
                const auto* m = find (results, side, name, format, 48000.0, block);
                text << (m != nullptr ? number (m->medianRealtimeFactor(), 1, 7) : juce::String ("      -"));
            }
            text << "\n";
        }
    }

    const juce::String grid = "matrix";
    // Matches an RMS grid row of any mode, detector and oversampling, which is enough to tell that
    // the grid was run.
    if (find (results, grid, "ORLENTA", "LV2", 48000.0, 512) != nullptr)
    {
        // Each setting's cost against the default's (Transparent, Instrument, RMS): the slowest
        // combination is what a user may meet.
        text << "\nORLENTA (LV2) settings, realtime factor at 48 kHz, block 512 (x default: the default's\n"
             << "realtime factor over this one's, above 1 is slower)\n"
             << column ("mode", 13) << column ("detector", 12) << column ("type", 10)
             << "     2x     4x  2x/default  4x/default\n";
        // One slot per oversampling factor, 2x first. Starting at 0 lets the first measured ratio
        // take the slot, and the strict comparison below keeps the earlier combination on a tie.
        double slowest[2] = { 0.0, 0.0 };
        juce::String slowestName[2];
        for (const juce::String mode : { "Transparent", "Punchy", "Loud", "Aggressive" })
            for (const juce::String detector : { "Instrument", "Mix Bus" })
                for (const juce::String type : { "Peak", "RMS", "Loudness" })
                {
                    text << column (mode, 13) << column (detector, 12) << column (type, 10);
                    // Both realtime columns come before both ratio columns, so the ratios are
                    // gathered here and appended after the inner loop.
                    juce::String relative;
                    int index = 0;
                    for (const juce::String os : { "2x", "4x" })
                    {
                        const auto* m = find (results, grid, "ORLENTA", "LV2", 48000.0, 512, os, mode, detector, type);
                        const auto* d = find (results, grid, "ORLENTA", "LV2", 48000.0, 512, os, "Transparent",
                                              "Instrument", "RMS");
                        text << (m != nullptr ? number (m->medianRealtimeFactor(), 1, 7) : juce::String ("      -"));
                        // The default is looked up at the same oversampling factor, so its own row
                        // reads 1.00 in both columns. A default of 40 against 32 here gives 1.25,
                        // a quarter more time. A missing row or a zero factor gives 0.00 and can
                        // never become the slowest.
                        const double ratio = m != nullptr && d != nullptr && m->medianRealtimeFactor() > 0.0
                                                 ? d->medianRealtimeFactor() / m->medianRealtimeFactor()
                                                 : 0.0;
                        relative << number (ratio, 2, 12);
                        if (ratio > slowest[index])
                        {
                            slowest[index] = ratio;
                            slowestName[index] = mode + ", " + detector + ", " + type;
                        }
                        ++index;
                    }
                    text << relative << "\n";
                }
        for (int index = 0; index < 2; ++index)
            text << "slowest at " << (index == 0 ? "2x" : "4x") << ": " << slowestName[index] << ", "
                 << juce::String (slowest[index], 2) << " x the default's time\n";

        text << "\nORLENTA (LV2), Transparent, Instrument: realtime factor by rate and block size\n"
             << column ("rate", 8) << column ("os", 4) << "     32    128    512   2048   ns/frame@512\n";
        for (double rate : { 44100.0, 48000.0, 96000.0 })
            for (const juce::String os : { "2x", "4x" })
            {
                text << column (juce::String (rate / 1000.0, 1) + "k", 8) << column (os, 4);
                for (int block : { 32, 128, 512, 2048 })
                {
                    // Leaves the detector type to find's default, RMS, the one type measured at
                    // every rate and block size.
                    const auto* m =
                        find (results, grid, "ORLENTA", "LV2", rate, block, os, "Transparent", "Instrument");
                    text << (m != nullptr ? number (m->medianRealtimeFactor(), 1, 7) : juce::String ("      -"));
                }
                const auto* m = find (results, grid, "ORLENTA", "LV2", rate, 512, os, "Transparent", "Instrument");
                // The last column may stay blank, since nothing after it needs aligning.
                text << (m != nullptr ? number (m->medianNanosecondsPerFrame(), 0, 11) : juce::String());
                text << "\n";
            }
    }

    if (results.hasEditorCost)
    {
        const auto& e = results.editorCost;
        text << "\nEditor (" << results.editorFormat << ", " << e.editorWidth << "x" << e.editorHeight
             << ", audio running at " << juce::String (results.editorSampleRate / 1000.0, 1) << " kHz): ";
        // An error takes the place of the figures, which would mean nothing after a failed
        // measurement.
        if (e.error.isNotEmpty())
            text << e.error << "\n";
        else
            text << juce::String (1000.0 * e.editorCpuPerSecond(), 1) << " ms CPU per second ("
                 << juce::String (1000.0 * e.openCpuPerSecond, 1) << " open, "
                 << juce::String (1000.0 * e.closedCpuPerSecond, 1)
                 << " closed, outside the audio thread; audio thread " << juce::String (1000.0 * e.audioCpuPerSecond, 1)
                 << ")\n";
    }

    // Notes close the report even when no section produced a row, so a plug-in that would not load
    // is still named.
    for (const auto& note : results.notes)
        text << "note: " << note << "\n";
    return text;
}

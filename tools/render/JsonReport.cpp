/*
 * Turns a finished run into one JSON document built from nested juce::var objects.
 * fileReportToJson makes the object for one file; runToJson gathers these in order, counts the
 * failures and adds the run's settings before printing. Missing levels and paths become null
 * instead of being left out, so successful files all have the same keys. A failed file has only
 * input, status and error, so readers must check status first.
 */
#include "JsonReport.h"

namespace
{
// Two decimals are finer than any meter shows and keep the document readable.
juce::var level (double value)
{
    // An empty var is written as null. It stands for NaN, the infinities and anything at or below
    // -120, so near silence reads the same as silence. Otherwise -14.237 becomes -14.24.
    if (! std::isfinite (value) || value <= -120.0)
        return {};
    return std::round (value * 100.0) / 100.0;
}

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    // The object is reference-counted and the returned var keeps it alive, so nothing here deletes
    // it.
    auto* o = new juce::DynamicObject();
    for (const auto& [name, value] : properties)
        o->setProperty (name, value);
    return juce::var (o);
}

juce::var path (const juce::File& file)
{
    return file == juce::File() ? juce::var() : juce::var (file.getFullPathName());
}

// The crest factor is taken from the unrounded levels: a peak of -6 and an RMS of -20.5 give 14.5.
// If both are minus infinity the difference is NaN, which level() turns into null.
juce::var measurements (const LoudnessMeasurement& loudness, double peakDb, double rmsDb)
{
    return object ({ { "integratedLufs", level (loudness.integratedLufs) },
                     { "loudnessRangeLu", level (loudness.loudnessRangeLu) },
                     { "truePeakDbtp", level (loudness.truePeakDbtp) },
                     { "samplePeakDb", level (peakDb) },
                     { "rmsDb", level (rmsDb) },
                     { "crestFactorDb", level (peakDb - rmsDb) } });
}
} // namespace

juce::var fileReportToJson (const FileReport& r)
{
    if (r.error.isNotEmpty())
        return object ({ { "input", r.source }, { "status", "error" }, { "error", r.error } });

    juce::DynamicObject::Ptr bands = new juce::DynamicObject();
    // The order must match the band indices of the statistics, where 0 is low and 2 is high.
    const char* names[] = { "low", "mid", "high" };
    for (size_t b = 0; b < 3; ++b)
        bands->setProperty (names[b], object ({ { "maxReductionDb", level (r.bands.maxReductionDb[b]) },
                                                { "meanReductionDb", level (r.bands.meanReductionDb[b]) },
                                                { "maxUpwardDb", level (r.bands.maxUpwardDb[b]) },
                                                { "meanUpwardDb", level (r.bands.meanUpwardDb[b]) } }));

    // The duration is rounded to milliseconds: 100,000 samples at 44.1 kHz give 2.268. A rate of 0
    // gives 0.
    return object (
        { { "input", r.source },
          { "output", path (r.output) },
          { "plot", path (r.plot) },
          { "status", "ok" },
          { "sampleRate", r.sampleRate },
          { "channels", r.numChannels },
          { "seconds", r.sampleRate > 0 ? std::round ((double) r.numSamples / r.sampleRate * 1000.0) / 1000.0 : 0.0 },
          { "inputFormat", r.inputFormat },
          { "outputFormat", r.outputFormat },
          { "bitDepth", r.bitDepth },
          { "latencySamples", r.render.latencySamples },
          { "before", measurements (r.loudnessIn, r.render.inputPeakDb, r.render.inputRmsDb) },
          { "after", measurements (r.loudnessOut, r.render.outputPeakDb, r.render.outputRmsDb) },
          { "bands", juce::var (bands.get()) } });
}

juce::String runToJson (const RunSummary& run)
{
    juce::Array<juce::var> files;
    int failed = 0;
    for (const auto& file : run.files)
    {
        files.add (fileReportToJson (file));
        // Uses the same test that sets a file's status, so processed and failed add up to the
        // number of files: 5 files with 2 errors give 3 and 2.
        failed += file.error.isNotEmpty() ? 1 : 0;
    }

    // Values stay strings as they were given. An id given twice keeps its last value, since
    // setProperty overwrites.
    juce::DynamicObject::Ptr parameters = new juce::DynamicObject();
    for (const auto& [id, value] : run.parameters)
        parameters->setProperty (id, value);

    const auto document = object ({ { "program", "orlenta-render" },
                                    { "version", ORLENTA_VERSION_STRING },
                                    { "preset", run.presetPath.isEmpty() ? juce::var() : juce::var (run.presetPath) },
                                    { "parameters", juce::var (parameters.get()) },
                                    { "blockSize", run.blockSize },
                                    { "interrupted", run.interrupted },
                                    { "processed", (int) run.files.size() - failed },
                                    { "failed", failed },
                                    { "files", files } });
    // Three decimals are enough for the milliseconds of the durations and the hundredths of the
    // levels; fewer would lose digits already rounded for.
    return juce::JSON::toString (document, juce::JSON::FormatOptions {}.withMaxDecimalPlaces (3)) + "\n";
}

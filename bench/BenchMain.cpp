/*
 * Runs up to three sections (side-by-side comparison, settings grid, editor) into one shared
 * BenchResults, then writes it out as JSON and as a table. The first two sections lay out their
 * empty rows and then fill them over several rounds, one pass per row and round, so passes with
 * the same index at one setting were taken close together in time. The report's cost ratios depend
 * on that pairing. A plug-in that fails to load becomes a note, and the run goes on without it.
 */
#include "BenchOptions.h"
#include "BenchReport.h"
#include "Contenders.h"
#include "DemoSignal.h"

#include <iostream>
#include <map>

// orlenta-bench: ORLENTA's processing cost over its settings, side by side with the peer
// multiband compressors, and the cost of its open editor. See scripts/run-bench.sh.
namespace
{
const double sampleRates[] = { 44100.0, 48000.0, 96000.0 };
const int blockSizes[] = { 32, 128, 512, 2048 };

// The demo programme at each rate, made once.
class Programmes
{
public:
    explicit Programmes (double secondsIn) : seconds (secondsIn) {}

    // The map's operator[] inserts an empty buffer for a new rate, and that zero length is the cue
    // to generate. References handed out stay valid when another rate is added, since std::map
    // does not move its elements. Keys are compared exactly, which works because the callers pass
    // values taken from sampleRates.
    const juce::AudioBuffer<float>& at (double sampleRate)
    {
        auto& programme = cache[sampleRate];
        if (programme.getNumSamples() == 0)
            programme = DemoSignal::generate (sampleRate, seconds, 2);
        return programme;
    }

private:
    double seconds;
    std::map<double, juce::AudioBuffer<float>> cache;
};

// Padding to 78 columns lets a short text wipe a longer one after the carriage return. Going to
// stderr keeps stdout free for the table.
void progress (const juce::String& text) { std::cerr << "\r" << text.paddedRight (' ', 78) << std::flush; }

void runSideBySide (HostKit::PluginHost& host, const juce::File& artefacts, const BenchOptions& options,
                    BenchResults& results)
{
    struct Entry
    {
        Contender contender;
        std::unique_ptr<juce::AudioPluginInstance> instance;
    };
    std::vector<Entry> entries;
    for (auto& contender : sideBySideContenders (artefacts, options.earlierBuild))
    {
        // Loaded once at 48 kHz and block 512; each later pass hands its own rate and block size
        // to measurePass.
        auto loaded = loadContender (host, contender, 48000.0, 512);
        if (loaded.instance == nullptr)
            results.notes.add (
                contender.name + " (" + HostKit::toString (contender.format) + ") not measured: " + loaded.error
                + (contender.debianPackage.isNotEmpty() ? " (package " + contender.debianPackage + ")" : ""));
        else
            entries.push_back ({ contender, std::move (loaded.instance) });
    }

    Programmes programmes (options.seconds);
    const auto first = results.measurements.size();
    for (double rate : sampleRates)
        for (int block : blockSizes)
            for (const auto& entry : entries)
            {
                Measurement m;
                m.section = "side-by-side";
                m.contender = entry.contender.name;
                m.format = HostKit::toString (entry.contender.format);
                m.sampleRate = rate;
                m.blockSize = block;
                results.measurements.push_back (m);
            }

    // Every plug-in runs right after the others at the same setting, round after round.
    for (int round = 0; round < options.rounds; ++round)
    {
        // Walks the rows in the order they were pushed, so these loops must nest exactly as the
        // ones above. With 6 entries, rate index 2, block index 1 and entry index 3 land on first
        // + (2 * 4 + 1) * 6 + 3 = first + 57.
        auto index = first;
        for (double rate : sampleRates)
            for (int block : blockSizes)
                for (auto& entry : entries)
                {
                    progress ("side by side, round " + juce::String (round + 1) + ": " + entry.contender.name + " "
                              + HostKit::toString (entry.contender.format) + " at " + juce::String (rate)
                              + " Hz, block " + juce::String (block));
                    auto pass =
                        measurePass (*entry.instance, entry.contender.settings, programmes.at (rate), rate, block);
                    // Keeps a failure that recurs in later rounds from filling the notes with
                    // copies of one message.
                    if (pass.error.isNotEmpty() && ! results.notes.contains (pass.error))
                        results.notes.add (pass.error);
                    // A failed pass is stored too, which keeps passes[n] the pass of round n in
                    // each row; medianCostRatio pairs passes by that index.
                    results.measurements[index++].passes.push_back (pass);
                }
    }
}

void runMatrix (HostKit::PluginHost& host, const juce::File& artefacts, const BenchOptions& options,
                BenchResults& results)
{
    const auto contender = orlentaLv2 (artefacts, {});
    auto loaded = loadContender (host, contender, 48000.0, 512);
    if (loaded.instance == nullptr)
    {
        results.notes.add ("ORLENTA settings grid not measured: " + loaded.error);
        return;
    }
    auto& plugin = *loaded.instance;

    const juce::StringArray modes { "Transparent", "Punchy", "Loud", "Aggressive" };
    const juce::StringArray detectors { "Instrument", "Mix Bus" };
    const juce::StringArray factors { "2x", "4x" };
    const juce::StringArray types { "Peak", "RMS", "Loudness" };
    Programmes programmes (options.matrixSeconds);

    // Every detector type at 48 kHz, block 512; the default (RMS) alone elsewhere.
    const auto first = results.measurements.size();
    for (double rate : sampleRates)
        for (const auto& os : factors)
            for (int block : blockSizes)
                for (const auto& mode : modes)
                    for (const auto& detector : detectors)
                        for (const auto& type : types)
                        {
                            // Leaves 3 rates * 2 factors * 4 blocks * 4 modes * 2 detectors = 192
                            // RMS rows, plus 32 Peak and Loudness rows at 48 kHz and block 512,
                            // 224 in all.
                            if (type != "RMS" && ! (rate == 48000.0 && block == 512))
                                continue;
                            Measurement m;
                            m.section = "matrix";
                            m.contender = "ORLENTA";
                            m.format = "LV2";
                            m.sampleRate = rate;
                            m.blockSize = block;
                            m.oversampling = os;
                            m.mode = mode;
                            m.detectorMode = detector;
                            m.detectorType = type;
                            results.measurements.push_back (m);
                        }

    for (int round = 0; round < options.rounds; ++round)
        for (auto index = first; index < results.measurements.size(); ++index)
        {
            // The reference holds through the pass because no row is added once the rounds have
            // begun.
            auto& m = results.measurements[index];
            progress ("settings grid, round " + juce::String (round + 1) + ": " + juce::String (m.sampleRate) + " Hz "
                      + m.oversampling + " block " + juce::String (m.blockSize) + " " + m.mode + ", " + m.detectorMode
                      + ", " + m.detectorType);
            // One instance serves the whole grid, so each pass names all four settings instead of
            // relying on what the row before left behind.
            const Settings settings { { "Oversampling", m.oversampling },
                                      { "Mode", m.mode },
                                      { "Detector Mode", m.detectorMode },
                                      { "Detector Type", m.detectorType } };
            auto pass = measurePass (plugin, settings, programmes.at (m.sampleRate), m.sampleRate, m.blockSize);
            if (pass.error.isNotEmpty() && ! results.notes.contains (pass.error))
                results.notes.add (pass.error);
            m.passes.push_back (pass);
        }
}

void runEditor (HostKit::PluginHost& host, const juce::File& artefacts, const BenchOptions& options,
                BenchResults& results)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    const auto contender = orlentaVst3 (artefacts, {});
    auto loaded = loadContender (host, contender, rate, block);
    if (loaded.instance == nullptr)
    {
        results.notes.add ("editor not measured: " + loaded.error);
        return;
    }
    progress ("editor: " + juce::String (2.0 * options.editorSeconds + 2.0, 0) + " s of real-time audio");
    const auto programme = DemoSignal::generate (rate, 20.0, 2);
    results.editorCost = measureEditorCost (*loaded.instance, programme, rate, block, options.editorSeconds);
    // Set even when measureEditorCost reports an error, which the report then prints in the
    // editor's section. A failed load returns earlier and leaves just a note.
    results.hasEditorCost = true;
    results.editorFormat = "VST3";
    results.editorSampleRate = rate;
    results.editorBlockSize = block;
}

juce::var describeRun (const BenchOptions& options)
{
    // The var returned at the end takes over this reference-counted object, so nothing here
    // deletes it.
    auto* run = new juce::DynamicObject();
    run->setProperty ("time", juce::Time::getCurrentTime().toISO8601 (true));
    run->setProperty ("cpu", juce::SystemStats::getCpuModel());
    run->setProperty ("cores", juce::SystemStats::getNumCpus());
    // Reads as an empty string on a system without /proc.
    run->setProperty ("loadAverage", juce::File ("/proc/loadavg").loadFileAsString().trim());
    run->setProperty ("programme", "demo drums-and-bass programme, stereo");
    run->setProperty ("secondsPerPass", options.seconds);
    run->setProperty ("matrixSecondsPerPass", options.matrixSeconds);
    run->setProperty ("rounds", options.rounds);
    return juce::var (run);
}
} // namespace

int main (int argc, char* argv[])
{
    HostKit::isolateFromUserPlugins();
    createWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));
    const auto options = parseBenchOptions (arguments);
    // Exit status 2 marks a bad command line and 0 a plain request for help; an error wins when
    // both are present.
    if (options.showHelp || options.error.isNotEmpty())
    {
        if (options.error.isNotEmpty())
            std::cerr << "orlenta-bench: " << options.error << "\n";
        std::cerr << benchUsage();
        return options.error.isNotEmpty() ? 2 : 0;
    }

    const juce::File artefacts (ORLENTA_ARTEFACTS_DIR);
    BenchResults results;
    {
        // The plug-in instances are locals of the run functions, so they are gone before this host
        // is destroyed, and the host before JUCE shuts down at the end of main.
        HostKit::PluginHost host;
        // Taken before the sections start, so the load average shows how busy the machine was
        // without the benchmark's own work.
        const auto runInfo = describeRun (options);
        if (options.peers)
            runSideBySide (host, artefacts, options, results);
        if (options.matrix)
            runMatrix (host, artefacts, options, results);
        if (options.editor)
            runEditor (host, artefacts, options, results);
        progress ({});
        std::cerr << "\r";

        options.outputFolder.createDirectory();
        // Written while the host is still alive, so the measurements are on disk before it is torn
        // down.
        options.outputFolder.getChildFile ("results.json").replaceWithText (resultsToJson (results, runInfo));
    }

    const auto table = resultsToTable (results);
    options.outputFolder.getChildFile ("results.txt").replaceWithText (table);
    std::cout << table << "\nwritten to " << options.outputFolder.getFullPathName() << "/results.{json,txt}\n";
    return 0;
}

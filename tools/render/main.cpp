/*
 * Turns the command line into a usage or version text, a self-check or a batch render, and the
 * result into an exit code. Bad arguments end with 2 before any processor is made, and a failed
 * self-check with 1. In a batch, hooks report each file as it finishes; results go to standard
 * output, errors and progress to standard error, so JSON can be piped.
 */
#include "BatchRunner.h"
#include "Interrupt.h"
#include "PluginProcessor.h"
#include "SelfCheck.h"

#include <algorithm>
#include <iostream>

// orlenta-render: ORLENTA on audio files, folders of them or a built-in demo signal,
// without a DAW; and a self-check of the host-facing promises.
int main (int argc, char* argv[])
{
    // Declared first so that it is destroyed last, after everything below that relies on JUCE.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = parseRenderOptions (arguments);
    if (parsed.error.isNotEmpty())
    {
        std::cerr << commandLineErrorLine (parsed.error);
        return 2;
    }
    const auto& options = parsed.options;
    if (options.showHelp || options.showVersion)
    {
        std::cout << (options.showHelp ? renderUsage() : renderVersion());
        return 0;
    }

    if (options.selfCheck)
    {
        std::cout << "ORLENTA " << ORLENTA_VERSION_STRING << " self-check\n" << std::flush;
        // Each call of the factory makes a fresh processor, so no state carries over from one to
        // the next.
        const auto rows = SelfCheck::run ([] { return std::make_unique<TessaryAudioProcessor>(); });
        std::cout << SelfCheck::formatTable (rows);
        return std::all_of (rows.begin(), rows.end(), [] (const auto& row) { return row.passed(); }) ? 0 : 1;
    }

    Interrupt::installHandlers();
    ProgressDisplay progress (std::cerr, ProgressDisplay::stderrIsTerminal());
    if (! options.json)
        std::cout << "ORLENTA " << ORLENTA_VERSION_STRING << "\n";

    BatchHooks hooks;
    hooks.progress = &progress;
    hooks.shouldStop = [] { return Interrupt::flag().load(); };
    // Errors are printed in JSON mode too, but the text reports are held back there, since the
    // whole run is printed as JSON at the end.
    hooks.onFileDone = [&options] (const FileReport& report) {
        if (report.error.isNotEmpty())
            std::cerr << "orlenta-render: " << report.source << ": " << report.error << "\n";
        else if (! options.json)
            std::cout << "\n" << formatFileReport (report) << std::flush;
    };

    const auto outcome = runBatch (options, juce::File::getCurrentWorkingDirectory(), hooks);
    if (outcome.setupError.isNotEmpty())
    {
        std::cerr << "orlenta-render: " << outcome.setupError << "\n";
        return outcome.exitCode();
    }
    // Only a setup error returns before this point, so an interrupted run or a failed state write
    // still prints its JSON.
    if (options.json)
        std::cout << runToJson (outcome.run);
    if (outcome.stateOutError.isNotEmpty())
        std::cerr << "orlenta-render: " << outcome.stateOutError << "\n";
    if (outcome.run.interrupted)
        std::cerr << "orlenta-render: interrupted; the files in progress were not written\n";
    return outcome.exitCode (Interrupt::exitCode());
}

/*
 * Runs three measurements one after another on the same generated programme, then reports them as
 * JSON, if a path was given, and as text. The editor and spectrum measurements share one
 * processor, while the memory measurement gets only the programme and makes its own instances.
 * Results gather in one JSON object as they arrive. The exit code depends on the editor
 * measurement alone.
 */
#include "DemoSignal.h"
#include "EditorCost.h"
#include "InstanceMemory.h"
#include "PluginProcessor.h"
#include "SpectrumFrameCost.h"

#include <iostream>

// orlenta-bench-editor: what ORLENTA's open editor costs, with its own processor in this
// process (the spectrum and meter timers on this message thread) and audio running in real
// time, then one frame of the spectrum display by itself, then the memory of one instance with
// its editor closed and open, over 32 instances. Needs a display (run-bench.sh starts
// Xvfb). Usage: orlenta-bench-editor [seconds] [json]
int main (int argc, char* argv[])
{
    createWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    // Without an argument the run lasts 10 seconds. Shorter values are raised to 1, as is text
    // that is no number, since it reads as 0.
    const double seconds = argc > 1 ? juce::jmax (1.0, juce::String (argv[1]).getDoubleValue()) : 10.0;
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    TessaryAudioProcessor processor;
    const auto programme = DemoSignal::generate (rate, 20.0, 2);
    const auto cost = measureEditorCost (processor, programme, rate, block, seconds);

    auto* object = new juce::DynamicObject();
    object->setProperty ("sampleRate", rate);
    object->setProperty ("blockSize", block);
    object->setProperty ("seconds", seconds);
    object->setProperty ("editorSize", juce::String (cost.editorWidth) + "x" + juce::String (cost.editorHeight));
    object->setProperty ("closedCpuPerSecond", cost.closedCpuPerSecond);
    object->setProperty ("openCpuPerSecond", cost.openCpuPerSecond);
    object->setProperty ("editorCpuPerSecond", cost.editorCpuPerSecond());
    object->setProperty ("audioThreadCpuPerSecond", cost.audioCpuPerSecond);
    // The key exists only on failure, so a reader of the JSON can test for its presence.
    if (cost.error.isNotEmpty())
        object->setProperty ("error", cost.error);

    // The 600 frames are also written out in the text summary below; change both together.
    const auto frame = measureSpectrumFrames (processor, programme, rate, block, 600);
    object->setProperty ("spectrumTickMicroseconds", frame.tickMicroseconds);
    object->setProperty ("spectrumPaintMicroseconds", frame.paintMicroseconds);
    object->setProperty ("spectrumRepaintedPixels", frame.repaintedPixels);

    const auto memory = measureInstanceMemory (programme, rate, block, 32);
    object->setProperty ("memoryInstances", memory.instances);
    object->setProperty ("instanceMemoryMiB", memory.instanceMiB);
    object->setProperty ("editorMemoryMiB", memory.editorMiB);
    object->setProperty ("memoryEditorsPainted", memory.editorsPainted);
    // The temporary var takes the first reference to the object and deletes it at the end of this
    // statement, so every property must be set before here.
    const auto json = juce::JSON::toString (juce::var (object), false, 4);
    // A relative path is resolved against the working directory; an absolute one is used as it
    // stands.
    if (argc > 2)
        juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]).replaceWithText (json);

    // The 48 kHz in this text is fixed and has to follow the rate constant above. CPU figures are
    // seconds per second, so 0.012 prints as 12.0 ms.
    std::cout << "Editor (in process, " << cost.editorWidth << "x" << cost.editorHeight << ", audio at 48 kHz): ";
    if (cost.error.isNotEmpty())
        std::cout << cost.error << "\n";
    else
        std::cout << juce::String (1000.0 * cost.editorCpuPerSecond(), 1) << " ms CPU per second ("
                  << juce::String (1000.0 * cost.openCpuPerSecond, 1) << " open, "
                  << juce::String (1000.0 * cost.closedCpuPerSecond, 1)
                  << " closed, outside the audio thread; audio thread "
                  << juce::String (1000.0 * cost.audioCpuPerSecond, 1) << ")\n";
    std::cout << "Spectrum frame (thread CPU, median of 600): tick " << juce::String (frame.tickMicroseconds, 1)
              << " us, paint " << juce::String (frame.paintMicroseconds, 1) << " us ("
              << juce::roundToInt (frame.repaintedPixels) << " pixels repainted on average)\n";
    std::cout << "Memory per instance (resident set over " << memory.instances
              << "): " << juce::String (memory.instanceMiB, 2) << " MiB, and " << juce::String (memory.editorMiB, 2)
              << " MiB more with its editor open (" << memory.editorsPainted << " editors painted)\n";
    // Scripts see 1 when the editor measurement reported an error, after the JSON and text are
    // out.
    return cost.error.isEmpty() ? 0 : 1;
}

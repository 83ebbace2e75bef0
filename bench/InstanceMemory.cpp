/*
 * Finds the average memory of an instance and of its editor from three readings of the process's
 * resident memory: at the start, with all instances prepared and run, and with all editors open
 * and painted. Everything created stays alive until the third reading, since the differences
 * between readings are the result. Teardown then goes from windows to editors to processors.
 */
#include "InstanceMemory.h"

#include "EditorTestAccess.h"
#include "PluginProcessor.h"
#include "ResidentMemory.h"

namespace
{
// Runs the message loop for a while: the windows appear and the displays' timers tick.
void runMessagesFor (double seconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * seconds;
    // An empty queue makes the dispatch return false, and the short sleep then keeps the loop from
    // spinning.
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}
} // namespace

InstanceMemory measureInstanceMemory (const juce::AudioBuffer<float>& programme, double sampleRate, int blockSize,
                                      int count)
{
    InstanceMemory result;
    result.instances = count;
    std::vector<std::unique_ptr<TessaryAudioProcessor>> processors;
    std::vector<std::unique_ptr<juce::AudioProcessorEditor>> editors;
    std::vector<std::unique_ptr<juce::DocumentWindow>> windows;

    const auto atStart = residentMegabytes();
    for (int i = 0; i < count; ++i)
    {
        // The reference is to the processor itself, which stays in place when the vector of
        // pointers grows.
        auto& processor = *processors.emplace_back (std::make_unique<TessaryAudioProcessor>());
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        // Memory counts as resident only once touched, so each instance first plays up to one
        // second in whole blocks: 93 blocks of 512 at 48 kHz.
        for (int start = 0; start + blockSize <= juce::jmin ((int) sampleRate, programme.getNumSamples());
             start += blockSize)
        {
            // The modulo feeds a mono programme to both channels.
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, programme, c % programme.getNumChannels(), start, blockSize);
            processor.processBlock (block, midi);
        }
    }
    const auto withInstances = residentMegabytes();

    for (auto& processor : processors)
    {
        auto& editor = editors.emplace_back (processor->createEditorIfNeeded());
        auto& window =
            windows.emplace_back (std::make_unique<juce::DocumentWindow> ("ORLENTA", juce::Colours::black, 0, true));
        window->setContentNonOwned (editor.get(), true);
        window->setVisible (true);
    }
    // The windows' timers run for a while; their first paint is forced, since a bare X server
    // without a window manager may never ask for it.
    runMessagesFor (2.0);
    for (auto& window : windows)
        if (auto* peer = window->getPeer())
            peer->performAnyPendingRepaintsNow();
    const auto withEditors = residentMegabytes();
    // Counted while the editors still exist. A total below the instance count tells the reader
    // that some editors had not painted when memory was read.
    for (auto& editor : editors)
        if (auto* ours = dynamic_cast<TessaryAudioProcessorEditor*> (editor.get()))
            result.editorsPainted += EditorTestAccess::backgroundCache (*ours).isValid() ? 1 : 0;

    // The windows do not own the editors, so they let go of them first; the editors go before the
    // processors they belong to.
    for (auto& window : windows)
        window->clearContentComponent();
    windows.clear();
    editors.clear();

    // Growth from 100 to 420 MiB over 32 instances gives 10 MiB each; count must be above zero.
    result.instanceMiB = (withInstances - atStart) / count;
    result.editorMiB = (withEditors - withInstances) / count;
    return result;
}

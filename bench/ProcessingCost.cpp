/*
 * Feeds a programme through a hosted plug-in block by block and reports the CPU time with input
 * and output levels. measurePass prepares the plug-in, applies the settings, runs an untimed
 * stretch and then the timed pass, both through processProgramme. That helper overwrites the audio
 * it is given, so the programme is copied afresh between the passes.
 */
#include "ProcessingCost.h"

#include "HostKit.h"
#include "SignalLevels.h"

namespace
{
// Runs the programme from the start through the plug-in, in place, block by block; returns
// the CPU time spent inside processBlock.
double processProgramme (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, int numSamples,
                         int blockSize)
{
    // processBlock works in place, so the block needs the larger of the input and output channel
    // counts.
    const int numChannels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    const int inputs = juce::jmin (plugin.getTotalNumInputChannels(), audio.getNumChannels());
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;
    double cpu = 0.0;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = juce::jmin (blockSize, numSamples - start);
        // The last block may be shorter: 1000 frames in blocks of 512 run as 512 and 488. The
        // final argument lets the buffer keep its allocation, and the clear leaves silence in
        // inputs the programme does not fill.
        block.setSize (numChannels, n, false, false, true);
        block.clear();
        for (int c = 0; c < inputs; ++c)
            block.copyFrom (c, 0, audio, c, start, n);

        const double before = HostKit::threadCpuSeconds();
        plugin.processBlock (block, midi);
        cpu += HostKit::threadCpuSeconds() - before;

        // With fewer plug-in channels than programme channels, the last one is repeated, so a mono
        // plug-in fills both sides of a stereo buffer.
        for (int c = 0; c < audio.getNumChannels(); ++c)
            audio.copyFrom (c, start, block, juce::jmin (c, numChannels - 1), 0, n);
    }
    return cpu;
}
} // namespace

PassResult measurePass (juce::AudioPluginInstance& plugin, const Settings& settings,
                        const juce::AudioBuffer<float>& programme, double sampleRate, int blockSize)
{
    PassResult result;
    result.sampleRate = sampleRate;
    result.audioSeconds = programme.getNumSamples() / sampleRate;
    const auto inputLevels = measureLevels (programme);
    result.inputRmsDb = inputLevels.rmsDb();
    result.inputCrestDb = inputLevels.crestDb();

    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);
    // A setting that fails does not stop the pass; the last error is the one kept.
    for (const auto& [key, value] : settings)
        if (const auto error = HostKit::setParameter (plugin, key, value); error.isNotEmpty())
            result.error = error;

    // Settling: the settings reach the plug-in with its first blocks.
    juce::AudioBuffer<float> audio (programme);
    // At 48 kHz this is at most 12000 frames, and the returned time is dropped.
    processProgramme (plugin, audio, juce::jmin (programme.getNumSamples(), (int) (0.25 * sampleRate)), blockSize);

    audio.makeCopyOf (programme);
    result.cpuSeconds = processProgramme (plugin, audio, audio.getNumSamples(), blockSize);
    plugin.releaseResources();

    for (int c = 0; c < audio.getNumChannels(); ++c)
        if (! std::isfinite (audio.getMagnitude (c, 0, audio.getNumSamples())))
            result.error = plugin.getName() + " produced non-finite output";
    const auto outputLevels = measureLevels (audio);
    result.outputRmsDb = outputLevels.rmsDb();
    result.outputCrestDb = outputLevels.crestDb();
    return result;
}

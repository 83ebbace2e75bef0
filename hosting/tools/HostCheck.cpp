/*
 * One of the two modes generates a demo signal and writes it out. The other renders an input file
 * through a first plug-in instance with parameters set by name, then through a second instance
 * that gets its settings only from the first one's saved state. Both renders take the same path
 * with the same input, sample rate and block size, so a byte comparison of the two buffers shows
 * whether the state carried everything that shaped the sound. The exit code is 0 on success, 1
 * when a load, parameter, write or comparison fails, and 2 for wrong usage or an unreadable input.
 */
#include "DemoSignal.h"
#include "HostKit.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <iostream>

// orlenta-host-check: loads an ORLENTA bundle the way a DAW does, as scripts/check-portable.sh
// runs it on each Debian release: reports the plug-in's latency, processes a file with a few
// settings moved from their defaults and writes the result, then saves the state, restores it
// into a second instance and checks that this one sounds exactly the same.
//
//   orlenta-host-check --write-demo OUT.wav [SECONDS]
//   orlenta-host-check vst3|lv2 BUNDLE IN.wav OUT.wav
namespace
{
// Used for loading, preparing and cutting the audio alike, so no block is longer than the plug-in
// was prepared for.
constexpr int blockSize = 512;

// The settings the check moves: a mode, the detector, the adaptive amount and the input level.
const std::pair<const char*, const char*> checkedSettings[] = {
    { "Mode", "Loud" }, { "Detector Mode", "Mix Bus" }, { "Adapt", "80" }, { "Input", "3" }
};

struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 48000.0;
};

bool writeWav (const juce::File& file, const Audio& audio)
{
    // A JUCE output stream on an existing file starts at its end, so without this the new WAV
    // would land behind the old contents.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    // 32-bit WAV files are floating point: the output is written exactly as the plug-in made it.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), audio.sampleRate, (unsigned int) audio.samples.getNumChannels(), 32, {}, 0));
    // A writer that was created owns the stream and deletes it; if creation failed, the unique_ptr
    // still holds the stream and frees it.
    if (writer != nullptr)
        stream.release();
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio.samples, 0, audio.samples.getNumSamples());
}

bool readWav (const juce::File& file, Audio& audio)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return false;
    audio.sampleRate = reader->sampleRate;
    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    return reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true);
}

void process (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio)
{
    juce::MidiBuffer midi;
    // The last block may be short: 1200 samples run as 512, 512 and 176.
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, audio.getNumSamples() - start);
        // Refers to the caller's memory without copying, so the plug-in's output replaces the
        // input in place.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
        plugin.processBlock (block, midi);
    }
}

std::unique_ptr<juce::AudioPluginInstance> load (HostKit::PluginHost& host, HostKit::Format format,
                                                 const juce::String& bundle, double sampleRate)
{
    auto loaded = host.load (format, bundle, sampleRate, blockSize);
    if (loaded.instance == nullptr)
        std::cerr << "orlenta-host-check: " << loaded.error << "\n";
    return std::move (loaded.instance);
}

juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, const Audio& input)
{
    plugin.setRateAndBufferSizeDetails (input.sampleRate, blockSize);
    plugin.prepareToPlay (input.sampleRate, blockSize);
    // Works on a copy, because the second instance must be fed the same untouched input.
    auto audio = input.samples;
    process (plugin, audio);
    plugin.releaseResources();
    return audio;
}

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    // Compares bits, not values: 0.0 and -0.0 count as different, and NaNs with the same bits as
    // equal.
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

int writeDemo (const juce::File& file, double seconds)
{
    Audio demo;
    demo.samples = DemoSignal::generate (demo.sampleRate, seconds);
    return writeWav (file, demo) ? 0 : 1;
}

int check (HostKit::Format format, const juce::String& bundle, const juce::File& inputFile,
           const juce::File& outputFile)
{
    Audio input;
    if (! readWav (inputFile, input))
    {
        std::cerr << "orlenta-host-check: cannot read " << inputFile.getFullPathName() << "\n";
        return 2;
    }
    // Declared before the instances, so it is destroyed after them.
    HostKit::PluginHost host;
    auto first = load (host, format, bundle, input.sampleRate);
    if (first == nullptr)
        return 1;
    for (const auto& [key, value] : checkedSettings)
        if (const auto error = HostKit::setParameter (*first, key, value); error.isNotEmpty())
        {
            std::cerr << "orlenta-host-check: " << error << "\n";
            return 1;
        }

    // Rendering comes before the latency and state are read: an LV2 plug-in takes in new parameter
    // values, and reports its latency, only once audio has run.
    Audio output { render (*first, input), input.sampleRate };
    std::cout << HostKit::toString (format) << " " << first->getName() << ": latency " << first->getLatencySamples()
              << " samples\n";
    if (! writeWav (outputFile, output))
    {
        std::cerr << "orlenta-host-check: cannot write " << outputFile.getFullPathName() << "\n";
        return 1;
    }

    juce::MemoryBlock state;
    first->getStateInformation (state);
    auto second = load (host, format, bundle, input.sampleRate);
    if (second == nullptr)
        return 1;
    second->setStateInformation (state.getData(), (int) state.getSize());
    // Compared with the buffer in memory, not the written file, so the WAV format has no part in
    // the result.
    const bool restored = identical (render (*second, input), output.samples);
    std::cout << "state of " << state.getSize() << " bytes restored into a second instance: "
              << (restored ? "the same sound, bit for bit" : "A DIFFERENT SOUND") << "\n";
    return restored ? 0 : 1;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (args.size() >= 2 && args[0] == "--write-demo")
        return writeDemo (cwd.getChildFile (args[1]), args.size() > 2 ? args[2].getDoubleValue() : 12.0);
    if (args.size() != 4 || (args[0] != "vst3" && args[0] != "lv2"))
    {
        std::cerr << "usage: orlenta-host-check --write-demo OUT.wav [SECONDS]\n"
                     "       orlenta-host-check vst3|lv2 BUNDLE IN.wav OUT.wav\n";
        return 2;
    }
    HostKit::isolateFromUserPlugins();
    // Must outlive the host and its instances, which live inside check() and are gone when it
    // returns. Writing a demo returns earlier and needs none of this.
    juce::ScopedJuceInitialiser_GUI juce;
    return check (args[0] == "vst3" ? HostKit::Format::vst3 : HostKit::Format::lv2,
                  cwd.getChildFile (args[1]).getFullPathName(), cwd.getChildFile (args[2]), cwd.getChildFile (args[3]));
}

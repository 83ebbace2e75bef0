#include "AudioFiles.h"

LoadedAudio readAudioFile (const juce::File& file)
{
    LoadedAudio loaded;
    if (! file.existsAsFile())
    {
        loaded.error = "cannot read '" + file.getFullPathName() + "': no such file";
        return loaded;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        loaded.error = "cannot read '" + file.getFullPathName() + "': not a WAV or AIFF file";
        return loaded;
    }
    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        loaded.error = "cannot process '" + file.getFullPathName() + "': " + juce::String (reader->numChannels)
                       + " channels (ORLENTA takes mono or stereo)";
        return loaded;
    }
    if (reader->lengthInSamples <= 0 || reader->lengthInSamples > std::numeric_limits<int>::max() / 2)
    {
        loaded.error = "cannot process '" + file.getFullPathName() + "': unsupported length";
        return loaded;
    }

    loaded.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read (&loaded.audio, 0, (int) reader->lengthInSamples, 0, true, true))
    {
        loaded.error = "cannot read '" + file.getFullPathName() + "': read error";
        return loaded;
    }
    loaded.sampleRate = reader->sampleRate;
    loaded.bitDepth = (int) reader->bitsPerSample;
    return loaded;
}

juce::String writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                             int bitDepth)
{
    std::unique_ptr<juce::AudioFormat> format;
    const auto extension = file.getFileExtension().toLowerCase();
    if (extension == ".wav")
        format = std::make_unique<juce::WavAudioFormat>();
    else if (extension == ".aif" || extension == ".aiff")
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        return "cannot write '" + file.getFullPathName() + "': use a .wav or .aiff name";

    if (! file.getParentDirectory().isDirectory())
        return "cannot write '" + file.getFullPathName() + "': no such folder";

    juce::TemporaryFile temporary (file);
    {
        auto stream = temporary.getFile().createOutputStream();
        if (stream == nullptr)
            return "cannot write '" + file.getFullPathName() + "': permission denied";

        // The writer owns the stream once it is created.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format->createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bitDepth, {}, 0));
        if (writer == nullptr)
            return "cannot write '" + file.getFullPathName() + "': unsupported format settings";
        stream.release();

        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) || ! writer->flush())
            return "cannot write '" + file.getFullPathName() + "': write error (disk full?)";
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        return "cannot write '" + file.getFullPathName() + "': could not replace the file";
    return {};
}

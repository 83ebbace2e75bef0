#include "AudioFiles.h"

#include <cstring>

namespace
{
// Names the container of a file the reader refused, from its first bytes, so that a FLAC
// or MP3 file is told apart from a file that is not audio at all.
juce::String describeUnreadable (const juce::File& file)
{
    juce::MemoryBlock head;
    if (auto stream = file.createInputStream())
        stream->readIntoMemoryBlock (head, 12);
    const auto* b = static_cast<const char*> (head.getData());
    const auto size = head.getSize();
    const auto startsWith = [&] (const char* magic, size_t offset = 0) {
        return size >= offset + std::strlen (magic) && std::memcmp (b + offset, magic, std::strlen (magic)) == 0;
    };

    if (startsWith ("fLaC"))
        return "unsupported format (FLAC); use WAV or AIFF";
    if (startsWith ("OggS"))
        return "unsupported format (Ogg); use WAV or AIFF";
    if (startsWith ("ID3") || (size >= 2 && (unsigned char) b[0] == 0xff && ((unsigned char) b[1] & 0xe0) == 0xe0))
        return "unsupported format (MP3); use WAV or AIFF";
    if (startsWith ("ftyp", 4))
        return "unsupported format (MP4/M4A); use WAV or AIFF";
    if (startsWith ("caff"))
        return "unsupported format (CAF); use WAV or AIFF";
    if ((startsWith ("RIFF") || startsWith ("RF64")) && startsWith ("WAVE", 8))
        return "unsupported WAV encoding; use 16/24-bit integer or 32-bit float PCM";
    if (startsWith ("FORM") && (startsWith ("AIFF", 8) || startsWith ("AIFC", 8)))
        return "unsupported AIFF encoding; use uncompressed PCM";
    if (file.hasFileExtension ("flac;mp3;ogg;opus;m4a;aac;caf;w64;wma"))
        return "unsupported format (" + file.getFileExtension().substring (1).toUpperCase() + "); use WAV or AIFF";
    return "not an audio file (WAV or AIFF expected)";
}
} // namespace

bool hasReadableAudioExtension (const juce::File& file) { return file.hasFileExtension ("wav;wave;aif;aiff;aifc"); }

bool hasAudioExtension (const juce::File& file)
{
    return hasReadableAudioExtension (file) || file.hasFileExtension ("flac;mp3;ogg;opus;m4a;aac;caf;w64;wma");
}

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
        loaded.error = "cannot read '" + file.getFullPathName() + "': " + describeUnreadable (file);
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
                             int bitDepth, const std::function<bool()>& shouldCancel)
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

    // Hidden, so that even a run killed outright leaves no file that looks like a result.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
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

        constexpr int samplesPerWrite = 1 << 16;
        for (int start = 0; start < audio.getNumSamples(); start += samplesPerWrite)
        {
            if (shouldCancel && shouldCancel())
                return "interrupted";
            const int n = juce::jmin (samplesPerWrite, audio.getNumSamples() - start);
            if (! writer->writeFromAudioSampleBuffer (audio, start, n))
                return "cannot write '" + file.getFullPathName() + "': write error (disk full?)";
        }
        // No flush(): the AIFF writer has none and reports false; the header is completed
        // when the writer is destroyed here.
    }
    if (shouldCancel && shouldCancel())
        return "interrupted";
    if (! temporary.overwriteTargetFileWithTemporary())
        return "cannot write '" + file.getFullPathName() + "': could not replace the file";
    return {};
}

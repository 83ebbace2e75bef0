#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

// The renderer's audio files, through libsndfile: it reads WAV, AIFF, FLAC, Ogg Vorbis, Opus
// and MP3 (and the other containers libsndfile knows, such as CAF and W64) and writes WAV,
// AIFF and FLAC. Files are read and written a block at a time, so their length costs no
// memory.

// What a readable file holds, from its header.
struct AudioFileInfo
{
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 numFrames = 0; // as the header says; a decoder may deliver a few more or fewer
    int bitDepth = 0;          // 8, 16, 24, 32 or 64; 0 for lossy formats, which have none
    bool isFloat = false;      // 32- or 64-bit floating-point samples
    bool isLossy = false;      // MP3, Ogg Vorbis, Opus
    juce::String formatName;   // "WAV", "AIFF", "FLAC", "Ogg Vorbis", "Opus", "MP3", ...
};

// The formats the renderer writes.
enum class OutputFormat
{
    wav,
    aiff,
    flac
};

juce::String formatName (OutputFormat format);
// "wav", "aiff" or "flac" (as typed after --format, or a file's extension); false otherwise.
bool parseOutputFormat (const juce::String& text, OutputFormat& format);
// The format written for a file with this name, going by its extension; false when none is.
bool outputFormatForName (const juce::File& file, OutputFormat& format);
// Whether a format stores this many bits per sample (FLAC stops at 24).
bool formatHoldsBits (OutputFormat format, int bits);

class AudioFileReader
{
public:
    ~AudioFileReader();

    // Opens a file, or bytes in memory (which must outlive the reader). On failure returns
    // nullptr and sets error to the reason, without the file's name: "no such file", "empty
    // file", "unsupported format (...)", "damaged file (...)", "3 channels (...)".
    static std::unique_ptr<AudioFileReader> open (const juce::File& file, juce::String& error);
    static std::unique_ptr<AudioFileReader> openMemory (const void* data, size_t size, juce::String& error);

    const AudioFileInfo& info() const noexcept { return fileInfo; }

    // Reads up to numFrames frames into the start of destination (which has the file's
    // channels and room for them) as floats in [-1, 1] for integer formats. Returns the
    // frames read: fewer than asked only at the end of the file. Returns -1 when the file
    // turns out damaged or holds non-finite samples; error() then says what happened.
    int read (juce::AudioBuffer<float>& destination, int numFrames);

    const juce::String& error() const noexcept { return readError; }

private:
    struct Handle;
    explicit AudioFileReader (std::unique_ptr<Handle>);
    static std::unique_ptr<AudioFileReader> finishOpening (std::unique_ptr<Handle>, juce::String& error);

    std::unique_ptr<Handle> handle;
    AudioFileInfo fileInfo;
    std::vector<float> interleaved;
    juce::String readError;
};

// Writes to a hidden temporary file beside the target, which replaces the target only in
// commit(): a run that stops early, fails or is interrupted leaves no partial file and
// keeps whatever the target held.
class AudioFileWriter
{
public:
    ~AudioFileWriter(); // deletes the temporary file unless it was committed

    // 16- or 24-bit integer samples in any format; 32-bit float in WAV, 32-bit integer in
    // AIFF. Integer samples are rounded exactly as the framework's writers round them, so an
    // output holds the same samples whichever library writes it. Returns nullptr and sets
    // error (naming the file) when the file cannot be created.
    static std::unique_ptr<AudioFileWriter> create (const juce::File& target, OutputFormat format, double sampleRate,
                                                    int numChannels, int bitDepth, juce::String& error);

    // Appends numFrames frames of source, starting at startFrame. Returns an error message,
    // or an empty string.
    juce::String write (const juce::AudioBuffer<float>& source, int startFrame, int numFrames);

    // Completes the file and moves it over the target. Returns an error message, or an
    // empty string.
    juce::String commit();

private:
    struct Handle;
    AudioFileWriter (std::unique_ptr<Handle>, juce::File target);

    std::unique_ptr<Handle> handle;
    juce::File target;
    std::vector<float> floats;
    std::vector<int> ints;
};

// Whether a file name looks like audio, readable or not: folders are scanned for these, so
// an M4A among WAVs gets its own clear message instead of being passed over in silence.
bool hasAudioExtension (const juce::File& file);

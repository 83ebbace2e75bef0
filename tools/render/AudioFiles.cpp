/*
 * Puts libsndfile behind two classes, each keeping its library state in a private Handle. A reader
 * starts in open() or openMemory(): ChunkWalk looks over the raw bytes, libsndfile opens them, and
 * finishOpening() checks the header and fills the file info; read() then turns interleaved frames
 * into one array per channel. A writer goes the other way, from create() through repeated write()
 * calls to one commit(), which closes the temporary file and moves it over the target. Failures
 * come back as text for the user, not as exceptions, with the file's first bytes helping to
 * explain a failed open.
 */
#include "AudioFiles.h"
#include "ChunkWalk.h"
#include "Interrupt.h"
#include "MemoryFile.h"
#include "OutputFiles.h"

#include <sndfile.h>

#include <cstring>

namespace
{
// A file's first bytes name its container; used to tell a damaged file of a format that is
// read from a format that is not read at all, or from something that is not audio.
enum class Container
{
    readable,
    mp4,
    wma,
    ape,
    wavPack,
    unknown
};

// Needs up to 12 bytes, as "WAVE" and "AIFF" are looked for at offset 8. Fewer bytes are no error:
// tests that do not fit fail, and with none the pointer is not read, so a null head with size 0
// gives unknown.
Container containerOf (const void* head, size_t size)
{
    const auto* b = static_cast<const unsigned char*> (head);
    const auto at = [&] (size_t offset, const char* magic) {
        return size >= offset + std::strlen (magic) && std::memcmp (b + offset, magic, std::strlen (magic)) == 0;
    };
    // RIFF and FORM hold other kinds of data too, so the type at offset 8 must match as well. MP3
    // has no magic text: it starts with an ID3 tag or with a frame's eleven set sync bits, 0xff
    // and the top three of the next byte (0xfb & 0xe0 is 0xe0).
    if (((at (0, "RIFF") || at (0, "RF64") || at (0, "RIFX")) && at (8, "WAVE")) || at (0, "fLaC") || at (0, "OggS")
        || (at (0, "FORM") && (at (8, "AIFF") || at (8, "AIFC"))) || at (0, "ID3") || at (0, "caff") || at (0, "riff")
        || (size >= 2 && b[0] == 0xff && (b[1] & 0xe0) == 0xe0))
        return Container::readable;
    // An MP4 file begins with the four-byte size of its first box, so the text to match sits at
    // offset 4.
    if (at (4, "ftyp"))
        return Container::mp4;
    if (size >= 4 && b[0] == 0x30 && b[1] == 0x26 && b[2] == 0xb2 && b[3] == 0x75)
        return Container::wma;
    if (at (0, "MAC "))
        return Container::ape;
    if (at (0, "wvpk"))
        return Container::wavPack;
    return Container::unknown;
}

// libsndfile's messages, without the "Error : " some of them start with.
juce::String libraryMessage (SNDFILE* file)
{
    // With a null file libsndfile describes the last failed open, which is how the open functions
    // get a reason when there is no handle to ask.
    auto message = juce::String (sf_strerror (file)).trim();
    if (message.startsWith ("Error : "))
        message = message.substring (8);
    // The callers put the text inside brackets or before more words, where a closing full stop
    // would look odd.
    return message.trimCharactersAtEnd (".");
}

// Trusts the library's code first where it is specific, then goes by the first bytes. A failed
// open of a container that libsndfile reads is called damage, while a known foreign one is named.
juce::String describeOpenFailure (int code, const juce::String& message, const void* head, size_t headSize)
{
    if (code == SF_ERR_SYSTEM)
        return "cannot open the file (" + message + ")";
    if (code == SF_ERR_UNSUPPORTED_ENCODING)
        return "unsupported encoding (" + message + ")";

    switch (containerOf (head, headSize))
    {
        case Container::readable: return "damaged file (" + message + ")";
        case Container::mp4: return "unsupported format (MP4/M4A)";
        case Container::wma: return "unsupported format (WMA)";
        case Container::ape: return "unsupported format (Monkey's Audio)";
        case Container::wavPack: return "unsupported format (WavPack)";
        case Container::unknown: break;
    }
    // Here the bytes match no known container, but the library may still have recognised the file
    // far enough to call it malformed.
    return code == SF_ERR_MALFORMED_FILE ? "damaged file (" + message + ")"
                                         : juce::String ("not an audio file (or a format that is not read)");
}

// BatchPlan passes this name to parseOutputFormat() to keep an input's own format, so "WAV",
// "AIFF" and "FLAC" must stay spellings that it accepts.
juce::String describeFormat (int format)
{
    switch (format & SF_FORMAT_TYPEMASK)
    {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64: return "WAV";
        case SF_FORMAT_AIFF: return "AIFF";
        case SF_FORMAT_FLAC: return "FLAC";
        case SF_FORMAT_OGG: return (format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? "Opus" : "Ogg Vorbis";
        case SF_FORMAT_MPEG: return (format & SF_FORMAT_SUBMASK) == SF_FORMAT_MPEG_LAYER_III ? "MP3" : "MPEG audio";
        case SF_FORMAT_CAF: return "CAF";
        case SF_FORMAT_W64: return "W64";
        default: break;
    }
    // Other containers are named by the library itself, cut at the first space: "AU (Sun/NeXT)"
    // becomes "AU". The query concerns the library, not a file, hence the null handle.
    SF_FORMAT_INFO formatInfo {};
    formatInfo.format = format & SF_FORMAT_TYPEMASK;
    if (sf_command (nullptr, SFC_GET_FORMAT_INFO, &formatInfo, sizeof (formatInfo)) == 0 && formatInfo.name != nullptr)
        return juce::String (formatInfo.name).upToFirstOccurrenceOf (" ", false, false);
    return "audio";
}

// Expects info with its default values: a lossy format sets its flag alone and so leaves the bit
// depth at 0.
void describeSamples (int format, AudioFileInfo& info)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: info.bitDepth = 8; break;
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_ALAC_24: info.bitDepth = 24; break;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_ALAC_32: info.bitDepth = 32; break;
        case SF_FORMAT_FLOAT: info.bitDepth = 32, info.isFloat = true; break;
        case SF_FORMAT_DOUBLE: info.bitDepth = 64, info.isFloat = true; break;
        case SF_FORMAT_VORBIS:
        case SF_FORMAT_OPUS:
        case SF_FORMAT_MPEG_LAYER_I:
        case SF_FORMAT_MPEG_LAYER_II:
        case SF_FORMAT_MPEG_LAYER_III: info.isLossy = true; break;
        default: info.bitDepth = 16; break; // 16-bit PCM, and the companded and ADPCM codes
    }
}

// Rounds a sample to a 32-bit integer the way the framework's writers do before they keep
// the top 16 or 24 bits; libsndfile keeps the same top bits of what it is given.
int toInt32 (float sample) noexcept
{
    // A float cannot hold 2147483647 and would round the factor below up to 2147483648, so the
    // product is taken in double.
    const double s = sample;
    // Full scale and beyond is clamped before the conversion, which could not hold it. Exactly
    // -1.0 gives -2147483648, one step lower than the scaling below would.
    if (s <= -1.0)
        return std::numeric_limits<int>::min();
    if (s >= 1.0)
        return std::numeric_limits<int>::max();
    // For example 0.5 becomes 1073741823.5, rounded to 1073741824, whose top 16 bits are 16384.
    return juce::roundToInt (std::numeric_limits<int>::max() * s);
}
} // namespace

juce::String formatName (OutputFormat format)
{
    return format == OutputFormat::wav ? "WAV" : format == OutputFormat::aiff ? "AIFF" : "FLAC";
}

// Drops leading dots, so ".AIF" from a file name and "aif" from the command line both give AIFF.
// On false, format keeps its old value.
bool parseOutputFormat (const juce::String& text, OutputFormat& format)
{
    const auto t = text.trim().toLowerCase().trimCharactersAtStart (".");
    if (t == "wav" || t == "wave")
        format = OutputFormat::wav;
    else if (t == "aif" || t == "aiff" || t == "aifc")
        format = OutputFormat::aiff;
    else if (t == "flac")
        format = OutputFormat::flac;
    else
        return false;
    return true;
}

bool outputFormatForName (const juce::File& file, OutputFormat& format)
{
    return file.getFileExtension().isNotEmpty() && parseOutputFormat (file.getFileExtension(), format);
}

bool formatHoldsBits (OutputFormat format, int bits)
{
    return bits == 16 || bits == 24 || (bits == 32 && format != OutputFormat::flac);
}

bool hasAudioExtension (const juce::File& file)
{
    return file.hasFileExtension ("wav;wave;aif;aiff;aifc;flac;ogg;oga;opus;mp3;caf;w64;rf64;m4a;aac;wma;ape;wv");
}

// --- Reading -------------------------------------------------------------------------------

struct AudioFileReader::Handle
{
    SNDFILE* file = nullptr;
    SF_INFO info {};
    MemoryFile memory;
    // Built from memory, so it must be declared after it. A handle must also stay at one address
    // while open, since libsndfile keeps the pointer to memory for its callbacks.
    SF_VIRTUAL_IO io = memory.io();

    ~Handle()
    {
        if (file != nullptr)
            sf_close (file);
    }
};

AudioFileReader::AudioFileReader (std::unique_ptr<Handle> h) : handle (std::move (h)) {}
// Defined here, where Handle is complete, because unique_ptr needs the full type to delete it.
AudioFileReader::~AudioFileReader() = default;

std::unique_ptr<AudioFileReader> AudioFileReader::open (const juce::File& file, juce::String& error)
{
    if (! file.existsAsFile())
        return (error = "no such file"), nullptr;
    if (file.getSize() == 0)
        return (error = "empty file"), nullptr;

    {
        // The inner scope closes this stream again before libsndfile opens the file itself.
        juce::FileInputStream stream (file);
        if (! stream.openedOk())
            return (error = "cannot open the file (" + stream.getStatus().getErrorMessage() + ")"), nullptr;
        // The walk reads a few bytes per chunk, mostly in order: buffered, a file of many small
        // chunks costs few system calls.
        juce::BufferedInputStream buffered (stream, 1 << 14);
        const auto fault = ChunkWalk::findStall ((std::uint64_t) stream.getTotalLength(),
                                                 [&] (std::uint64_t offset, void* destination, std::size_t size) {
                                                     // A short read counts as a failure, so the walk does
                                                     // not work on half-filled bytes.
                                                     return buffered.setPosition ((juce::int64) offset)
                                                            && buffered.read (destination, (int) size) == (int) size;
                                                 },
                                                 ChunkWalk::Access::onDisk);
        if (! fault.empty())
            return (error = "damaged file (" + juce::String (fault) + ")"), nullptr;
    }

    auto h = std::make_unique<Handle>();
    {
        // Scoped to the library call alone, so the error handling below runs outside it.
        const Interrupt::LibraryCall call (Interrupt::LibraryCall::opening);
        h->file = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &h->info);
    }
    if (h->file == nullptr)
    {
        // Twelve bytes are as many as containerOf() looks at. If the file cannot be opened here
        // either, head stays empty and the library's code alone decides the message.
        juce::MemoryBlock head;
        if (auto stream = file.createInputStream())
            stream->readIntoMemoryBlock (head, 12);
        error = describeOpenFailure (sf_error (nullptr), libraryMessage (nullptr), head.getData(), head.getSize());
        return nullptr;
    }
    return finishOpening (std::move (h), error);
}

std::unique_ptr<AudioFileReader> AudioFileReader::openMemory (const void* data, size_t size, juce::String& error)
{
    if (size == 0)
        return (error = "empty file"), nullptr;

    const auto fault = ChunkWalk::findStall (
        size,
        [data, size] (std::uint64_t offset, void* destination, std::size_t count) {
            // Comparing with size - offset avoids a sum that could wrap. With size 100 and offset
            // 90, a count of 20 is refused because 10 bytes remain; the first test keeps the
            // subtraction from going below zero.
            if (offset > size || count > size - offset)
                return false;
            std::memcpy (destination, static_cast<const unsigned char*> (data) + offset, count);
            return true;
        },
        ChunkWalk::Access::inMemory);
    if (! fault.empty())
        return (error = "damaged file (" + juce::String (fault) + ")"), nullptr;

    auto h = std::make_unique<Handle>();
    // Must be set before the open, which already reads the header through it. The bytes are used
    // in place, not copied.
    h->memory = { static_cast<const unsigned char*> (data), (sf_count_t) size, 0 };
    {
        const Interrupt::LibraryCall call (Interrupt::LibraryCall::opening);
        h->file = sf_open_virtual (&h->io, SFM_READ, &h->info, &h->memory);
    }
    if (h->file == nullptr)
    {
        error =
            describeOpenFailure (sf_error (nullptr), libraryMessage (nullptr), data, juce::jmin (size, (size_t) 12));
        return nullptr;
    }
    return finishOpening (std::move (h), error);
}

// Takes ownership, so each refusal below also closes the file as h goes out of scope.
std::unique_ptr<AudioFileReader> AudioFileReader::finishOpening (std::unique_ptr<Handle> h, juce::String& error)
{
    // Refers into the Handle object itself, so it stays valid after h is moved into the reader
    // below.
    const auto& sf = h->info;
    if (sf.channels > 2)
        return (error = juce::String (sf.channels) + " channels (ORLENTA takes mono or stereo)"), nullptr;
    if (sf.channels < 1 || sf.samplerate <= 0)
        return (error = "damaged file (no channels or no sample rate)"), nullptr;
    if (sf.frames <= 0)
        return (error = "empty file (no audio in it)"), nullptr;

    // The constructor is private, out of reach of make_unique.
    std::unique_ptr<AudioFileReader> reader (new AudioFileReader (std::move (h)));
    auto& info = reader->fileInfo;
    info.sampleRate = sf.samplerate;
    info.numChannels = sf.channels;
    info.numFrames = sf.frames;
    info.formatName = describeFormat (sf.format);
    describeSamples (sf.format, info);
    return reader;
}

int AudioFileReader::read (juce::AudioBuffer<float>& destination, int numFrames)
{
    const int channels = fileInfo.numChannels;
    jassert (destination.getNumChannels() >= channels && destination.getNumSamples() >= numFrames);
    // Kept between calls, so blocks of the same or a smaller size need no new memory.
    interleaved.resize ((size_t) numFrames * (size_t) channels);

    // A decoder may hand over less than asked before the end; only a read of nothing ends it.
    int done = 0;
    {
        const Interrupt::LibraryCall call (Interrupt::LibraryCall::reading);
        while (done < numFrames)
        {
            // Continues after the frames already delivered: if 512 stereo frames are wanted and
            // 300 arrive, the next call writes from float 600 and asks for 212.
            const auto got =
                sf_readf_float (handle->file, interleaved.data() + (size_t) done * (size_t) channels, numFrames - done);
            if (got <= 0)
                break;
            done += (int) got;
        }
    }
    // A read of nothing can mean the end or a decoding error, and this tells them apart. On an
    // error the frames that came before it in this block are given up too.
    if (sf_error (handle->file) != SF_ERR_NO_ERROR)
    {
        readError = "damaged file (" + libraryMessage (handle->file) + ")";
        return -1;
    }

    bool finite = true;
    for (int c = 0; c < channels; ++c)
    {
        float* out = destination.getWritePointer (c);
        const float* in = interleaved.data() + c;
        for (int i = 0; i < done; ++i)
        {
            const float x = in[(size_t) i * (size_t) channels];
            // One comparison catches both cases: NaN fails any comparison, and infinity is above
            // the largest float.
            finite = finite && std::abs (x) <= std::numeric_limits<float>::max();
            out[i] = x;
        }
    }
    // The destination has been overwritten by now, so a caller that gets -1 must not use its
    // contents.
    if (! finite)
    {
        readError = "damaged file (it holds samples that are not numbers or infinite)";
        return -1;
    }
    return done;
}

// --- Writing -------------------------------------------------------------------------------

struct AudioFileWriter::Handle
{
    explicit Handle (const juce::File& target) : temporary (target, juce::TemporaryFile::useHiddenFile) {}

    // Runs before the members are destroyed, so the file is closed by the time temporary deletes
    // it.
    ~Handle()
    {
        if (file != nullptr)
            sf_close (file);
    }

    Interrupt::TemporaryOutput temporary; // deleted with the handle unless it was moved over the target
    // Null before a successful open and again once commit() has closed it, which keeps the
    // destructor from closing it twice.
    SNDFILE* file = nullptr;
    int numChannels = 0;
    bool isFloat = false;
};

AudioFileWriter::AudioFileWriter (std::unique_ptr<Handle> h, juce::File t) : handle (std::move (h)), target (t) {}
AudioFileWriter::~AudioFileWriter() = default;

std::unique_ptr<AudioFileWriter> AudioFileWriter::create (const juce::File& target, OutputFormat format,
                                                          double sampleRate, int numChannels, int bitDepth,
                                                          juce::String& error)
{
    const auto fail = [&] (const juce::String& why) {
        error = "cannot write '" + target.getFullPathName() + "': " + why;
        return nullptr;
    };
    if (! formatHoldsBits (format, bitDepth))
        return fail (formatName (format) + " does not hold " + juce::String (bitDepth) + "-bit samples");
    // The temporary file is made beside the target, so the folder has to exist already; this
    // function does not create it.
    if (! target.getParentDirectory().isDirectory())
        return fail ("no such folder");

    SF_INFO info {};
    info.samplerate = juce::roundToInt (sampleRate);
    info.channels = numChannels;
    info.format = format == OutputFormat::wav    ? SF_FORMAT_WAV
                  : format == OutputFormat::aiff ? SF_FORMAT_AIFF
                                                 : SF_FORMAT_FLAC;
    // 32 bits: float in WAV, integer in AIFF, as most programs expect of each.
    info.format |= bitDepth == 16   ? SF_FORMAT_PCM_16
                   : bitDepth == 24 ? SF_FORMAT_PCM_24
                                    : (format == OutputFormat::wav ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_32);

    auto h = std::make_unique<Handle> (target);
    h->numChannels = numChannels;
    // Read back from the finished format, so it is true for 32-bit WAV and false for 32-bit AIFF,
    // and write() picks its path by it.
    h->isFloat = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
    h->file = sf_open (h->temporary.getFile().getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (h->file == nullptr)
    {
        // The folder's own reason ("permission denied") reads better than the library's.
        const auto reason = OutputFiles::whyUnwritable (target.getParentDirectory());
        return fail (reason.isNotEmpty() ? reason : libraryMessage (nullptr));
    }
    // No PEAK chunk: the header stays the plain one other writers give a float file.
    sf_command (h->file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    return std::unique_ptr<AudioFileWriter> (new AudioFileWriter (std::move (h), target));
}

// Needs an open file, so it must not be called after commit(). A failed write leaves the target
// untouched, as the frames go to the temporary file.
juce::String AudioFileWriter::write (const juce::AudioBuffer<float>& source, int startFrame, int numFrames)
{
    const int channels = handle->numChannels;
    const auto count = (size_t) numFrames * (size_t) channels;
    sf_count_t written = 0;
    if (handle->isFloat)
    {
        floats.resize (count);
        for (int c = 0; c < channels; ++c)
        {
            const float* in = source.getReadPointer (c, startFrame);
            for (int i = 0; i < numFrames; ++i)
                floats[(size_t) i * (size_t) channels + (size_t) c] = in[i];
        }
        written = sf_writef_float (handle->file, floats.data(), numFrames);
    }
    else
    {
        ints.resize (count);
        for (int c = 0; c < channels; ++c)
        {
            const float* in = source.getReadPointer (c, startFrame);
            // Converted here instead of handing libsndfile floats, so that toInt32() and not the
            // library decides scaling, rounding and clipping.
            for (int i = 0; i < numFrames; ++i)
                ints[(size_t) i * (size_t) channels + (size_t) c] = toInt32 (in[i]);
        }
        written = sf_writef_int (handle->file, ints.data(), numFrames);
    }
    // A short count is the sign of failure; the library's message is read before anything else is
    // done with the handle.
    if (written != numFrames)
        return "cannot write '" + target.getFullPathName() + "': " + libraryMessage (handle->file) + " (disk full?)";
    return {};
}

// To be called once, after the last write. The order matters: closing completes the header and
// flushes the data, and the target may be replaced only by a file that closed without error.
juce::String AudioFileWriter::commit()
{
    const auto closed = sf_close (handle->file);
    // Cleared even when closing failed, since the handle is gone either way; the message therefore
    // comes from the error number and not from the file.
    handle->file = nullptr;
    if (closed != 0)
        return "cannot write '" + target.getFullPathName() + "': " + sf_error_number (closed);
    // Checked although BatchPlan did so when planning, as the target may have changed during the
    // run. On POSIX systems a rename needs write access to the folder, not to the file, so it
    // would replace a read-only target.
    if (OutputFiles::isReadOnly (target))
        return "the output '" + target.getFullPathName() + "' is read-only, so it is left as it is";
    if (! handle->temporary.overwriteTargetFileWithTemporary())
        return "cannot write '" + target.getFullPathName() + "': could not replace the file";
    return {};
}

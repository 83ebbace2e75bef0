#include "helpers/ScratchFolders.h"
#include "helpers/SoundFiles.h"
#include "render/AudioFiles.h"
#include "render/BatchRunner.h"
#include "render/DemoSignal.h"

#include <gtest/gtest.h>

// Files whose chunks claim more bytes than the file holds. libsndfile's open can loop for
// ever on them (a LIST chunk, or one of its sub-chunks, declaring gigabytes in a file of a
// hundred bytes), so the renderer refuses them before the library sees them: "damaged file",
// no output, the batch goes on and ends with 1. A recording cut off inside its audio still
// plays what is there, and so does every file whose chunks are whole.
namespace
{
using Bytes = std::vector<unsigned char>;

Bytes fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    const auto* b = static_cast<const unsigned char*> (block.getData());
    return Bytes (b, b + block.getSize());
}

// A tenth of a second of the demo signal, written by libsndfile in the given format.
Bytes recording (int format)
{
    const auto file = juce::File::createTempFile ("recording");
    EXPECT_TRUE (SoundFiles::write (file, DemoSignal::generate (44100.0, 0.1, 2), 44100.0, format | SF_FORMAT_PCM_16));
    auto bytes = fileBytes (file);
    file.deleteFile();
    return bytes;
}

// A chunk with a four-character id that declares `declared` bytes and holds `body`.
Bytes chunk (const char* id, std::uint32_t declared, const Bytes& body, bool bigEndian = false)
{
    Bytes c (id, id + 4);
    for (int i = 0; i < 4; ++i)
        c.push_back ((unsigned char) (declared >> (bigEndian ? 24 - 8 * i : 8 * i)));
    c.insert (c.end(), body.begin(), body.end());
    return c;
}

// A Wave64 chunk: a GUID that starts with the id, and a 64-bit size that counts its header.
Bytes wave64Chunk (const char* id, std::uint64_t declared, const Bytes& body)
{
    Bytes c (id, id + 4);
    for (const int b : { 0x2f, 0x91, 0xcf, 0x11, 0xa5, 0xd6, 0x28, 0xdb, 0x04, 0xc1, 0x00, 0x00 })
        c.push_back ((unsigned char) b);
    for (int i = 0; i < 8; ++i)
        c.push_back ((unsigned char) (declared >> (8 * i)));
    c.insert (c.end(), body.begin(), body.end());
    return c;
}

Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// The bytes with `inserted` placed at `offset`.
Bytes insertedAt (Bytes bytes, size_t offset, const Bytes& inserted)
{
    bytes.insert (bytes.begin() + (std::ptrdiff_t) offset, inserted.begin(), inserted.end());
    return bytes;
}

Bytes cutTo (Bytes bytes, size_t length)
{
    bytes.resize (length);
    return bytes;
}

const Bytes text { 'O', 'R', 'L', 'E', 'N', 'T', 'A', 0 };
const auto info = Bytes { 'I', 'N', 'F', 'O' } + chunk ("ISFT", 8, text);
const auto wholeList = chunk ("LIST", (std::uint32_t) info.size(), info);

struct Case
{
    const char* name;
    Bytes bytes;
    const char* refusal; // what the reason names, or nullptr when the file plays
};

std::vector<Case> cases()
{
    const auto wav = recording (SF_FORMAT_WAV), aiff = recording (SF_FORMAT_AIFF);
    const auto rf64 = recording (SF_FORMAT_RF64), w64 = recording (SF_FORMAT_W64);
    const auto found = fileBytes (juce::File (ORLENTA_SOURCE_DIR "/fuzz/corpus-audio/damaged-wav-list-chunk-hang.wav"));
    const auto secondFmt =
        fileBytes (juce::File (ORLENTA_SOURCE_DIR "/fuzz/corpus-audio/damaged-wav-second-fmt-chunk-hang.wav"));
    const auto hugeSubChunk =
        chunk ("INFO", 12, Bytes { 'a', 'd', 't', 'l', 'I', 'K', 'E', 'Y', 0xf8, 0xff, 0xff, 0xff });
    const Bytes fmtBody (wav.begin() + 20, wav.begin() + 36);
    const auto withList = wav + wholeList;
    // An ID3v2 tag of 10 bytes (plus its header): libsndfile reads what follows as the file.
    const Bytes id3 { 'I', 'D', '3', 3, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };

    return {
        { "the file the fuzzer found", found, "'LIST' chunk at byte 12 claims 4287234064 bytes" },
        { "the same behind an ID3 tag", id3 + found, "'LIST' chunk at byte 32 claims" },
        { "LIST after the audio, 4 GiB", wav + chunk ("LIST", 0xffffffff, info), "'LIST' chunk" },
        { "LIST after the audio, 2 GiB", wav + chunk ("LIST", 0x80000000, info), "'LIST' chunk" },
        { "LIST after the audio, one byte more", wav + chunk ("LIST", (std::uint32_t) info.size() + 1, info),
          "'LIST' chunk" },
        { "LIST before the audio, 4 GiB", insertedAt (wav, 12, chunk ("LIST", 0xfffffff8, info)), "'LIST' chunk" },
        { "LIST sub-chunk of 4 GiB",
          wav + chunk ("LIST", 12, Bytes { 'I', 'N', 'F', 'O' } + chunk ("IKEY", 0xfffffff8, {})),
          "LIST sub-chunk 'IKEY'" },
        // Found by the fuzzer: libsndfile reads a sub-chunk's size even past the list's end.
        { "LIST sub-chunk whose size lies past the list",
          wav + chunk ("LIST", 12, Bytes { 'I', 'N', 'F', 'O', 'a', 'd', 't', 'l', 'I', 'K', 'E', 'Y' })
              + Bytes { 0xf8, 0xff, 0xff, 0xff },
          "LIST sub-chunk 'IKEY'" },
        // Found by the fuzzer: a second 'fmt ' chunk's body is read as chunks, here an 'INFO'.
        { "the second 'fmt ' chunk the fuzzer found", secondFmt, "'INFO' chunk at byte 308 claims 1718188133 bytes" },
        { "INFO outside a LIST, sub-chunk of 4 GiB", wav + hugeSubChunk, "LIST sub-chunk 'IKEY'" },
        { "second 'fmt ' chunk holding the same",
          wav + chunk ("fmt ", (std::uint32_t) hugeSubChunk.size(), hugeSubChunk), "LIST sub-chunk 'IKEY'" },
        { "LIST cut off in its header", cutTo (withList, wav.size() + 10), "'LIST' chunk" },
        { "LIST cut off in its text", cutTo (withList, withList.size() - 3), "'LIST' chunk" },
        { "LIST of 4 GiB, then padding", wav + chunk ("LIST", 0xfffffff0, info) + Bytes (4096, 0), "'LIST' chunk" },
        { "other chunk of 4 GiB", wav + chunk ("cue ", 0xfffffff0, Bytes (8, 1)), "'cue ' chunk" },
        { "AIFF comment of 4 GiB", aiff + chunk ("ANNO", 0xfffffff0, text, true), "'ANNO' chunk" },
        { "AIFF comment cut off", cutTo (aiff + chunk ("ANNO", 8, text, true), aiff.size() + 12), "'ANNO' chunk" },
        { "RF64 LIST of 4 GiB", rf64 + chunk ("LIST", 0xfffffff0, info), "'LIST' chunk" },
        { "Wave64 list of 4 GiB", w64 + wave64Chunk ("list", 0xfffffff0, info), "'list' chunk" },

        { "WAV whole", wav, nullptr },
        { "WAV behind an ID3 tag", id3 + wav, nullptr },
        { "WAV with a whole LIST", withList, nullptr },
        // libsndfile reads an 'exif' list's own markers, so what looks like a huge sub-chunk
        // inside it is none.
        { "WAV whose LIST holds exif data",
          wav
              + chunk ("LIST", 16,
                       Bytes { 'I', 'N', 'F', 'O', 'e', 'x', 'i', 'f', 'I', 'K', 'E', 'Y', 0xf8, 0xff, 0xff, 0xff }),
          nullptr },
        { "WAV with a whole LIST, then padding", withList + Bytes (4096, 0), nullptr },
        { "WAV with a second 'fmt ' chunk", wav + chunk ("fmt ", 16, fmtBody), nullptr },
        { "WAV with a second 'fmt ' chunk of 4 GiB", wav + chunk ("fmt ", 0xfffffff0, fmtBody), nullptr },
        { "WAV cut off in its audio", cutTo (wav, wav.size() / 2), nullptr },
        { "AIFF cut off in its audio", cutTo (aiff, aiff.size() / 2), nullptr },
        { "AIFF with a whole comment", aiff + chunk ("ANNO", 8, text, true), nullptr },
        { "RF64 whole", rf64, nullptr },
        { "Wave64 whole", w64, nullptr },
    };
}
} // namespace

// Each file opened from disk and from memory alike: refused as damaged with the chunk named,
// or opened with its audio readable.
TEST (DamagedChunks, ChunksThatClaimMoreThanTheFileAreRefusedBeforeTheLibrarySeesThem)
{
    const auto file = juce::File::createTempFile ("chunks");
    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        juce::String fromDisk, fromMemory;
        const auto reader = AudioFileReader::open (file, fromDisk);
        const auto inMemory = AudioFileReader::openMemory (c.bytes.data(), c.bytes.size(), fromMemory);
        EXPECT_EQ (fromDisk, fromMemory);
        if (c.refusal != nullptr)
        {
            EXPECT_EQ (reader, nullptr);
            EXPECT_TRUE (fromDisk.startsWith ("damaged file (")) << fromDisk;
            EXPECT_TRUE (fromDisk.contains (c.refusal)) << fromDisk;
            continue;
        }
        ASSERT_NE (reader, nullptr) << fromDisk;
        juce::AudioBuffer<float> block (reader->info().numChannels, 1024);
        EXPECT_GT (reader->read (block, 1024), 0) << reader->error();
    }
    file.deleteFile();
}

// In a batch the refused file gets its line and no output; the files around it are processed.
TEST (DamagedChunks, ABatchGoesOnPastAFileThatWouldStallTheLibrary)
{
    const auto root = ScratchFolders::createWithInputs ("orlenta-chunks");
    const auto inputs = root.getChildFile ("in");
    ASSERT_TRUE (juce::File (ORLENTA_SOURCE_DIR "/fuzz/corpus-audio/damaged-wav-list-chunk-hang.wav")
                     .copyFileTo (inputs.getChildFile ("a-hang.wav")));
    const auto wav = recording (SF_FORMAT_WAV);
    ASSERT_TRUE (inputs.getChildFile ("b-song.wav").replaceWithData (wav.data(), wav.size()));

    RenderOptions options;
    options.inputs = { "in" };
    options.outputPath = "out";
    std::vector<FileReport> finished;
    BatchHooks hooks;
    hooks.onFileDone = [&] (const FileReport& report) { finished.push_back (report); };
    EXPECT_EQ (runBatch (options, root, hooks).exitCode(), 1);

    ASSERT_EQ (finished.size(), 2u);
    EXPECT_TRUE (finished[0].source.endsWith ("a-hang.wav"));
    EXPECT_TRUE (finished[0].error.startsWith ("damaged file (its 'LIST' chunk")) << finished[0].error;
    EXPECT_EQ (finished[1].error, "");
    EXPECT_EQ (ScratchFolders::fileNames (root.getChildFile ("out")), juce::StringArray { "b-song.wav" });
    root.deleteRecursively();
}

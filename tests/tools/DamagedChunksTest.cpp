#include "helpers/ScratchFolders.h"
#include "helpers/SoundFiles.h"
#include "render/AudioFiles.h"
#include "render/BatchRunner.h"
#include "render/ChunkWalk.h"
#include "render/DemoSignal.h"

#include <gtest/gtest.h>

// Files on which libsndfile 1.2's open would never end, and files that look alike but whose
// open ends. libsndfile trusts the sizes chunks declare; where one sends its header parser
// back to bytes it has read, it finds the same sizes again and goes round for ever, and
// nothing but killing the process ends that call. So the renderer runs libsndfile's own
// parse first and refuses those files as damaged (no output; the batch goes on and ends
// with 1). Every other file goes to libsndfile as it is: its chunks may claim more than the
// file holds, or a size may be nonsense, and libsndfile plays it or refuses it itself.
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

Bytes le32 (std::uint32_t value)
{
    return { (unsigned char) value, (unsigned char) (value >> 8), (unsigned char) (value >> 16),
             (unsigned char) (value >> 24) };
}

Bytes ids (const char* text) { return Bytes (text, text + std::strlen (text)); }

const Bytes text { 'O', 'R', 'L', 'E', 'N', 'T', 'A', 0 };
const auto info = ids ("INFO") + chunk ("ISFT", 8, text);
const auto wholeList = chunk ("LIST", (std::uint32_t) info.size(), info);
// A list body whose last sub-chunk's size wraps libsndfile's 32-bit count round to a jump
// back onto its own id.
const auto wrappingList = ids ("INFOadtlAIFF") + le32 (0xfffffff8);

enum class Opening
{
    loops,            // refused before libsndfile sees it
    plays,            // libsndfile opens it and the audio reads
    refusedByLibrary, // libsndfile gives up on it at once, with its own reason
};

struct Case
{
    const char* name;
    Bytes bytes;
    Opening opening;
    const char* names = ""; // what the refusal names, for a file that loops
};

Bytes seed (const char* name)
{
    return fileBytes (juce::File (ORLENTA_SOURCE_DIR "/fuzz/corpus-audio").getChildFile (name));
}

std::vector<Case> loopingFiles()
{
    const auto wav = recording (SF_FORMAT_WAV), rf64 = recording (SF_FORMAT_RF64);
    // An ID3v2 tag of 10 bytes (plus its header): libsndfile reads what follows as the file.
    const Bytes id3 { 'I', 'D', '3', 3, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    const auto wavChunks = Bytes (wav.begin() + 12, wav.end());
    return {
        { "the 122-byte file the fuzzer found", seed ("damaged-wav-list-chunk-hang.wav"), Opening::loops,
          "LIST sub-chunk 0xffffffff at byte 68" },
        { "the same behind an ID3 tag", id3 + seed ("damaged-wav-list-chunk-hang.wav"), Opening::loops,
          "LIST sub-chunk 0xffffffff at byte 88" },
        { "LIST sub-chunk of 4 GiB", wav + chunk ("LIST", 12, ids ("INFO") + chunk ("IKEY", 0xfffffff8, {})),
          Opening::loops, "LIST sub-chunk 'IKEY'" },
        // Found by the fuzzer: libsndfile reads a sub-chunk's size even past the list's end.
        { "LIST sub-chunk whose size lies past the list",
          wav + chunk ("LIST", 12, ids ("INFOadtlIKEY")) + le32 (0xfffffff8), Opening::loops, "LIST sub-chunk 'IKEY'" },
        // libsndfile neither reads nor jumps over a second 'fmt ', so it takes the next eight
        // bytes for a chunk header: here an INFO list that runs to the end of the file.
        { "a second fmt whose header straddles the RIFF's end", seed ("damaged-wav-header-straddles-riff-end.wav"),
          Opening::loops, "INFO sub-chunk 'AIFF' at byte 316" },
        { "a second fmt after a recording", wav + chunk ("fmt ", 12, wrappingList), Opening::loops,
          "INFO sub-chunk 'AIFF'" },
        { "a LIST there instead", wav + chunk ("LIST", 12, wrappingList), Opening::loops, "LIST sub-chunk 'AIFF'" },
        // libsndfile reads a chunk called INFO as a list, as it reads LIST.
        { "RIFF size unknown, INFO first", seed ("damaged-wav-riff-size-unknown-info-first.wav"), Opening::loops,
          "INFO sub-chunk" },
        { "an INFO chunk before a recording's chunks",
          ids ("RIFF") + le32 (0xffffffff) + ids ("WAVE") + chunk ("INFO", 12, ids ("IKEY") + le32 (0xfffffff8))
              + wavChunks,
          Opening::loops, "INFO sub-chunk 'IKEY' at byte 20" },
        { "RF64 LIST sub-chunk of 4 GiB", rf64 + chunk ("LIST", 12, ids ("INFO") + chunk ("IKEY", 0xfffffff8, {})),
          Opening::loops, "LIST sub-chunk 'IKEY'" },
    };
}

std::vector<Case> endingFiles()
{
    const auto wav = recording (SF_FORMAT_WAV), aiff = recording (SF_FORMAT_AIFF);
    const auto rf64 = recording (SF_FORMAT_RF64), w64 = recording (SF_FORMAT_W64);
    const Bytes id3 { 'I', 'D', '3', 3, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    const auto withList = wav + wholeList;
    return {
        // A list that claims more than the file holds is read as far as the file goes.
        { "LIST after the audio, 4 GiB", wav + chunk ("LIST", 0xffffffff, info), Opening::plays },
        { "LIST after the audio, 2 GiB", wav + chunk ("LIST", 0x80000000, info), Opening::plays },
        { "LIST after the audio, one byte more", wav + chunk ("LIST", (std::uint32_t) info.size() + 1, info),
          Opening::plays },
        { "LIST cut off in its header", cutTo (withList, wav.size() + 10), Opening::plays },
        { "LIST cut off in its text", cutTo (withList, withList.size() - 3), Opening::plays },
        { "LIST of 4 GiB, then padding", wav + chunk ("LIST", 0xfffffff0, info) + Bytes (4096, 0), Opening::plays },
        { "other chunk of 4 GiB", wav + chunk ("cue ", 0xfffffff0, Bytes (8, 1)), Opening::plays },
        // A cue chunk is read by its count, so the same bytes that loop as a list do not.
        { "a cue chunk with the looping list's bytes", wav + chunk ("cue ", 12, wrappingList), Opening::plays },
        { "AIFF comment cut off", cutTo (aiff + chunk ("ANNO", 8, text, true), aiff.size() + 12), Opening::plays },
        { "RF64 LIST of 4 GiB", rf64 + chunk ("LIST", 0xfffffff0, info), Opening::plays },
        { "Wave64 list of 4 GiB", w64 + wave64Chunk ("list", 0xfffffff0, info), Opening::plays },
        // A size that libsndfile reads as a jump backwards, in a file too small for the size:
        // it stops at once, there being no chunk that large.
        { "JUNK of 4 GiB before the audio", insertedAt (wav, 12, chunk ("JUNK", 0xfffffff8, {})),
          Opening::refusedByLibrary },
        { "LIST before the audio, 4 GiB", insertedAt (wav, 12, chunk ("LIST", 0xfffffff8, info)),
          Opening::refusedByLibrary },
        { "AIFF comment of 4 GiB", aiff + chunk ("ANNO", 0xfffffff0, text, true), Opening::refusedByLibrary },

        { "WAV whole", wav, Opening::plays },
        { "WAV behind an ID3 tag", id3 + wav, Opening::plays },
        { "WAV with a whole LIST", withList, Opening::plays },
        // libsndfile reads an 'exif' list's own markers, so what looks like a huge sub-chunk
        // inside it is none.
        { "WAV whose LIST holds exif data", wav + chunk ("LIST", 16, ids ("INFOexifIKEY") + le32 (0xfffffff8)),
          Opening::plays },
        { "WAV with a whole LIST, then padding", withList + Bytes (4096, 0), Opening::plays },
        { "WAV cut off in its audio", cutTo (wav, wav.size() / 2), Opening::plays },
        { "AIFF cut off in its audio", cutTo (aiff, aiff.size() / 2), Opening::plays },
        { "AIFF with a whole comment", aiff + chunk ("ANNO", 8, text, true), Opening::plays },
        { "RF64 whole", rf64, Opening::plays },
        { "Wave64 whole", w64, Opening::plays },
    };
}
} // namespace

// Each file opened from disk and from memory alike: refused as damaged with the chunk named
// where libsndfile would loop, otherwise whatever libsndfile makes of it.
TEST (DamagedChunks, OnlyFilesOnWhichTheLibraryWouldLoopAreRefusedBeforeItSeesThem)
{
    const auto file = juce::File::createTempFile ("chunks");
    auto all = loopingFiles();
    for (auto& c : endingFiles())
        all.push_back (std::move (c));
    for (const auto& c : all)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        juce::String fromDisk, fromMemory;
        const auto reader = AudioFileReader::open (file, fromDisk);
        const auto inMemory = AudioFileReader::openMemory (c.bytes.data(), c.bytes.size(), fromMemory);
        EXPECT_EQ (fromDisk, fromMemory);
        EXPECT_EQ (fromDisk.contains ("for ever"), c.opening == Opening::loops) << fromDisk;
        if (c.opening == Opening::loops)
        {
            EXPECT_TRUE (fromDisk.startsWith ("damaged file (its ") && fromDisk.contains (c.names)) << fromDisk;
        }
        if (c.opening != Opening::plays)
        {
            EXPECT_EQ (reader, nullptr);
            continue;
        }
        ASSERT_NE (reader, nullptr) << fromDisk;
        juce::AudioBuffer<float> block (reader->info().numChannels, 1024);
        EXPECT_GT (reader->read (block, 1024), 0) << reader->error();
    }
    file.deleteFile();
}

// Found by fuzzing: behind an ID3 tag, libsndfile's open from disk counts its position from the
// container's start but checks it against the length of the whole file, so it reads on past the
// end, where a cut-off chunk header (or a Wave64 chunk of 16 bytes, which it jumps back into)
// comes round for ever, and it takes the length of an INFO list there as nearly 4 GiB, whose
// sub-chunks it then goes round with a count that changes on each turn and almost never ends
// the list. From memory its position counts from the first byte, and the same opens stop at once.
TEST (DamagedChunks, BehindAnId3TagTheOpenFromDiskLoopsWhereTheOpenFromMemoryStops)
{
    for (const auto& [name, names] :
         { std::pair { "damaged-wav-behind-id3-list-size-cut-off.wav", "'LIST' chunk at byte 32" },
           std::pair { "damaged-w64-behind-id3-chunk-of-16-bytes.w64", "Wave64 chunk at byte 36" },
           std::pair { "damaged-wav-behind-id3-info-list-past-the-end.wav", "INFO sub-chunk" } })
    {
        SCOPED_TRACE (name);
        const auto file = juce::File (ORLENTA_SOURCE_DIR "/fuzz/corpus-audio").getChildFile (name);
        const auto bytes = fileBytes (file);
        juce::String fromDisk, fromMemory;
        EXPECT_EQ (AudioFileReader::open (file, fromDisk), nullptr);
        EXPECT_EQ (AudioFileReader::openMemory (bytes.data(), bytes.size(), fromMemory), nullptr);
        EXPECT_TRUE (fromDisk.contains (names) && fromDisk.contains ("for ever")) << fromDisk;
        EXPECT_TRUE (fromMemory.startsWith ("damaged file (") && ! fromMemory.contains ("for ever")) << fromMemory;
    }
}

// Files of more than 4 GiB, where a chunk size of 2 GiB or more fits in the file and
// libsndfile takes it as a jump backwards: 0xfffffff8 lands on the chunk's own header. The
// walk sees them through a reader that makes up the file (zeros after the header), since a
// test cannot write one.
TEST (DamagedChunks, AChunkSizeReadAsAJumpBackInAFileOfMoreThan4GiBLoops)
{
    const auto fmt = chunk ("fmt ", 16, { 1, 0, 2, 0, 0x40, 0x1f, 0, 0, 0, 0x7d, 0, 0, 4, 0, 16, 0 });
    const auto data = chunk ("data", 1024, Bytes (1024, 0));
    const auto walk = [] (const Bytes& header, std::uint64_t size) {
        return ChunkWalk::findStall (
            size,
            [&] (std::uint64_t offset, void* destination, std::size_t count) {
                auto* out = static_cast<unsigned char*> (destination);
                for (std::size_t i = 0; i < count; ++i)
                    out[i] = offset + i < header.size() ? header[(size_t) (offset + i)] : 0;
                return offset + count <= size;
            },
            ChunkWalk::Access::onDisk);
    };
    const std::uint64_t fiveGiB = 5ull << 30;
    const auto wavWithJunk = [&] (std::uint32_t junkSize) {
        return ids ("RIFF") + le32 (0xffffffff) + ids ("WAVE") + fmt + chunk ("JUNK", junkSize, {}) + data;
    };
    EXPECT_TRUE (juce::String (walk (wavWithJunk (0xfffffff8), fiveGiB)).contains ("'JUNK' chunk at byte 36"));
    EXPECT_EQ (walk (wavWithJunk (0xfffffff8), 1 << 20), "") << "the size is past the file's end: libsndfile stops";
    EXPECT_EQ (walk (wavWithJunk (16), fiveGiB), "");
    const auto aiffWithSfx =
        ids ("FORM") + Bytes { 0xff, 0xff, 0xff, 0xff } + ids ("AIFF") + chunk ("SFX!", 0xfffffff8, {}, true);
    EXPECT_TRUE (juce::String (walk (aiffWithSfx, fiveGiB)).contains ("'SFX!' chunk at byte 12"));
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
    EXPECT_TRUE (finished[0].error.startsWith ("damaged file (its LIST sub-chunk")) << finished[0].error;
    EXPECT_EQ (finished[1].error, "");
    EXPECT_EQ (ScratchFolders::fileNames (root.getChildFile ("out")), juce::StringArray { "b-song.wav" });
    root.deleteRecursively();
}

/*
 * Follows the path libsndfile takes through a Wave64 file and tells whether that path ever ends.
 * readChunk acts on one chunk by its folded id and changes the size that the loop in walkWave64
 * uses next: zero means the body has been dealt with, and another size is left for the loop to
 * jump over. The stage bits carry over from chunk to chunk and make riff and wave come before fmt,
 * and fmt before data. The result is empty when the parse ends; when it comes back to an earlier
 * state or runs too long, the result is the reason drawn from the passes noted so far.
 */
#include "ChunkWalkParsers.h"
#include "ChunkWalkWavLike.h"

namespace ChunkWalk
{
namespace
{
// libsndfile tells Wave64's sixteen-byte ids apart by a fold of them into 32 bits.
constexpr std::uint32_t fold (const unsigned char (&guid)[16])
{
    // Each byte is shifted by its place, so order counts: 1, 1 and then zeros give 1 ^ 2 = 3.
    // Being constexpr, the folds can label the cases below, where two equal ones would not
    // compile.
    std::uint32_t hash = 0;
    for (int k = 0; k < 16; ++k)
        hash ^= (std::uint32_t) guid[k] << k;
    return hash;
}

constexpr unsigned char riffGuid[16] = { 'r',  'i',  'f',  'f',  0x2E, 0x91, 0xCF, 0x11,
                                         0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00 };
constexpr unsigned char waveGuid[16] = { 'w',  'a',  'v',  'e',  0xF3, 0xAC, 0xD3, 0x11,
                                         0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A };
constexpr unsigned char fmtGuid[16] = { 'f',  'm',  't',  ' ',  0xF3, 0xAC, 0xD3, 0x11,
                                        0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A };
constexpr unsigned char factGuid[16] = { 'f',  'a',  'c',  't',  0xF3, 0xAC, 0xD3, 0x11,
                                         0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A };
constexpr unsigned char dataGuid[16] = { 'd',  'a',  't',  'a',  0xF3, 0xAC, 0xD3, 0x11,
                                         0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A };
constexpr unsigned char acidGuid[16] = { 0x6D, 0x07, 0x1C, 0xEA, 0xA3, 0xEF, 0x78, 0x4C,
                                         0x90, 0x57, 0x7F, 0x79, 0xEE, 0x25, 0x2A, 0xAE };

enum Stage : unsigned
{
    haveRiff = 1,
    haveWave = 2,
    haveFmt = 4,
    haveData = 32
};

// One chunk from its body on; false where libsndfile gives up on the file. `size` is the
// chunk's 64-bit size (which counts its 24-byte header), left as libsndfile leaves it.
bool readChunk (Header& h, std::uint32_t id, std::int64_t& size, unsigned& stage)
{
    int channels = 0;
    switch (id)
    {
        case fold (riffGuid):
        {
            // Fact and unknown chunks leave the stage at zero, so riff may follow them, but not
            // another riff.
            if (stage != 0)
                return false;
            stage |= haveRiff;
            std::uint32_t wave = 0;
            h.readf().hash16 (wave);
            if (wave == fold (waveGuid))
                stage |= haveWave;
            size = 0;
            return true;
        }
        case fold (acidGuid): return false;
        case fold (fmtGuid):
            if ((stage & (haveRiff | haveWave)) != (haveRiff | haveWave))
                return false;
            // From here on the size is the body's alone: 42 declared leaves 18, and the jump of 6
            // below rounds that up to 24.
            size -= 24;
            if (! WavLike::readFormat (h, (int) size, channels))
                return false;
            if (size % 8)
                h.readf().jump (8 - size % 8);
            stage |= haveFmt;
            size = 0;
            return true;
        case fold (factGuid):
        {
            std::uint64_t frames = 0;
            h.readf().littleEndian().u64 (frames);
            // Eight bytes are taken whatever size was declared, and the next header is sought
            // right after them.
            size = 0;
            return true;
        }
        case fold (dataGuid):
            if ((stage & (haveRiff | haveWave | haveFmt)) != (haveRiff | haveWave | haveFmt))
                return false;
            // Rounded up to eight: 1001 becomes 1008.
            if (size % 8)
                size += 8 - size % 8;
            stage |= haveData;
            h.fseek (size, SEEK_CUR); // from the audio's start, by the size that counts the header
            size = 0;
            return true;
        default: return true;
    }
}
} // namespace

// w64_read_header: chunks on eight-byte bounds of the cache, each jumped over by its size
// less the header it counts.
std::string walkWave64 (Header& h)
{
    h.readf().seekTo (0);
    unsigned stage = 0;
    LoopWatch<6> watch;
    BackJump back;
    for (;;)
    {
        // The stage is part of the state compared, because the same place with other bits set can
        // lead elsewhere.
        if (watch.cameBack (withValues (h.state(), stage)) || h.tooLong())
            return back.why();
        const auto before = h.cacheIndex();
        // Index 13 moves on by 3 to 16.
        if (h.cacheIndex() & 7)
            h.readf().jump (8 - (h.cacheIndex() & 7));
        const auto headerIndex = h.cacheIndex();
        std::uint32_t id = 0;
        std::uint64_t declared = 0;
        if (h.readf().littleEndian().hash16 (id).u64 (declared).count() == 0)
            break;
        auto size = (std::int64_t) declared;
        if (! readChunk (h, id, size, stage))
            break;
        if (size >= h.filelength || h.ftell() >= h.filelength - 8)
            break;
        // The cast to int shapes the path: 0x80000000 turns into -2147483648, a jump backwards.
        // Sizes from 1 to 23 go back too, as 8 gives -16.
        if (size > 0 && size < 0xffff0000)
            h.readf().jump ((std::int64_t) (int) size - 24);
        back.note (
            h, before, headerIndex, [] { return std::string ("Wave64 chunk"); }, declared);
    }
    return {};
}
} // namespace ChunkWalk

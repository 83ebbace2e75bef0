/*
 * Moves the parser through the bodies of the chunks that the WAV and RF64 parsers both meet.
 * Nearly every value read is dropped: what counts is how far each read or jump moves the header's
 * cursor and how many bytes it reports, since that places the next chunk header. readFormat must
 * come before readPeak, which needs its channel count. readList takes a list one sub-chunk at a
 * time through readSubChunk and readExif, and it alone looks for endless loops, returning a
 * message when it finds one. The two functions that return bool answer false where the parse is
 * given up.
 */
#include "ChunkWalkWavLike.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace ChunkWalk::WavLike
{
namespace
{
enum Format : std::uint16_t
{
    pcm = 0x0001,
    msAdpcm = 0x0002,
    ieeeFloat = 0x0003,
    aLaw = 0x0006,
    muLaw = 0x0007,
    imaAdpcm = 0x0011,
    gsm610 = 0x0031,
    nmsVbxAdpcm = 0x0038,
    g721Adpcm = 0x0040,
    mpegLayer3 = 0x0055,
    extensible = 0xfffe
};

// The WAVE_FORMAT_EXTENSIBLE sub-formats libsndfile reads; any other makes it give up.
bool knownSubFormat (std::uint32_t field1, std::uint16_t field2, std::uint16_t field3, const unsigned char* field4)
{
    static constexpr unsigned char microsoft[8] = { 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    static constexpr unsigned char ambisonic[8] = { 0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };
    // The first three fields were read in the header's current byte order, but field4 came in byte
    // by byte, so it compares the same in RIFF and RIFX.
    if (field2 == 0x0000 && field3 == 0x0010 && std::memcmp (field4, microsoft, 8) == 0)
        return field1 == 1 || field1 == 2 || field1 == 3 || field1 == 6 || field1 == 7;
    return field2 == 0x0721 && field3 == 0x11d3 && std::memcmp (field4, ambisonic, 8) == 0
           && (field1 == 1 || field1 == 3);
}

// What follows the first sixteen bytes of 'fmt ' for each format; the bytes it counts, or
// -1 where libsndfile gives up.
int readFormatDetails (Header& h, int size, std::uint16_t format, std::uint16_t channels, std::uint16_t blockAlign,
                       std::uint16_t bitWidth)
{
    std::uint16_t extraBytes = 0, samplesPerBlock = 0, coefficients = 0, u16 = 0;
    std::uint32_t u32 = 0;
    switch (format)
    {
        case pcm:
        case ieeeFloat: return 0;
        case aLaw:
        // The sixteen common bytes and this field make 18, so a smaller chunk has no room for it.
        case muLaw: return size >= 18 ? h.readf().u16 (extraBytes).count() : 0;
        case imaAdpcm:
        case msAdpcm:
        {
            if (bitWidth != 4 || channels < 1 || channels > 2)
                return -1;
            // The copy keeps the count so far, so the optional third field still belongs to the
            // same call: 4 bytes for IMA, 6 for Microsoft.
            auto fields = h.readf().u16 (extraBytes).u16 (samplesPerBlock);
            if (format == msAdpcm)
                fields.u16 (coefficients);
            int count = fields.count();
            if (samplesPerBlock < 1)
                return -1;
            // Each pair takes four bytes, and pairs past the seventh are left to readFormat's
            // closing jump. For IMA the coefficient count was never read and stays 0, so nothing
            // is read here.
            for (int k = 0; k < std::min<int> (coefficients, 7); ++k)
                count += h.readf().u16 (u16).u16 (u16).count();
            return count;
        }
        case gsm610:
        {
            if (channels != 1 || blockAlign != 65)
                return -1;
            const int count = h.readf().u16 (extraBytes).u16 (samplesPerBlock).count();
            return samplesPerBlock == 320 ? count : -1;
        }
        // These are 14 bytes, so with the common sixteen a size below 30 is refused, but by
        // readFormat and only after the read.
        case mpegLayer3: return h.readf().u16 (u16).u16 (u16).u32 (u32).u16 (u16).u16 (u16).u16 (u16).count();
        case extensible:
        {
            std::uint16_t field2 = 0, field3 = 0;
            std::uint32_t field1 = 0;
            unsigned char field4[8] {};
            // The extension is 8 + 8 + 8 = 24 bytes, which makes 40 the smallest size readFormat
            // accepts for this format.
            int count = h.readf().u16 (u16).u16 (u16).u32 (u32).count();
            count += h.readf().u32 (field1).u16 (field2).u16 (field3).count();
            for (auto& b : field4)
            {
                std::uint8_t value = 0;
                count += h.readf().u8 (value).count();
                b = value;
            }
            return knownSubFormat (field1, field2, field3, field4) ? count : -1;
        }
        case g721Adpcm:
            // The middle test is for exactly 18: a size of 19 reads nothing here and leaves its
            // three spare bytes to readFormat's jump.
            return size >= 20 ? h.readf().u16 (u16).u16 (u16).count() : size == 18 ? h.readf().u16 (u16).count() : 0;
        case nmsVbxAdpcm:
            // With a bit width of 4, for example, the block must be 4 * 20 + 2 = 82 bytes.
            if (channels != 1 || bitWidth < 2 || bitWidth * 20 + 2 != blockAlign)
                return -1;
            return size >= 18 ? h.readf().u16 (extraBytes).count() : 0;
        default: return -1;
    }
}

// An exif text marker's size and text (exif_fill_and_sink): the bytes it counts, the size
// field twice among them.
std::uint32_t readExifText (Header& h, std::uint32_t id, std::uint32_t& size)
{
    // A text of 10 bytes counts 4 + 4 + 10 = 18 although the parser moved only 14. `size` goes
    // back to the caller rounded up to even.
    auto counted = (std::uint32_t) h.readf().u32 (size).count() + 4;
    size += size & 1;
    if (size >= 4096)
        return counted;
    // Zeroed, with at most 4095 bytes asked for, so the strlen below finds an end inside the
    // array. An empty model name also equals its size, 0, and takes the two extra bytes.
    unsigned char text[4096] {};
    const int held = (int) std::min<std::uint32_t> (size, 4095);
    const auto got = (std::uint32_t) h.readf().bytes (text, held).count();
    counted += got;
    if (got == (std::uint32_t) held && size > (std::uint32_t) held)
        counted += (std::uint32_t) h.readf().jump (size - (std::uint32_t) held).count();
    // A model name that fills its size without a terminating zero is followed by two bytes.
    if (id == tag ("emdl") && size == std::strlen (reinterpret_cast<const char*> (text)))
        counted += (std::uint32_t) h.readf().jump (2).count();
    return counted;
}

bool isExifText (std::uint32_t id)
{
    return oneOf (id, { tag ("emnt"), tag ("emdl"), tag ("ecor"), tag ("etim"), tag ("erel"), tag ("eucm") });
}

// An 'exif' list inside a LIST (exif_subchunk_parse): markers of four bytes, some with a size
// and a body. Returns the bytes it counted, which run ahead of what it read.
std::uint32_t readExif (Header& h, std::uint32_t length)
{
    std::uint32_t counted = 0;
    // An id that matches no case costs only its own four bytes, so the next marker is looked for
    // right behind it.
    while (counted < length)
    {
        std::uint32_t id = 0, size = 0;
        const int got = h.readf().marker (id).count();
        if (got == 0)
            break;
        counted += (std::uint32_t) got;
        if (id == tag ("ever"))
            counted += (std::uint32_t) h.readf().jump (4).u32 (size).count();
        else if (id == tag ("olym"))
        {
            counted += (std::uint32_t) h.readf().u32 (size).count();
            // A body that does not fit is not jumped over: the following turns read it as markers.
            if (size <= length && counted + size <= length)
                counted += (std::uint32_t) h.readf().jump (size + (size & 1)).count();
        }
        else if (isExifText (id))
        {
            counted += readExifText (h, id, size);
            if (size >= 4096 || size > length)
                return counted;
        }
    }
    return counted;
}

bool isText (std::uint32_t id)
{
    return oneOf (id,
                  { tag ("ISFT"), tag ("ICOP"), tag ("IARL"), tag ("IART"), tag ("ICMT"), tag ("ICRD"), tag ("IENG"),
                    tag ("IGNR"), tag ("INAM"), tag ("IPRD"), tag ("ISBJ"), tag ("ISRC"), tag ("IAUT"), tag ("ITRK") });
}

// One sub-chunk of a list after its id: false once libsndfile gives up on the rest of the
// list. `counted` is the list's byte count, `size` the sub-chunk's. A sub-chunk jumped over
// by a size that, added to the count, wraps round 32 bits sends the parser backwards.
bool readSubChunk (Header& h, std::uint32_t id, std::uint32_t length, std::uint32_t& counted, std::uint32_t& size)
{
    if (isText (id) || id == tag ("DISP") || id == tag ("ltxt") || id == tag ("note"))
    {
        // The size is counted even for an id that then ends the list, so readList's closing jump
        // starts behind it.
        counted += (std::uint32_t) h.readf().u32 (size).count();
        size += size & 1;
        if (size >= 2048 || counted + size > length || ! isText (id))
            return false;
        counted += (std::uint32_t) h.readf().bytes (nullptr, (int) size).count();
        return true;
    }
    if (id == tag ("labl"))
    {
        std::uint32_t mark = 0;
        counted += (std::uint32_t) h.readf().u32 (size).u32 (mark).count();
        // The size includes the four bytes of the mark. 9 becomes 5, then 6 with padding; 4
        // becomes 0 and is refused. Below 4 it wraps: 3 ends at 0 after rounding and 2 at
        // 0xfffffffe, both refused by the next test.
        size -= 4;
        size += size & 1;
        if (size < 1 || size >= 2048 || counted + size > length)
            return false;
        counted += (std::uint32_t) h.readf().bytes (nullptr, (int) size).count();
        return true;
    }
    counted += (std::uint32_t) h.readf().u32 (size).count();
    size += size & 1;
    // With 12 bytes counted, a size of 0xfffffff4 makes this sum 0, which passes, and the jump,
    // taken as an int, goes 12 bytes back.
    if (counted + size > length)
        return false;
    counted += (std::uint32_t) h.readf().jump (size).count();
    return true;
}
} // namespace

bool readFormat (Header& h, int size, int& channels)
{
    // A chunk size above 0x7fffffff arrives here as a negative int and is refused too.
    if (size < 16)
        return false;
    std::uint16_t format = 0, count = 0, blockAlign = 0, bitWidth = 0;
    std::uint32_t rate = 0, bytesPerSecond = 0;
    const int common =
        h.readf().u16 (format).u16 (count).u32 (rate).u32 (bytesPerSecond).u16 (blockAlign).u16 (bitWidth).count();
    channels = count;
    const int details = readFormatDetails (h, size, format, count, blockAlign, bitWidth);
    if (details < 0 || common + details > size)
        return false;
    // A PCM chunk of 18 bytes has 16 read and 2 jumped over. The pad byte of an odd size is not
    // included; the WAV parser skips it before the next header.
    h.readf().jump (size - (common + details));
    return true;
}

std::string readList (Header& h, std::uint32_t listId, std::uint32_t length)
{
    // This is the file's own position, which may be ahead of the parser's, and the clipping below
    // is measured from it.
    const auto start = h.fseek (0, SEEK_CUR);
    if (length <= 8)
    {
        std::uint32_t id = 0;
        // A length of 8 moves on four bytes behind the id; a length of 0 steps back over the id
        // just read.
        h.readf().marker (id).jump ((std::int64_t) length - 4);
        return {};
    }
    if (start + (std::int64_t) length > h.filelength)
        length = (std::uint32_t) (h.filelength - start);

    LoopWatch<6> watch;
    BackJump back;
    std::uint32_t counted = 0;
    while (counted < length)
    {
        // The byte count belongs to the state, because the same cursor with another count can
        // leave the loop at another turn. Testing at the top also covers the turns that end in
        // `continue`.
        if (watch.cameBack (withValues (h.state(), counted)) || h.tooLong())
            return back.why();
        const auto idIndex = h.cacheIndex();
        std::uint32_t id = 0;
        const int got = h.readf().marker (id).count();
        if (got == 0)
            break;
        counted += (std::uint32_t) got;
        if (id == tag ("adtl") || id == tag ("INFO"))
            continue;
        if (id == tag ("exif"))
        {
            // Without this test a count already past the length would wrap to a huge remainder.
            if (length > counted)
                counted += readExif (h, length - counted);
            continue;
        }
        if (id == tag ("data"))
        {
            // Stepping back over the id lets the caller's chunk loop read it as a chunk header;
            // the closing jump must not run.
            h.readf().jump (-4);
            return {};
        }
        if (id == 0)
            break;
        std::uint32_t size = 0;
        if (! readSubChunk (h, id, length, counted, size))
            break;
        back.note (
            h, idIndex, idIndex, [&] { return quoted (listId).substr (1, 4) + " sub-chunk " + quoted (id); }, size);
    }
    // Every `break` above ends here, so a list given up early is still passed to its end, as far
    // as the count can tell.
    if (length > counted)
        h.readf().jump (length - counted);
    return {};
}

void readBroadcastExtension (Header& h, std::uint32_t size)
{
    using Broadcast = SF_BROADCAST_INFO_VAR (16 * 1024);
    // The fixed fields below, with the 180 bytes jumped over, add up to exactly 602; anything more
    // is read as one trailing block.
    constexpr std::uint32_t smallest = 602, largest = 10 * 1024;
    if (size < smallest || size > largest || size >= sizeof (Broadcast))
    {
        h.readf().jump (size);
        return;
    }
    std::uint32_t u32 = 0;
    std::uint16_t u16 = 0;
    auto counted = (std::uint32_t) h.readf().bytes (nullptr, 256).count();
    counted += (std::uint32_t) h.readf().bytes (nullptr, 32).count();
    counted += (std::uint32_t) h.readf().bytes (nullptr, 32).count();
    counted += (std::uint32_t) h.readf().bytes (nullptr, 10).count();
    counted += (std::uint32_t) h.readf().bytes (nullptr, 8).count();
    counted += (std::uint32_t) h.readf().u32 (u32).u32 (u32).u16 (u16).count();
    counted += (std::uint32_t) h.readf().bytes (nullptr, 64).count();
    counted += (std::uint32_t) h.readf().u16 (u16).u16 (u16).count();
    counted += (std::uint32_t) h.readf().u16 (u16).u16 (u16).u16 (u16).count();
    counted += (std::uint32_t) h.readf().jump (180).count();
    if (size > smallest)
        counted += (std::uint32_t) h.readf().bytes (nullptr, (int) (size - smallest)).count();
    // Short reads leave the count behind the size, and the rest is jumped over.
    if (counted < size)
        h.readf().jump (size - counted);
}

void readCart (Header& h, std::uint32_t size)
{
    using Cart = SF_CART_INFO_VAR (16 * 1024);
    constexpr std::uint32_t smallest = 2048;
    if (size < smallest || size >= sizeof (Cart) - 4)
    {
        h.readf().jump (size);
        return;
    }
    std::uint32_t u32 = 0;
    // From here to the 1024-byte field the reads add up to 2048. Nothing is counted and no jump
    // corrects a short read, unlike in the broadcast extension.
    for (const int field : { 4, 64, 64, 64, 64, 64, 64, 64, 10, 8, 10, 8, 64, 64, 64 })
        h.readf().bytes (nullptr, field);
    h.readf().littleEndian().u32 (u32); // the level reference, after which the rest of the parse reads little-endian
    for (int timer = 0; timer < 8; ++timer)
        h.readf().bytes (nullptr, 4).u32 (u32);
    h.readf().bytes (nullptr, 276);
    h.readf().bytes (nullptr, 1024);
    if (size > smallest)
        h.readf().bytes (nullptr, (int) (size - smallest));
}

bool readPeak (Header& h, std::uint64_t size, int channels)
{
    // Two fields of four bytes, then two for each channel: stereo needs 8 + 16 = 24. Any other
    // size is jumped over, but the false result still makes both callers give up.
    if (size != 8 + 8 * (std::uint64_t) (std::int64_t) channels)
    {
        h.readf().jump ((std::int64_t) size);
        return false;
    }
    std::uint32_t u32 = 0;
    h.readf().u32 (u32).u32 (u32);
    for (int c = 0; c < channels; ++c)
        h.readf().u32 (u32).u32 (u32);
    return true;
}
} // namespace ChunkWalk::WavLike

#include "ChunkWalkHeader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace ChunkWalk
{
namespace
{
constexpr std::int64_t initialCacheSize = 256, largestCache = 100 * 1024;

// How libsndfile takes a size_t argument into its int count: the low 32 bits, as a signed
// number, so a size of 2 GiB or more is a jump backwards.
int asInt (std::int64_t value) { return (int) (std::int32_t) (std::uint32_t) (std::uint64_t) value; }
} // namespace

bool printable (std::uint32_t id)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (const auto c = (id >> shift) & 0xff; c < ' ' || c > '~')
            return false;
    return true;
}

std::string quoted (std::uint32_t id)
{
    std::string text;
    for (int shift = 0; shift < 32; shift += 8)
        text += (char) ((id >> shift) & 0xff);
    if (printable (id))
        return "'" + text + "'";
    std::string hex = "0x";
    for (const auto c : text)
        hex += "0123456789abcdef"[(unsigned char) c >> 4], hex += "0123456789abcdef"[c & 15];
    return hex;
}

bool skipUnknownChunk (Header& h, std::uint32_t id, std::uint32_t size)
{
    if (size >= 0xffff0000)
        return false;
    if (printable (id))
        h.readf().jump (size);
    else if (h.ftell() & 3)
        h.readf().jump (-3);
    else
        return false;
    return true;
}

std::string BackJump::describe (const Header& h, std::int64_t headerIndex, const std::string& what,
                                std::uint64_t claimed)
{
    return "its " + what + " at byte " + std::to_string (h.fileOffsetOf (headerIndex)) + " claims "
           + std::to_string (claimed) + " bytes, which sends libsndfile's parser round the same chunks for ever";
}

Header::Header (std::uint64_t size, const ReadAt& reader, Access access)
    : filelength ((std::int64_t) size)
    , read (reader)
    , fileSize (size)
    , inMemory (access == Access::inMemory)
    , cache ((size_t) initialCacheSize)
    , len (initialCacheSize)
{}

std::int64_t Header::ftell() const { return inMemory ? raw : raw - fileoffset; }

std::int64_t Header::fseek (std::int64_t offset, int whence)
{
    const auto base = whence == SEEK_CUR ? raw : inMemory ? 0 : fileoffset;
    if (offset < -base || offset > std::numeric_limits<std::int64_t>::max() - base)
        return -1 - (inMemory ? 0 : fileoffset);
    raw = base + offset;
    return ftell();
}

std::uint64_t Header::fileOffsetOf (std::int64_t index) const
{
    const auto piece = std::upper_bound (pieces.begin(), pieces.end(), std::make_pair (index, (std::int64_t) -1),
                                         [] (const auto& a, const auto& b) { return a.first < b.first; });
    if (piece == pieces.begin())
        return (std::uint64_t) (fileoffset + index);
    const auto& [start, offset] = *std::prev (piece);
    return (std::uint64_t) (offset + index - start);
}

// psf_bump_header_allocation: true when the cache may not grow to hold `needed` more.
bool Header::cannotGrow (std::int64_t needed)
{
    const auto newLength = needed > len ? 2 * std::max (needed, initialCacheSize) : 2 * len;
    if (newLength > largestCache)
        return true;
    cache.resize ((size_t) newLength, 0);
    len = newLength;
    return false;
}

// Reads up to `bytes` from the file's position into the cache at its end, without taking
// them in yet (a short read is dropped); returns how many came.
std::int64_t Header::fill (std::int64_t bytes)
{
    if (bytes <= 0 || raw < 0 || (std::uint64_t) raw >= fileSize)
        return 0;
    const auto count = std::min<std::int64_t> (bytes, (std::int64_t) fileSize - raw);
    if (! read ((std::uint64_t) raw, cache.data() + end, (size_t) count))
        return 0;
    raw += count;
    return count;
}

// Takes in the `bytes` just filled, noting where in the file they came from.
void Header::commit (std::int64_t bytes)
{
    if (bytes <= 0)
        return;
    const auto from = raw - bytes;
    if (pieces.empty() || fileOffsetOf (end) != (std::uint64_t) from)
        pieces.emplace_back (end, from);
    end += bytes;
}

// header_read: `bytes` at the parser's place, from the cache or the file after it.
int Header::headerRead (unsigned char* destination, int bytes)
{
    if (indx + bytes >= len && cannotGrow (bytes))
        return 0;
    if (indx + bytes > end)
    {
        const auto wanted = bytes - (end - indx);
        const auto count = fill (wanted);
        if (count != wanted)
            return (int) count;
        commit (count);
    }
    if (destination != nullptr)
        std::memcpy (destination, cache.data() + indx, (size_t) bytes);
    indx += bytes;
    return bytes;
}

// header_seek, with its limits: a jump back before the cache's start is ignored, and one that
// would run past the largest cache seeks the file instead of reading into it.
void Header::headerSeek (std::int64_t position, int whence)
{
    if (indx + position >= len)
        cannotGrow (position);
    if (whence == SEEK_SET)
    {
        if (position > len)
        {
            indx = end = 0;
            pieces.clear();
            fseek (position, SEEK_SET);
            return;
        }
        if (position > end)
            commit (fill (position - end));
        indx = position;
        return;
    }
    if (indx + position < 0)
        return;
    if (indx >= len)
    {
        fseek (position, SEEK_CUR);
        return;
    }
    if (indx + position <= end)
    {
        indx += position;
        return;
    }
    if (indx + position > len)
    {
        position -= end - indx;
        indx = end;
        fseek (position, SEEK_CUR);
        return;
    }
    commit (fill (position - (end - indx)));
    indx = end;
}

bool Header::Fields::proceeds()
{
    auto& h = header;
    stopped = stopped || (h.indx + 16 >= h.len && h.cannotGrow (16));
    return ! stopped;
}

std::uint64_t Header::Fields::readInteger (int size)
{
    unsigned char b[8] {};
    byteCount += header.headerRead (b, size);
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= (std::uint64_t) b[header.big ? size - 1 - i : i] << (8 * i);
    return value;
}

Header::Fields& Header::Fields::marker (std::uint32_t& id)
{
    if (proceeds())
    {
        unsigned char b[4] {};
        byteCount += header.headerRead (b, 4);
        id = (std::uint32_t) b[0] | (std::uint32_t) b[1] << 8 | (std::uint32_t) b[2] << 16 | (std::uint32_t) b[3] << 24;
    }
    return *this;
}

Header::Fields& Header::Fields::u8 (std::uint8_t& value)
{
    if (proceeds())
        value = (std::uint8_t) readInteger (1);
    return *this;
}

Header::Fields& Header::Fields::u16 (std::uint16_t& value)
{
    if (proceeds())
        value = (std::uint16_t) readInteger (2);
    return *this;
}

Header::Fields& Header::Fields::u32 (std::uint32_t& value)
{
    if (proceeds())
        value = (std::uint32_t) readInteger (4);
    return *this;
}

// '8' reads into the call's scratch buffer, so a failed read gives what an earlier one left.
Header::Fields& Header::Fields::u64 (std::uint64_t& value)
{
    if (proceeds())
    {
        byteCount += header.headerRead (scratch, 8);
        value = 0;
        for (int i = 0; i < 8; ++i)
            value |= (std::uint64_t) scratch[header.big ? 7 - i : i] << (8 * i);
    }
    return *this;
}

Header::Fields& Header::Fields::hash16 (std::uint32_t& value)
{
    if (proceeds())
    {
        byteCount += header.headerRead (scratch, 16);
        value = 0;
        for (int k = 0; k < 16; ++k)
            value ^= (std::uint32_t) scratch[k] << k;
    }
    return *this;
}

Header::Fields& Header::Fields::bytes (unsigned char* destination, int count)
{
    if (proceeds() && count >= 0)
    {
        if (destination != nullptr)
            std::memset (destination, 0, (size_t) count);
        byteCount += header.headerRead (destination, count);
    }
    return *this;
}

Header::Fields& Header::Fields::jump (std::int64_t distance)
{
    if (proceeds())
    {
        const int count = asInt (distance);
        header.headerSeek (count, SEEK_CUR);
        byteCount += count;
    }
    return *this;
}

Header::Fields& Header::Fields::seekTo (std::int64_t position)
{
    if (proceeds())
    {
        const int count = asInt (position);
        header.headerSeek (count, SEEK_SET);
        byteCount = count;
    }
    return *this;
}

Header::Fields& Header::Fields::clear()
{
    if (proceeds())
    {
        header.indx = header.end = 0;
        header.pieces.clear();
    }
    return *this;
}

Header::Fields& Header::Fields::littleEndian()
{
    if (proceeds())
        header.big = false;
    return *this;
}

Header::Fields& Header::Fields::bigEndian()
{
    if (proceeds())
        header.big = true;
    return *this;
}
} // namespace ChunkWalk

#include "ChunkWalk.h"

#include "ChunkWalkParsers.h"

#include <cstring>

namespace ChunkWalk
{
namespace
{
bool is (const unsigned char* bytes, const char* magic) { return std::memcmp (bytes, magic, 4) == 0; }

// id3_skip: an ID3v2 tag in front of the container, after which libsndfile starts afresh,
// with the container's start moved past the tag. False when there is no tag to skip.
bool skipId3Tag (Header& h)
{
    unsigned char tagHeader[10] {};
    h.readf().seekTo (0).bytes (tagHeader, 10);
    if (std::memcmp (tagHeader, "ID3", 3) != 0)
        return false;
    const int length =
        ((tagHeader[6] & 0x7f) << 21 | (tagHeader[7] & 0x7f) << 14 | (tagHeader[8] & 0x7f) << 7 | (tagHeader[9] & 0x7f))
        + 10;
    if (h.fileoffset + length >= h.filelength)
        return false;
    h.readf().seekTo (length).clear();
    h.fileoffset += length;
    return true;
}
} // namespace

// guess_file_type: the container from the first twelve bytes, and again after each ID3 tag.
std::string findStall (std::uint64_t fileSize, const ReadAt& read, Access access)
{
    Header h (fileSize, read, access);
    for (;;)
    {
        unsigned char head[12] {};
        if (h.readf().bytes (head, 12).count() != 12)
            return {};
        if ((is (head, "RIFF") || is (head, "RIFX")) && is (head + 8, "WAVE"))
            return walkWav (h);
        if (is (head, "FORM"))
            return is (head + 8, "AIFF") || is (head + 8, "AIFC") ? walkAiff (h) : std::string();
        if (is (head, "riff"))
            return walkWave64 (h);
        if (is (head, "RF64") && is (head + 8, "WAVE"))
            return walkRf64 (h);
        if (std::memcmp (head, "ID3", 3) != 0 || head[3] < 2 || head[3] > 4 || ! skipId3Tag (h))
            return {};
    }
}
} // namespace ChunkWalk

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// A look at a file's chunks before libsndfile sees it. libsndfile 1.2 trusts the sizes that
// chunks declare, and a few of them send its header parser back to bytes it has read, where
// it finds the same sizes again and never stops: a list whose sub-chunk size wraps its 32-bit
// count round to a jump backwards, a chunk whose size is read as a negative jump. Nothing can
// end that call but killing the process. So the renderer runs libsndfile's own parse of RIFF,
// RIFX and RF64 WAV, Wave64 and AIFF/AIFF-C headers first (ChunkWalkHeader.h and the parsers
// beside it), step for step, and refuses a file only where that parse would go round for ever.
// Every file it lets through ends its parse in libsndfile as it does here: taken, or refused
// with libsndfile's own reason. Files of other formats pass untouched. The parse followed is
// libsndfile 1.2.0's, as Debian 12 ships it: scripts/fuzz-chunk-walk.sh checks the walk against
// the installed library's own source.
namespace ChunkWalk
{
// Copies `size` bytes from `offset` into `destination`; false when the file has fewer.
using ReadAt = std::function<bool (std::uint64_t offset, void* destination, std::size_t size)>;

// How libsndfile reads the file: by its name, or through virtual I/O on bytes in memory. The
// two differ behind an ID3 tag, where libsndfile's virtual I/O forgets that the container
// starts after the tag.
enum class Access
{
    onDisk,
    inMemory
};

// Empty when libsndfile's open of the file ends; otherwise why it would not, for example
// "its LIST sub-chunk 'IKEY' at byte 312 claims 4294967288 bytes, which sends libsndfile's
// parser round the same chunks for ever".
std::string findStall (std::uint64_t fileSize, const ReadAt& read, Access access);
} // namespace ChunkWalk

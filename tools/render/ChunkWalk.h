#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// A look at a file's chunks before libsndfile sees it. libsndfile 1.2 trusts the sizes that
// chunks declare: a LIST chunk whose size, or one of whose sub-chunks' size, runs past the end
// of the file can make its sf_open loop for ever (a 122-byte WAV is enough), and nothing can
// end that call but killing the process. So the renderer walks the chunks of RIFF, RIFX and
// RF64 WAV, Wave64 and AIFF/AIFF-C files itself and refuses one whose chunks other than the
// audio data claim more bytes than the file holds, or whose list chunks' sub-chunks do.
//
// The audio data itself (WAV's data, AIFF's SSND) may run past the end: that is a recording
// cut off by a full disk or an interrupted copy, and libsndfile plays what is there. The walk
// goes where libsndfile's own parser goes, so that it refuses what that parser would reach and
// nothing it never reads: past ID3v2 tags in front of the file, through a LIST the way its
// sub-chunk parser steps (an 'INFO' chunk outside a LIST as well), into a WAV's second 'fmt '
// chunk, whose body it reads as chunks, and stopping where it stops (a zero chunk id, an ID3v1
// trailer, bytes that are no chunk unless it hunts on from there). Files of other formats pass
// untouched.
namespace ChunkWalk
{
// Copies `size` bytes from `offset` into `destination`; false when the file has fewer.
using ReadAt = std::function<bool (std::uint64_t offset, void* destination, std::size_t size)>;

// Empty when the file may go to libsndfile; otherwise what is wrong with it, for example
// "its 'LIST' chunk at byte 12 claims 4287234064 bytes, more than the file holds".
std::string findOverrun (std::uint64_t fileSize, const ReadAt& read);
} // namespace ChunkWalk

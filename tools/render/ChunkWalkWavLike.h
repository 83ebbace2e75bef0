#pragma once

#include "ChunkWalkHeader.h"

// The chunk readers RIFF WAV and RF64 share in libsndfile (its wavlike.c), as far as they
// decide where the parser goes next. Each starts at the chunk's body. A reader that returns
// false is one at which libsndfile gives up on the file, which ends its parse.
namespace ChunkWalk::WavLike
{
// 'fmt ': consumes exactly its declared size when libsndfile takes it. Sets the channel
// count a later 'PEAK' chunk is checked against.
bool readFormat (Header& header, int size, int& channels);

// A 'LIST' or 'INFO' chunk's sub-chunks. Empty, or why the parse of them never ends.
std::string readList (Header& header, std::uint32_t id, std::uint32_t size);

void readBroadcastExtension (Header& header, std::uint32_t size); // 'bext'
void readCart (Header& header, std::uint32_t size);               // 'cart'
bool readPeak (Header& header, std::uint64_t size, int channels); // 'PEAK'
} // namespace ChunkWalk::WavLike

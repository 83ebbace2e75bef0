#pragma once

#include "ChunkWalkHeader.h"

// libsndfile's header parsers for the containers whose chunks the renderer walks, from the
// file's first bytes to where libsndfile stops reading the header. Each returns an empty
// string when that parse ends (with the file taken or refused), or why it never would.
namespace ChunkWalk
{
std::string walkWav (Header& header);    // RIFF and RIFX (wav.c)
std::string walkRf64 (Header& header);   // RF64 (rf64.c)
std::string walkAiff (Header& header);   // AIFF and AIFF-C (aiff.c)
std::string walkWave64 (Header& header); // Sony Wave64 (w64.c)
} // namespace ChunkWalk

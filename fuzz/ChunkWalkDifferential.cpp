#include "render/ChunkWalk.h"
#include "render/MemoryFile.h"

#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unistd.h>

// The chunk walk against libsndfile itself, on any bytes, opened from memory and from a file:
// the walk must refuse exactly the bytes on which libsndfile's open would not come back. The
// libsndfile linked here is built from Debian's source of the installed version, with a limit
// that gives up after a million header reads (a parse of a real header takes a few hundred)
// and says so; scripts/fuzz-chunk-walk.sh builds both. Not one of the fuzz targets of the
// test command: it needs that build of the library.
extern "C" int psf_walk_calls, psf_walk_stalled;

namespace
{
// Whether libsndfile's open of the bytes gave up at the limit.
bool libraryStalls (const uint8_t* data, size_t size, ChunkWalk::Access access)
{
    static const struct Scratch
    {
        std::string path = "/tmp/orlenta-walk-differential-" + std::to_string (getpid());
        ~Scratch() { unlink (path.c_str()); }
    } scratch;
    const auto& path = scratch.path;
    psf_walk_calls = psf_walk_stalled = 0;
    SF_INFO info {};
    SNDFILE* file = nullptr;
    if (access == ChunkWalk::Access::onDisk)
    {
        FILE* out = std::fopen (path.c_str(), "wb");
        std::fwrite (data, 1, size, out);
        std::fclose (out);
        file = sf_open (path.c_str(), SFM_READ, &info);
    }
    else
    {
        MemoryFile memory { data, (sf_count_t) size, 0 };
        auto io = memory.io();
        file = sf_open_virtual (&io, SFM_READ, &info, &memory);
    }
    if (file != nullptr)
        sf_close (file);
    return psf_walk_stalled != 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    for (const auto access : { ChunkWalk::Access::inMemory, ChunkWalk::Access::onDisk })
    {
        const auto why = ChunkWalk::findStall (
            size,
            [&] (std::uint64_t offset, void* destination, std::size_t count) {
                if (offset > size || count > size - offset)
                    return false;
                std::memcpy (destination, data + offset, count);
                return true;
            },
            access);
        const bool stalls = libraryStalls (data, size, access);
        if (stalls != ! why.empty())
        {
            std::fprintf (stderr, "the walk and libsndfile disagree (%s): libsndfile %s, the walk %s\n",
                          access == ChunkWalk::Access::onDisk ? "from disk" : "from memory", stalls ? "loops" : "ends",
                          why.empty() ? "lets it through" : why.c_str());
            std::abort();
        }
    }
    return 0;
}

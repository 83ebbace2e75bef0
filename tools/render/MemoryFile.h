#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <limits>

// Bytes in memory seen by libsndfile as a file (its virtual I/O), for the renderer's reading
// from memory, the fuzzers and the tests. As on a file on disk, a seek may go past the end and
// reads there find nothing, while a seek before the start fails: libsndfile seeks past the audio
// data to the chunks after it, and must see the same from memory as from a file, or the fuzzers
// would test another parse than the renderer runs.
struct MemoryFile
{
    const unsigned char* data = nullptr;
    sf_count_t size = 0, position = 0;

    SF_VIRTUAL_IO io() const noexcept { return { length, seek, read, write, tell }; }

private:
    static MemoryFile& of (void* user) { return *static_cast<MemoryFile*> (user); }
    static sf_count_t length (void* user) { return of (user).size; }
    static sf_count_t seek (sf_count_t offset, int whence, void* user)
    {
        auto& m = of (user);
        const auto base = whence == SEEK_CUR ? m.position : whence == SEEK_END ? m.size : 0;
        if (offset < -base || offset > std::numeric_limits<sf_count_t>::max() - base)
            return -1;
        return m.position = base + offset;
    }
    static sf_count_t read (void* destination, sf_count_t count, void* user)
    {
        auto& m = of (user);
        const auto n = std::max<sf_count_t> (0, std::min (count, m.size - m.position));
        if (n > 0)
            std::memcpy (destination, m.data + m.position, (size_t) n);
        m.position += n;
        return n;
    }
    static sf_count_t write (const void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell (void* user) { return of (user).position; }
};

#pragma once

#include "ChunkWalk.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// How libsndfile 1.2 reads a container's header, step for step (its common.c): every field
// goes through a cache of the header's bytes that starts where the container starts, grows
// by doubling up to 100 KiB and is read from the file only when a read runs past its end.
// A jump inside the cache moves in the cache; a jump past it seeks the file and carries on
// at the cache's end, so the cache holds the header as the parser saw it, gaps left out.
// The parsers' checks ask the file's own position, which runs ahead of the parser's after a
// jump back. Each detail decides where the next chunk is read, and so whether the parse ends.
namespace ChunkWalk
{
// A four-character chunk id as libsndfile compares them: its first byte lowest.
constexpr std::uint32_t tag (const char (&id)[5])
{
    return (std::uint32_t) (unsigned char) id[0] | (std::uint32_t) (unsigned char) id[1] << 8
           | (std::uint32_t) (unsigned char) id[2] << 16 | (std::uint32_t) (unsigned char) id[3] << 24;
}

inline bool oneOf (std::uint32_t id, std::initializer_list<std::uint32_t> ids)
{
    for (const auto listed : ids)
        if (id == listed)
            return true;
    return false;
}

// libsndfile's test for an id it may skip over: four characters from ' ' to '~'.
bool printable (std::uint32_t id);

// An id as a message shows it: its characters, or its bytes in hex when they are not text.
std::string quoted (std::uint32_t id);

class Header
{
public:
    Header (std::uint64_t fileSize, const ReadAt& read, Access access);

    // One call of psf_binheader_readf: its conversions in the order of its format string,
    // "jm4" being readf().jump (n).marker (id).u32 (size). Each adds to the bytes the call
    // counts, as libsndfile's does (a jump its distance, a short read what it got); once the
    // cache is full and cannot grow, the rest of the call is skipped and its fields keep
    // what they held.
    class Fields
    {
    public:
        explicit Fields (Header& owner) : header (owner) {}

        Fields& marker (std::uint32_t& id);                    // 'm'
        Fields& u8 (std::uint8_t& value);                      // '1'
        Fields& u16 (std::uint16_t& value);                    // '2'
        Fields& u32 (std::uint32_t& value);                    // '4', and 'f' (the same four bytes)
        Fields& u64 (std::uint64_t& value);                    // '8'
        Fields& hash16 (std::uint32_t& value);                 // 'h': Wave64's sixteen-byte ids folded
        Fields& bytes (unsigned char* destination, int count); // 'b' (destination may be null)
        Fields& jump (std::int64_t distance);                  // 'j', the distance taken as an int
        Fields& seekTo (std::int64_t position);                // 'p'
        Fields& clear();                                       // '!'
        Fields& littleEndian();                                // 'e'
        Fields& bigEndian();                                   // 'E'
        int count() const { return byteCount; }

    private:
        bool proceeds();
        std::uint64_t readInteger (int size);

        Header& header;
        int byteCount = 0;
        bool stopped = false;
        unsigned char scratch[16] {}; // libsndfile's per-call buffer, which a failed read leaves as it was
    };

    Fields readf()
    {
        ++calls;
        return Fields (*this);
    }

    // Whether the parse has read its header fields a million times. A header that ends is read
    // in a few hundred (a hundred thousand at most: every read of new bytes fills the cache,
    // which stops at 100 KiB); a parse that goes back over bytes it has read may come round to a
    // slightly different state each time (a count that wraps round 32 bits only after billions
    // of turns), which no watch for a repeated state sees in time, and which keeps libsndfile
    // busy for as long as a loop that never ends.
    bool tooLong() const { return calls > 1000000; }

    // psf_ftell and psf_fseek: the file's own position, counted from the container's start
    // on disk but from the first byte in memory (libsndfile's virtual I/O ignores the offset
    // of an embedded file); a seek before the start fails and moves nothing.
    std::int64_t ftell() const;
    std::int64_t fseek (std::int64_t offset, int whence);

    // Where the parser is in the cache, and the byte of the file it holds there.
    std::int64_t cacheIndex() const { return indx; }
    void setCacheIndex (std::int64_t index) { indx = index; }
    std::uint64_t fileOffsetOf (std::int64_t index) const;

    // Everything the reader's future depends on besides the file: compared to tell whether a
    // parse loop has come back to where it was.
    std::array<std::int64_t, 5> state() const { return { indx, end, len, raw, big ? 1 : 0 }; }

    std::int64_t filelength;     // psf->filelength: the file's size, or a container's that ends before it
    std::int64_t fileoffset = 0; // where the container starts, past any ID3 tags
    bool big = false;            // psf->rwf_endian: how '2', '4' and '8' read

private:
    int headerRead (unsigned char* destination, int bytes);
    void headerSeek (std::int64_t position, int whence);
    bool cannotGrow (std::int64_t needed);
    std::int64_t fill (std::int64_t bytes);
    void commit (std::int64_t bytes);

    const ReadAt& read;
    std::uint64_t fileSize;
    bool inMemory;
    std::vector<unsigned char> cache;
    std::int64_t len, indx = 0, end = 0;
    std::int64_t raw = 0;                                      // the file's position, from its first byte
    std::uint64_t calls = 0;                                   // of psf_binheader_readf
    std::vector<std::pair<std::int64_t, std::int64_t>> pieces; // where each run of the cache came from
};

// Whether a parse loop has come back to a state it was in: libsndfile, which has no other
// memory of where it has been, then goes round for ever. Brent's cycle detection: each state
// is compared with one kept at steps that double, so a loop is seen within about twice its
// length of where it starts, at the cost of one saved state.
template <size_t N>
class LoopWatch
{
public:
    using State = std::array<std::int64_t, N>;

    bool cameBack (const State& state)
    {
        if (! started)
        {
            saved = state;
            started = true;
            return false;
        }
        if (state == saved)
            return true;
        if (steps == power)
        {
            saved = state;
            power *= 2;
            steps = 0;
        }
        ++steps;
        return false;
    }

private:
    State saved {};
    bool started = false;
    std::uint64_t power = 1, steps = 1;
};

// A header state and the loop's own variables, as one state to watch.
template <size_t N, typename... Values>
std::array<std::int64_t, N + sizeof...(Values)> withValues (const std::array<std::int64_t, N>& state, Values... values)
{
    std::array<std::int64_t, N + sizeof...(Values)> all {};
    for (size_t i = 0; i < N; ++i)
        all[i] = state[i];
    size_t i = N;
    ((all[i++] = (std::int64_t) values), ...);
    return all;
}

// A chunk of an id the parser does not know: jumped over by its size when the id is text;
// otherwise a resynchronisation three bytes back where the file's position is off a four-byte
// bound. False where the parse ends instead, as it does at a size of nearly 4 GiB.
bool skipUnknownChunk (Header& header, std::uint32_t id, std::uint32_t size);

// What a stall's message names: the chunk after which the parser was back where it was before
// that chunk's header (a loop's return needs one), with its header where the cache holds it.
class BackJump
{
public:
    // `what` names the chunk (it is asked only when the parser went back).
    template <typename What>
    void note (const Header& header, std::int64_t before, std::int64_t headerIndex, What&& what, std::uint64_t claimed)
    {
        if (header.cacheIndex() <= before)
            message = describe (header, headerIndex, what(), claimed);
    }
    const std::string& why() const { return message; }

private:
    static std::string describe (const Header& header, std::int64_t headerIndex, const std::string& what,
                                 std::uint64_t claimed);

    std::string message = "its chunks send libsndfile's parser round the same bytes for ever";
};

// The loop of the RIFF, RF64 and AIFF parsers: a chunk header, the chunk read by the
// container's own rules, and a check whether libsndfile stops there. `Parse` provides
// state() (what the loop's future depends on, the header's state among it), header (id)
// (false at a zero id), chunk (id) (false where libsndfile gives up, with `stall` saying
// whether that is a loop within the chunk), stops (id), and `chunkSize` and `done`.
template <typename Parse>
std::string runChunkLoop (Header& h, Parse& parse)
{
    LoopWatch<std::tuple_size<decltype (parse.state())>::value> watch;
    BackJump back;
    while (! parse.done)
    {
        if (watch.cameBack (parse.state()) || h.tooLong())
            return back.why();
        std::uint32_t id = 0;
        const auto before = h.cacheIndex();
        if (! parse.header (id))
            break;
        const auto headerIndex = std::max (before, h.cacheIndex() - 8); // a size the file cuts off is not read
        if (! parse.chunk (id))
            return parse.stall;
        back.note (
            h, before, headerIndex, [id] { return quoted (id) + " chunk"; }, parse.chunkSize);
        if (parse.stops (id))
            break;
    }
    return {};
}
} // namespace ChunkWalk

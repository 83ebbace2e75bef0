#include "ChunkWalk.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace ChunkWalk
{
namespace
{
using Id = std::array<unsigned char, 4>;

bool is (const Id& id, const char* name) { return std::memcmp (id.data(), name, 4) == 0; }

// libsndfile's own test for an id it may skip over; past any other it stops parsing.
bool printable (const Id& id)
{
    for (const auto c : id)
        if (c < ' ' || c > '~')
            return false;
    return true;
}

// An id as the message shows it: its characters, or its bytes in hex when they are not text.
std::string quoted (const Id& id)
{
    if (printable (id))
        return "'" + std::string (id.begin(), id.end()) + "'";
    std::string hex = "0x";
    for (const auto c : id)
        hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
    return hex;
}

// One container's chunks. Offsets are counted from its start, `origin` bytes into the file.
struct Walk
{
    std::uint64_t fileSize;
    const ReadAt& read;
    bool bigEndian = false;
    std::uint64_t origin = 0;

    std::string overrun (const std::string& what, std::uint64_t at, std::uint64_t claimed) const
    {
        return "its " + what + " at byte " + std::to_string (origin + at) + " claims " + std::to_string (claimed)
               + " bytes, more than the file holds";
    }

    // Whether a chunk of `size` bytes whose body starts at `body` ends inside the file.
    bool fits (std::uint64_t body, std::uint64_t size) const { return body <= fileSize && size <= fileSize - body; }

    bool header (std::uint64_t at, Id& id, std::uint32_t& size) const
    {
        unsigned char b[8];
        if (! read (at, b, sizeof (b)))
            return false;
        std::memcpy (id.data(), b, 4);
        size = bigEndian ? (std::uint32_t) b[4] << 24 | (std::uint32_t) b[5] << 16 | (std::uint32_t) b[6] << 8 | b[7]
                         : (std::uint32_t) b[7] << 24 | (std::uint32_t) b[6] << 16 | (std::uint32_t) b[5] << 8 | b[4];
        return true;
    }

    std::uint64_t read64le (std::uint64_t at) const
    {
        unsigned char b[8] {};
        read (at, b, sizeof (b));
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i)
            v = v << 8 | b[i];
        return v;
    }

    enum class Pad
    {
        none,
        afterJunk
    };

    // Bytes that are no chunk, where the walk is at `at`. libsndfile gives up there, unless
    // the position after the header is not a multiple of four: then it steps five bytes on
    // (and a byte more in WAV and AIFF when the size it read there is odd) and looks for a
    // chunk again, so the walk must follow it to see what it will parse next. Returns false
    // where libsndfile stops.
    bool resync (std::uint64_t& at, std::uint32_t size, Pad pad, bool stopsAtHugeSizes) const
    {
        if (((at + 8) & 3) == 0 || size >= fileSize || (stopsAtHugeSizes && size >= 0xffff0000))
            return false;
        at += 5 + (pad == Pad::afterJunk ? (size & 1) : 0);
        return true;
    }

    bool read32 (std::uint64_t at, std::uint32_t& value) const
    {
        unsigned char b[4];
        if (! read (at, b, sizeof (b)))
            return false;
        value = bigEndian ? (std::uint32_t) b[0] << 24 | (std::uint32_t) b[1] << 16 | (std::uint32_t) b[2] << 8 | b[3]
                          : (std::uint32_t) b[3] << 24 | (std::uint32_t) b[2] << 16 | (std::uint32_t) b[1] << 8 | b[0];
        return true;
    }

    // An 'exif' list inside a LIST, as libsndfile reads it: markers of four bytes, some with
    // a size and a body. Moves `at` to where that parse ends; returns the bytes it counted.
    std::uint32_t exif (std::uint64_t& at, std::uint32_t length) const
    {
        static constexpr const char* strings[] = { "emnt", "emdl", "ecor", "etim", "erel", "eucm" };
        std::uint32_t counted = 0;
        for (Id id; counted < length && read (at, id.data(), 4);)
        {
            at += 4, counted += 4;
            std::uint32_t size = 0;
            if (is (id, "ever"))
                at += 8, counted += 8;
            else if (is (id, "olym") && read32 (at, size))
            {
                at += 4, counted += 4;
                if (size <= length && counted + size <= length)
                    at += size + (size & 1), counted += size + (size & 1);
            }
            else if (std::any_of (std::begin (strings), std::end (strings), [&] (auto s) { return is (id, s); })
                     && read32 (at, size))
            {
                at += 4, counted += 8; // libsndfile counts the size field twice
                size += size & 1;
                if (size >= 4096)
                    break;
                // A name of exactly `size` characters, without its zero, is followed by two more bytes.
                std::string text (size, '\0');
                read (at, text.data(), size);
                const std::uint32_t extra = is (id, "emdl") && text.find ('\0') == std::string::npos ? 2 : 0;
                at += size + extra, counted += size + extra;
                if (size > length)
                    break;
            }
        }
        return counted;
    }

    // Sub-chunks after which libsndfile stops parsing a list: those it reads into a buffer
    // of 2048 bytes when they are longer, a label without text, and three it only logs.
    static bool givesUp (const Id& id, std::uint32_t size)
    {
        static constexpr const char* texts[] = { "ISFT", "ICOP", "IARL", "IART", "ICMT", "ICRD", "IENG",
                                                 "IGNR", "INAM", "IPRD", "ISBJ", "ISRC", "IAUT", "ITRK" };
        const auto padded = (std::uint64_t) size + (size & 1);
        if (std::any_of (std::begin (texts), std::end (texts), [&] (auto t) { return is (id, t); }))
            return padded >= 2048;
        if (is (id, "labl"))
            return size < 5 || padded - 4 >= 2048;
        return is (id, "DISP") || is (id, "ltxt") || is (id, "note");
    }

    // The sub-chunks of a LIST chunk of `length` bytes starting at `from`, as libsndfile
    // parses them: its list type is read as one of them; 'INFO' and 'adtl' stand alone,
    // 'exif' starts a list of its own, a zero id or a 'data' id ends the parse, and every
    // other id has a size (read even where it lies past the list's end).
    std::string list (std::uint64_t from, std::uint32_t length) const
    {
        if (length <= 8)
            return {}; // libsndfile skips so short a list whole
        // The file position, and the bytes libsndfile has counted against the list's size
        // (which run ahead of the position after an 'exif' list).
        std::uint64_t pos = from;
        std::uint32_t counted = 0;
        for (Id id; counted < length && read (pos, id.data(), 4);)
        {
            const auto at = pos;
            pos += 4, counted += 4;
            if (is (id, "INFO") || is (id, "adtl"))
                continue;
            if (is (id, "exif"))
            {
                if (length > counted)
                    counted += exif (pos, length - counted);
                continue;
            }
            if (id == Id {} || is (id, "data"))
                break;

            std::uint32_t size = 0;
            if (! read32 (pos, size))
                return "its LIST sub-chunk " + quoted (id) + " at byte " + std::to_string (origin + at)
                       + " is cut off by the end of the file";
            pos += 4, counted += 4;
            // A size past the end of the file is what makes libsndfile loop: its count wraps.
            const std::uint64_t padded = (std::uint64_t) size + (size & 1);
            if (! fits (pos, size) || counted + padded > 0xffffffff)
                return overrun ("LIST sub-chunk " + quoted (id), at, size);
            if (counted + padded > length || givesUp (id, size))
                break; // libsndfile gives up on the rest of the list
            pos += padded, counted += (std::uint32_t) padded;
        }
        return {};
    }

    // RIFF, RIFX and RF64: four-character ids, 32-bit sizes (RF64's data size may be in ds64).
    std::string riff (bool rf64) const
    {
        Id id;
        std::uint32_t size = 0;
        std::uint64_t riffSize = 0, ds64DataSize = 0;
        bool haveFmt = false;
        if (header (0, id, size))
            riffSize = size;
        for (std::uint64_t at = 12; at + 8 <= fileSize && header (at, id, size);)
        {
            if (id == Id {} || (std::memcmp (id.data(), "TAG", 3) == 0 && at + 128 == fileSize))
                break; // padding, or an ID3v1 trailer
            if (! printable (id))
            {
                if (! resync (at, size, rf64 ? Pad::none : Pad::afterJunk, rf64))
                    break;
                continue;
            }

            std::uint64_t length = size;
            if (is (id, "data"))
            {
                if (rf64 && size == 0xffffffff)
                    length = ds64DataSize;
                // A recording cut off, or never closed (its sizes still zero): libsndfile plays
                // the audio that is there.
                if (! fits (at + 8, length) || (length == 0 && riffSize == 8))
                    break;
            }
            else
            {
                // WAV's parser ignores a second 'fmt ' chunk without stepping over its body, so
                // it reads the chunks inside it next (RF64's reads every 'fmt ' chunk).
                if (! rf64 && is (id, "fmt ") && std::exchange (haveFmt, true))
                {
                    if (size >= fileSize)
                        break; // libsndfile ends its parse at a size the file cannot hold
                    at += 8 + (size & 1);
                    continue;
                }
                if (! fits (at + 8, length))
                    return overrun (quoted (id) + " chunk", at, length);
                // An 'INFO' chunk outside a LIST is parsed as a list too.
                if (is (id, "LIST") || is (id, "INFO"))
                    if (auto fault = list (at + 8, size); ! fault.empty())
                        return fault;
                if (rf64 && is (id, "ds64") && length >= 28)
                {
                    riffSize = read64le (at + 8);
                    ds64DataSize = read64le (at + 16);
                    // libsndfile skips the size table by its entry count taken as bytes.
                    std::uint32_t tableLength = 0;
                    unsigned char b[4] {};
                    if (read (at + 32, b, 4))
                        tableLength =
                            (std::uint32_t) b[3] << 24 | (std::uint32_t) b[2] << 16 | (std::uint32_t) b[1] << 8 | b[0];
                    if (! fits (at + 36, (std::uint64_t) tableLength * 12))
                        return overrun ("'ds64' size table", at, (std::uint64_t) tableLength * 12);
                }
            }
            at += 8 + length + (length & 1);
        }
        return {};
    }

    // AIFF and AIFF-C: as RIFX, with SSND the audio data.
    std::string aiff() const
    {
        Id id;
        std::uint32_t size = 0;
        for (std::uint64_t at = 12; at + 8 <= fileSize && header (at, id, size);)
        {
            if (id == Id {})
                break;
            if (! printable (id))
            {
                if (! resync (at, size, Pad::afterJunk, true))
                    break;
                continue;
            }
            // SSND's size counts 8 bytes of its own before the audio; a smaller one is a
            // recording never closed, whose audio libsndfile reads to the end of the file.
            if (is (id, "SSND") && (size < 8 || ! fits (at + 8, size)))
                break;
            if (! fits (at + 8, size))
                return overrun (quoted (id) + " chunk", at, size);
            at += 8 + (std::uint64_t) size + (size & 1);
        }
        return {};
    }

    // Wave64: 16-byte GUIDs and 64-bit sizes that count the 24-byte header, on 8-byte bounds.
    std::string wave64() const
    {
        static constexpr unsigned char dataGuid[16] = { 'd',  'a',  't',  'a',  0xF3, 0xAC, 0xD3, 0x11,
                                                        0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A };
        for (std::uint64_t at = 40; at + 24 <= fileSize;)
        {
            unsigned char guid[16];
            if (! read (at, guid, sizeof (guid)))
                break;
            const auto size = read64le (at + 16);
            if (size < 24)
                break; // libsndfile cannot step past it either
            if (! fits (at, size))
            {
                if (std::memcmp (guid, dataGuid, 16) == 0)
                    break;
                Id id;
                std::memcpy (id.data(), guid, 4);
                return overrun (quoted (id) + " chunk", at, size);
            }
            at += (size + 7) & ~(std::uint64_t) 7;
        }
        return {};
    }
};

// ID3v2 tags in front of the container: libsndfile skips them (as many as there are) and
// reads the file after them as a file of its own. Returns where that starts.
std::uint64_t afterId3Tags (std::uint64_t fileSize, const ReadAt& read)
{
    std::uint64_t start = 0;
    for (unsigned char h[10] {}; start + sizeof (h) <= fileSize && read (start, h, sizeof (h));)
    {
        if (std::memcmp (h, "ID3", 3) != 0 || h[3] < 2 || h[3] > 4)
            break;
        const auto length = ((std::uint64_t) (h[6] & 0x7f) << 21 | (std::uint64_t) (h[7] & 0x7f) << 14
                             | (std::uint64_t) (h[8] & 0x7f) << 7 | (h[9] & 0x7f))
                            + 10;
        if (start + length >= fileSize)
            break;
        start += length;
    }
    return start;
}
} // namespace

std::string findOverrun (std::uint64_t fileSize, const ReadAt& read)
{
    const auto start = afterId3Tags (fileSize, read);
    const ReadAt readAfterTags = [&] (std::uint64_t offset, void* destination, std::size_t size) {
        return read (start + offset, destination, size);
    };
    auto size = fileSize - start;

    unsigned char head[40] {};
    if (size < 12 || ! readAfterTags (0, head, std::min<std::uint64_t> (size, sizeof (head))))
        return {};
    const auto at = [&] (std::size_t offset, const char* magic) {
        return std::memcmp (head + offset, magic, std::strlen (magic)) == 0;
    };
    // After tags, libsndfile takes a RIFF or FORM size that ends before the file as the end.
    const auto limitToContainer = [&] (std::uint32_t containerSize) {
        if (start > 0 && size > (std::uint64_t) containerSize + 8)
            size = (std::uint64_t) containerSize + 8;
    };

    if ((at (0, "RIFF") || at (0, "RIFX") || at (0, "RF64")) && at (8, "WAVE"))
    {
        const bool bigEndian = at (0, "RIFX");
        if (! at (0, "RF64"))
            limitToContainer (bigEndian ? (std::uint32_t) head[4] << 24 | (std::uint32_t) head[5] << 16
                                              | (std::uint32_t) head[6] << 8 | head[7]
                                        : (std::uint32_t) head[7] << 24 | (std::uint32_t) head[6] << 16
                                              | (std::uint32_t) head[5] << 8 | head[4]);
        return Walk { size, readAfterTags, bigEndian, start }.riff (at (0, "RF64"));
    }
    if (at (0, "FORM") && (at (8, "AIFF") || at (8, "AIFC")))
    {
        limitToContainer ((std::uint32_t) head[4] << 24 | (std::uint32_t) head[5] << 16 | (std::uint32_t) head[6] << 8
                          | head[7]);
        return Walk { size, readAfterTags, true, start }.aiff();
    }
    static constexpr unsigned char riffGuid[16] = { 'r',  'i',  'f',  'f',  0x2E, 0x91, 0xCF, 0x11,
                                                    0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00 };
    if (size >= 40 && std::memcmp (head, riffGuid, 16) == 0)
        return Walk { size, readAfterTags, false, start }.wave64();
    return {};
}
} // namespace ChunkWalk

#include "ChunkWalkParsers.h"

#include <algorithm>

namespace ChunkWalk
{
namespace
{
constexpr int textBuffer = 8192; // libsndfile's buffer for a chunk's text

// The channel layouts whose 'CHAN' chunk libsndfile reads to its end; after any other it reads
// on right behind the three fields it read.
bool knownLayout (std::uint32_t layout)
{
    static constexpr std::uint16_t tags[] = { 0,   1,   100, 101, 102, 103, 104, 105, 106, 113, 114, 131,
                                              133, 107, 108, 115, 116, 132, 134, 136, 109, 117, 118, 119,
                                              120, 135, 137, 138, 110, 121, 122, 123, 124, 139, 141, 125,
                                              140, 142, 143, 111, 112, 126, 127, 128, 129, 130, 144 };
    static constexpr std::uint8_t channels[] = { 0, 0, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5,
                                                 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8 };
    for (size_t k = 0; k < std::size (tags); ++k)
        if (layout == ((std::uint32_t) tags[k] << 16 | channels[k]))
            return true;
    return false;
}

// The encodings libsndfile opens an AIFF-C file with.
bool knownEncoding (std::uint32_t encoding)
{
    return oneOf (encoding,
                  { tag ("NONE"), tag ("twos"), tag ("in24"), tag ("in32"), tag ("sowt"), tag ("42n1"), tag ("23ni"),
                    tag ("fl32"), tag ("FL32"), tag ("ulaw"), tag ("ULAW"), tag ("alaw"), tag ("ALAW"), tag ("fl64"),
                    tag ("FL64"), tag ("raw "), tag ("DWVW"), tag ("GSM "), tag ("ima4") });
}

// aiff_read_header: big-endian, chunks on two-byte bounds.
class AiffParse
{
public:
    explicit AiffParse (Header& header) : h (header) {}

    std::string run()
    {
        h.readf().seekTo (0);
        return runChunkLoop (h, *this);
    }

    std::array<std::int64_t, 10> state() const
    {
        return withValues (h.state(), chunkSize, found, channels, encoding, h.filelength);
    }

    // After a chunk of odd size, a pad byte.
    bool header (std::uint32_t& id)
    {
        const auto pad = chunkSize & 1;
        chunkSize = 0;
        h.readf().bigEndian().jump (pad).marker (id).u32 (chunkSize);
        return id != 0;
    }

    bool stops (std::uint32_t) const { return chunkSize >= h.filelength || h.ftell() >= h.filelength - 8; }

    // One chunk from its body on; false where libsndfile gives up on the file.
    bool chunk (std::uint32_t id)
    {
        switch (id)
        {
            case tag ("FORM"): return form();
            case tag ("COMM"): return common();
            case tag ("PEAK"): return peak();
            case tag ("SSND"): return sound();
            case tag ("(c) "): return text (textBuffer);
            case tag ("AUTH"): return text (textBuffer - 1);
            case tag ("NAME"):
            case tag ("ANNO"): return text (textBuffer - 2);
            case tag ("COMT"): return comments();
            case tag ("FVER"):
                found |= haveFver;
                h.readf().jump (chunkSize);
                return true;
            case tag ("SFX!"): h.readf().jump (chunkSize); return true;
            case tag ("NONE"): // a broken AIFF-C COMM's encoding, its size in the top byte
                chunkSize = (chunkSize >> 24) - 3;
                h.readf().jump (chunkSize);
                return true;
            default: break;
        }
        switch (id)
        {
            case tag ("APPL"): application(); break;
            case tag ("INST"): instrument(); break;
            case tag ("basc"): beats(); break;
            case tag ("MARK"): markers(); break;
            case tag ("CHAN"): channelLayout(); break;
            default: done = ! skipUnknownChunk (h, id, chunkSize); break;
        }
        return true;
    }

    std::uint32_t chunkSize = 0;
    bool done = false;
    const std::string stall; // no list in AIFF

private:
    enum Found : unsigned
    {
        haveForm = 1,
        haveAiff = 2,
        haveAifc = 4,
        haveFver = 8,
        haveComm = 16,
        haveSsnd = 32
    };

    bool form()
    {
        if (found != 0)
            return false;
        const auto formSize = chunkSize;
        found |= haveForm;
        std::uint32_t type = 0;
        h.readf().marker (type);
        if (type == tag ("AIFC"))
            found |= haveAifc | haveAiff;
        else if (type == tag ("AIFF"))
            found |= haveAiff;
        const auto claimed = (std::int64_t) (std::uint32_t) (formSize + 8);
        if (h.fileoffset > 0 && h.filelength > claimed)
            h.filelength = claimed; // a file behind ID3 tags ends where its FORM says
        chunkSize = 0;
        return true;
    }

    // aiff_read_comm_chunk: what it reads depends on the size, and it stops there, whatever
    // the size says.
    bool common()
    {
        chunkSize += chunkSize & 1;
        auto size = chunkSize;
        std::uint16_t count = 0, u16 = 0;
        std::uint32_t frames = 0;
        h.readf().bigEndian().u16 (count).u32 (frames).u16 (u16).bytes (nullptr, 10);
        if (size > 0x10000 && (size & 0xffff) == 0)
            size = (size >> 24) | (size >> 8 & 0xff00) | (size << 8 & 0xff0000) | size << 24;
        if (size == 18)
            encoding = tag ("NONE");
        else if (size == 22)
            h.readf().bigEndian().marker (encoding);
        else if (size >= 24)
        {
            std::uint8_t nameLength = 0;
            h.readf().bigEndian().marker (encoding).u8 (nameLength);
            h.readf().bytes (nullptr, (int) std::min<std::uint32_t> (textBuffer, size) - 24 + 1);
        }
        channels = (std::int16_t) count;
        found |= haveComm;
        return channels >= 1 && channels <= 1024 && knownEncoding (encoding);
    }

    bool peak()
    {
        if ((found & (haveForm | haveAiff | haveComm)) != (haveForm | haveAiff | haveComm))
            return false;
        if (chunkSize != 8 + 8 * (std::uint64_t) channels)
        {
            h.readf().jump (chunkSize);
            return false;
        }
        std::uint32_t u32 = 0;
        h.readf().bigEndian().u32 (u32).u32 (u32);
        for (int c = 0; c < channels; ++c)
            h.readf().bigEndian().u32 (u32).u32 (u32);
        return true;
    }

    // The audio: the parse seeks to its end (as far as the file goes) and reads on.
    bool sound()
    {
        std::uint32_t offset = 0, blockSize = 0;
        h.readf().bigEndian().u32 (offset).u32 (blockSize);
        auto length = (std::int64_t) ((std::uint64_t) chunkSize - 8);
        auto dataOffset = h.ftell();
        if (length > h.filelength - dataOffset || length < 0)
            length = h.filelength - dataOffset;
        dataOffset += offset;
        length -= offset;
        found |= haveSsnd;
        h.fseek (dataOffset + length, SEEK_SET);
        return true;
    }

    // A text read whole into a buffer; one that does not fit makes libsndfile give up.
    bool text (int fits)
    {
        if (chunkSize == 0)
            return true;
        if (chunkSize >= (std::uint32_t) fits)
            return false;
        h.readf().bytes (nullptr, (int) (chunkSize + (chunkSize & 1)));
        chunkSize += chunkSize & 1;
        return true;
    }

    bool comments()
    {
        if (chunkSize == 0)
            return true;
        std::uint32_t left = chunkSize, timestamp = 0;
        std::uint16_t count = 0, id = 0, length = 0;
        left -= (std::uint32_t) h.readf().bigEndian().u16 (count).count();
        for (int k = 0; k < count; ++k)
        {
            left -= (std::uint32_t) h.readf().bigEndian().u32 (timestamp).u16 (id).u16 (length).count();
            if (length + 1 > textBuffer)
                return false;
            left -= (std::uint32_t) h.readf().bytes (nullptr, length).count();
        }
        if (left > 0)
            h.readf().jump (left);
        return true;
    }

    void application()
    {
        if (chunkSize == 0)
            return;
        if (chunkSize >= textBuffer - 1 || chunkSize < 4)
        {
            h.readf().jump (chunkSize + (chunkSize & 1));
            return;
        }
        std::uint32_t signature = 0;
        h.readf().marker (signature).bytes (nullptr, (int) (chunkSize + (chunkSize & 1) - 4));
        chunkSize += chunkSize & 1;
    }

    void instrument()
    {
        if (chunkSize != 20)
        {
            h.readf().jump (chunkSize);
            return;
        }
        std::uint16_t u16 = 0;
        h.readf().bytes (nullptr, 6);
        h.readf().bigEndian().u16 (u16);
        h.readf().bigEndian().u16 (u16).u16 (u16).u16 (u16);
        h.readf().bigEndian().u16 (u16).u16 (u16).u16 (u16);
    }

    // aiff_read_basc_chunk: eighteen bytes, a jump by the size less its twenty-byte struct,
    // and another by what its count leaves.
    void beats()
    {
        const auto size = (int) chunkSize;
        std::uint32_t u32 = 0;
        std::uint16_t u16 = 0;
        int count = h.readf().bigEndian().u32 (u32).u32 (u32).u16 (u16).count();
        count += h.readf().bigEndian().u16 (u16).u16 (u16).u16 (u16).count();
        count += h.readf().bigEndian().u16 (u16).jump ((std::int64_t) size - 20).count();
        if (count < size)
            h.readf().jump (size - count);
    }

    void markers()
    {
        std::uint16_t count = 0, id = 0;
        std::uint32_t position = 0;
        auto counted = (std::uint32_t) h.readf().bigEndian().u16 (count).count();
        if (count <= 2500)
            for (int n = 0; n < count && counted < chunkSize; ++n)
            {
                std::uint8_t nameLength = 0;
                counted += (std::uint32_t) h.readf().bigEndian().u16 (id).u32 (position).u8 (nameLength).count();
                const int name = (nameLength & 1) ? nameLength : nameLength + 1;
                counted += (std::uint32_t) h.readf().bytes (nullptr, name).count();
            }
        h.readf().jump (chunkSize - counted);
    }

    void channelLayout()
    {
        if (chunkSize < 12)
        {
            h.readf().jump (chunkSize);
            return;
        }
        std::uint32_t layout = 0, bitmap = 0, descriptions = 0;
        const auto counted = (std::uint32_t) h.readf().u32 (layout).u32 (bitmap).u32 (descriptions).count();
        if (knownLayout (layout) && counted < chunkSize)
            h.readf().jump (chunkSize - counted);
    }

    Header& h;
    std::uint32_t encoding = 0;
    unsigned found = 0;
    int channels = 0;
};
} // namespace

std::string walkAiff (Header& header) { return AiffParse (header).run(); }
} // namespace ChunkWalk

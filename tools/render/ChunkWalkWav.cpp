#include "ChunkWalkParsers.h"
#include "ChunkWalkWavLike.h"

#include <algorithm>

namespace ChunkWalk
{
namespace
{
// The ids wav_read_header jumps over by their size without reading them.
bool skippedWhole (std::uint32_t id)
{
    return oneOf (id, { tag ("PAD "), tag ("iXML"), tag ("strc"), tag ("afsp"), tag ("clm "), tag ("elmo"),
                        tag ("levl"), tag ("plst"), tag ("minf"), tag ("elm1"), tag ("regn"), tag ("ovwf"),
                        tag ("inst"), tag ("AFAn"), tag ("umid"), tag ("SyLp"), tag ("Cr8r"), tag ("JUNK"),
                        tag ("_PMX"), tag ("DISP"), tag ("MEXT"), tag ("FLLR") });
}

// wav_read_header.
class WavParse
{
public:
    explicit WavParse (Header& header) : h (header) {}

    std::string run()
    {
        std::uint32_t id = 0;
        h.readf().seekTo (0).marker (id).jump (-4);
        h.setCacheIndex (0);
        h.big = id != tag ("RIFF");
        return runChunkLoop (h, *this);
    }

    std::array<std::int64_t, 10> state() const
    {
        return withValues (h.state(), chunkSize, stage, h.filelength, channels, riffSize);
    }

    // After a chunk of odd size, a pad byte.
    bool header (std::uint32_t& id)
    {
        const auto pad = chunkSize & 1;
        chunkSize = 0;
        h.readf().jump (pad).marker (id).u32 (chunkSize);
        return id != 0;
    }

    bool stops (std::uint32_t) const { return chunkSize >= h.filelength || h.ftell() >= h.filelength - 4; }

    // One chunk from its body on; false where libsndfile gives up on the file (or loops in
    // a list, with `stall` saying so).
    bool chunk (std::uint32_t id)
    {
        switch (id)
        {
            case tag ("RIFF"):
            case tag ("RIFX"): return riff();
            case tag ("fmt "):
                if (! has (haveRiff | haveWave))
                    return false;
                if (stage & haveFmt)
                    return true; // a second one is neither read nor jumped over
                stage |= haveFmt;
                return WavLike::readFormat (h, (int) chunkSize, channels);
            case tag ("data"): return data();
            case tag ("fact"): return fact();
            case tag ("PEAK"): return has (haveRiff | haveWave | haveFmt) && WavLike::readPeak (h, chunkSize, channels);
            case tag ("cue "): cues(); return true;
            case tag ("smpl"): sampler(); return true;
            case tag ("acid"): acid(); return true;
            case tag ("INFO"): // read as a list, as LIST is
            case tag ("LIST"): stall = WavLike::readList (h, id, chunkSize); return stall.empty();
            case tag ("bext"): WavLike::readBroadcastExtension (h, chunkSize); return true;
            case tag ("cart"): WavLike::readCart (h, chunkSize); return true;
            default: break;
        }
        if (skippedWhole (id))
            h.readf().jump (chunkSize);
        else if ((id & 0x00ffffff) == (tag ("TAG ") & 0x00ffffff) && h.ftell() - 8 + 128 == h.filelength
                 && chunkSize < 0xffff0000)
            chunkSize = 128, done = true; // an ID3v1 trailer
        else
            done = ! skipUnknownChunk (h, id, chunkSize);
        return true;
    }

    std::uint32_t chunkSize = 0;
    bool done = false;
    std::string stall;

private:
    // The stages the parse checks (libsndfile keeps others, which only writing a file reads).
    enum Stage : unsigned
    {
        haveRiff = 1,
        haveWave = 2,
        haveFmt = 4
    };

    bool has (unsigned stages) const { return (stage & stages) == stages; }

    bool riff()
    {
        if (stage != 0)
            return false;
        stage |= haveRiff;
        riffSize = chunkSize;
        // The sums wrap round 32 bits, as libsndfile's do.
        const auto claimed = (std::int64_t) (std::uint32_t) (riffSize + 8);
        if (h.fileoffset > 0 && h.filelength > claimed)
            h.filelength = claimed; // a file behind ID3 tags ends where its RIFF says
        else if (h.filelength < claimed)
            riffSize = (std::uint32_t) (h.filelength - 8);
        std::uint32_t wave = 0;
        h.readf().marker (wave);
        if (wave != tag ("WAVE"))
            return false;
        stage |= haveWave;
        chunkSize = 0;
        return true;
    }

    // The audio: the parse seeks past it (as far as the file goes) and reads on.
    bool data()
    {
        if (! has (haveRiff | haveWave | haveFmt))
            return false;
        std::int64_t length = chunkSize;
        const auto offset = h.ftell();
        if (offset > 0)
        {
            if (chunkSize == 0 && riffSize == 8 && h.filelength > 44)
                length = h.filelength - offset; // never closed: the audio runs to the end
            length = std::min (length, h.filelength - offset) + (chunkSize & 1);
            chunkSize = 0;
        }
        if (offset >= 0)
            h.fseek (length, SEEK_CUR);
        return true;
    }

    bool fact()
    {
        if (! has (haveRiff | haveWave))
            return false;
        std::uint32_t frames = 0;
        h.readf().u32 (frames);
        if (chunkSize > 4)
            h.readf().jump (chunkSize - 4u);
        return true;
    }

    // Up to 2500 cue points of 24 bytes, then to the chunk's end as its size counts it. The
    // points are read little-endian, and so is the rest of the header after them.
    void cues()
    {
        std::uint32_t count = 0, u32 = 0, id = 0;
        auto counted = (std::uint32_t) h.readf().u32 (count).count();
        if (count > 2500)
        {
            h.readf().jump (chunkSize - counted);
            return;
        }
        for (; count > 0; --count)
        {
            const int got =
                h.readf().littleEndian().u32 (u32).u32 (u32).marker (id).u32 (u32).u32 (u32).u32 (u32).count();
            if (got == 0)
                break;
            counted += (std::uint32_t) got;
        }
        if (counted != chunkSize)
            h.readf().jump (chunkSize - counted);
    }

    // wav_read_smpl_chunk: nine fields, loops of 24 bytes while the size leaves room, then
    // the sampler data byte by byte. It ends where its reads end, not at the chunk's end.
    void sampler()
    {
        const std::uint32_t length = chunkSize + (chunkSize & 1);
        std::uint32_t u32 = 0, loops = 0, counted = 0;
        for (int field = 0; field < 7; ++field)
            counted += (std::uint32_t) h.readf().u32 (u32).count();
        counted += (std::uint32_t) h.readf().u32 (loops).count();
        if (loops == 0 && length == counted)
            return;
        counted += (std::uint32_t) h.readf().u32 (u32).count();
        while (loops > 0 && length - counted >= 24)
        {
            const int got = h.readf().u32 (u32).count();
            if (got == 0)
                break;
            counted += (std::uint32_t) got;
            for (int field = 0; field < 5; ++field)
                counted += (std::uint32_t) h.readf().u32 (u32).count();
        }
        const auto samplerData = (int) (length - counted);
        for (int k = 0; k < samplerData; ++k)
        {
            std::uint8_t byte = 0;
            if (h.readf().u8 (byte).count() == 0)
                break;
        }
    }

    void acid()
    {
        const std::uint32_t length = chunkSize + (chunkSize & 1);
        std::uint32_t u32 = 0;
        std::uint16_t u16 = 0;
        auto counted = (std::uint32_t) h.readf().u32 (u32).u16 (u16).u16 (u16).u32 (u32).count();
        counted += (std::uint32_t) h.readf().u32 (u32).u16 (u16).u16 (u16).u32 (u32).count();
        h.readf().jump (length - counted);
    }

    Header& h;
    std::uint32_t riffSize = 0;
    unsigned stage = 0;
    int channels = 0;
};

// rf64_read_header: little-endian throughout, no pad bytes, 64-bit sizes in 'ds64'.
class Rf64Parse
{
public:
    explicit Rf64Parse (Header& header) : h (header) {}

    std::string run()
    {
        std::uint32_t id = 0, size = 0, wave = 0;
        h.readf().seekTo (0).marker (id).marker (size).marker (wave);
        if (id != tag ("RF64") || wave != tag ("WAVE"))
            return {};
        return runChunkLoop (h, *this);
    }

    std::array<std::int64_t, 10> state() const
    {
        return withValues (h.state(), stage, channels, dataLength, riffSize, ds64DataLength);
    }

    bool header (std::uint32_t& id)
    {
        chunkSize = 0;
        h.readf().littleEndian().marker (id).u32 (chunkSize);
        return id != 0;
    }

    // The size of 'data' may be a placeholder for the one in 'ds64'.
    bool stops (std::uint32_t id) const
    {
        return (id != tag ("data") && chunkSize >= h.filelength) || h.ftell() >= h.filelength - 4;
    }

    bool chunk (std::uint32_t id)
    {
        switch (id)
        {
            case tag ("ds64"): ds64(); return true;
            case tag ("fmt "): stage |= haveFmt; return WavLike::readFormat (h, (int) chunkSize, channels);
            case tag ("bext"): WavLike::readBroadcastExtension (h, chunkSize); return true;
            case tag ("cart"): WavLike::readCart (h, chunkSize); return true;
            case tag ("INFO"):
            case tag ("LIST"): stall = WavLike::readList (h, id, chunkSize); return stall.empty();
            case tag ("PEAK"):
                return (stage & (haveDs64 | haveFmt)) == (haveDs64 | haveFmt)
                       && WavLike::readPeak (h, chunkSize, channels);
            case tag ("data"): data(); return true;
            case tag ("JUNK"):
            case tag ("PAD "): h.readf().jump (chunkSize); return true;
            default: break;
        }
        done = ! skipUnknownChunk (h, id, chunkSize);
        return true;
    }

    std::uint32_t chunkSize = 0;
    bool done = false;
    std::string stall;

private:
    // The stages the parse checks (libsndfile keeps others, which only writing a file reads).
    enum Stage : unsigned
    {
        haveDs64 = 1,
        haveFmt = 2
    };

    // The sizes, then the table of them skipped by its entry count taken as bytes.
    void ds64()
    {
        if (stage & haveDs64)
            return;
        std::uint64_t riff = 0, data = 0, frames = 0;
        std::uint32_t tableLength = 0;
        auto counted = (std::uint32_t) h.readf().u64 (riff).u64 (data).u64 (frames).count();
        counted += (std::uint32_t) h.readf().u32 (tableLength).count();
        counted += (std::uint32_t) h.readf().jump (tableLength).count();
        if (chunkSize != counted && chunkSize >= counted + 4)
        {
            std::uint32_t next = 0;
            h.readf().marker (next);
            h.readf().jump (next == tag ("fmt ") ? -4 : (std::int64_t) (std::uint32_t) (chunkSize - counted - 4));
        }
        riffSize = (std::int64_t) riff;
        ds64DataLength = (std::int64_t) data;
        stage |= haveDs64;
    }

    void data()
    {
        if (stage & haveDs64)
            dataLength = ds64DataLength;
        else if (chunkSize != 0xffffffff)
            dataLength = chunkSize;
        const auto offset = h.ftell();
        if (offset <= 0)
            return;
        if (chunkSize == 0 && riffSize == 8 && h.filelength > 44)
            dataLength = h.filelength - offset;
        h.fseek (dataLength, SEEK_CUR);
    }

    Header& h;
    unsigned stage = 0;
    int channels = 0;
    std::int64_t dataLength = 0, riffSize = 0, ds64DataLength = 0;
};
} // namespace

std::string walkWav (Header& header) { return WavParse (header).run(); }
std::string walkRf64 (Header& header) { return Rf64Parse (header).run(); }
} // namespace ChunkWalk

/*
 * Walks from the font's table directory to its cmap table, then through that table's subtables,
 * and hands each Unicode one to the reader for its format. Both readers add to one shared set, so
 * a code point found in several subtables appears once. Subtables in other formats contribute
 * nothing. Numbers are assembled byte by byte, because the file is big-endian whatever the host
 * is.
 */
#pragma once

#include <cstdint>
#include <set>

// Reads which code points a TrueType file maps to glyphs, straight from its 'cmap' table
// (formats 4 and 12), independently of the framework's font code.
namespace FontCoverage
{
inline std::uint32_t readU16 (const unsigned char* p) { return (std::uint32_t) ((p[0] << 8) | p[1]); }
inline std::uint32_t readU32 (const unsigned char* p)
{
    return ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 8) | p[3];
}

inline void readFormat4 (const unsigned char* table, size_t available, std::set<std::uint32_t>& mapped)
{
    // The field holds twice the number of segments.
    const auto segments = readU16 (table + 6) / 2;

    // 14 bytes of header, 2 of padding and four arrays of 2 bytes per segment; a table too short
    // for them adds nothing.
    if (available < 16 + segments * 8)
        return;

    const auto* ends = table + 14;
    // The extra 2 skips the padding word between the end codes and the start codes.
    const auto* starts = ends + segments * 2 + 2;
    const auto* deltas = starts + segments * 2;
    const auto* offsets = deltas + segments * 2;

    for (std::uint32_t s = 0; s < segments; ++s)
    {
        const auto start = readU16 (starts + s * 2);
        const auto end = readU16 (ends + s * 2);
        const auto delta = readU16 (deltas + s * 2);
        const auto rangeOffset = readU16 (offsets + s * 2);

        // 0xFFFF is left out because the closing segment uses it as an end marker.
        for (std::uint32_t c = start; c <= end && c != 0xFFFF; ++c)
        {
            std::uint32_t glyph = 0;

            if (rangeOffset == 0)
            {
                // Wraps modulo 65536, which lets delta act as a negative number: 0x41 + 0xFFE0 =
                // 0x10021, giving glyph 0x21.
                glyph = (c + delta) & 0xFFFF;
            }
            else
            {
                // The range offset counts bytes from its own slot in the offsets array, not from
                // the start of the table.
                const auto* address = offsets + s * 2 + rangeOffset + (c - start) * 2;

                if (address + 2 > table + available)
                    continue;

                glyph = readU16 (address);

                // Zero means no glyph and must stay zero; adding delta would make the code point
                // look mapped.
                if (glyph != 0)
                    glyph = (glyph + delta) & 0xFFFF;
            }

            if (glyph != 0)
                mapped.insert (c);
        }
    }
}

inline void readFormat12 (const unsigned char* table, size_t available, std::set<std::uint32_t>& mapped)
{
    const auto groups = readU32 (table + 12);

    // A 16-byte header and 12 bytes per group; the cast widens the product where size_t has 64
    // bits.
    if (available < 16 + (size_t) groups * 12)
        return;

    for (std::uint32_t g = 0; g < groups; ++g)
    {
        const auto* group = table + 16 + g * 12;
        const auto first = readU32 (group);
        const auto last = readU32 (group + 4);
        // Glyphs run on consecutively from this one. If it is 0, the group's first code point
        // counts as unmapped and the second gets glyph 1.
        const auto glyph = readU32 (group + 8);

        for (auto c = first; c <= last; ++c)
            if (glyph + (c - first) != 0)
                mapped.insert (c);
    }
}

// Every code point of the Unicode subtables of the font's cmap; empty when there is none.
inline std::set<std::uint32_t> mappedCodePoints (const void* data, size_t size)
{
    std::set<std::uint32_t> mapped;
    const auto* font = static_cast<const unsigned char*> (data);

    if (font == nullptr || size < 12)
        return mapped;

    const auto numTables = readU16 (font + 4);

    for (std::uint32_t t = 0; t < numTables && 12 + (t + 1) * 16 <= size; ++t)
    {
        const auto* record = font + 12 + t * 16;

        if (readU32 (record) != 0x636D6170) // 'cmap'
            continue;

        const auto cmapOffset = readU32 (record + 8);

        if (cmapOffset + 4 > size)
            return mapped;

        const auto* cmap = font + cmapOffset;
        const auto numSubtables = readU16 (cmap + 2);

        for (std::uint32_t s = 0; s < numSubtables; ++s)
        {
            const auto* sub = cmap + 4 + s * 8;
            const auto platform = readU16 (sub);
            const auto encoding = readU16 (sub + 2);
            // Subtable offsets count from the start of the cmap table, so its own position is
            // added.
            const auto offset = cmapOffset + readU32 (sub + 4);
            // Platform 0 is Unicode; on platform 3 (Windows), encoding 1 covers the basic plane
            // and 10 the full range.
            const auto unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));

            if (! unicode || offset + 8 > size)
                continue;

            const auto* table = font + offset;
            const auto format = readU16 (table);

            if (format == 4)
                readFormat4 (table, size - offset, mapped);
            else if (format == 12)
                readFormat12 (table, size - offset, mapped);
        }
    }

    return mapped;
}
} // namespace FontCoverage

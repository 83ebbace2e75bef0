#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

// The factory presets' source: a comma-separated table with one row per preset. The first
// column is the preset's name (and file name); every other column is headed by a parameter
// id and holds the value in that parameter's own units (a choice text, dB, Hz, %, on/off).
// An empty cell leaves the parameter at its default. Lines starting with # are comments.
namespace FactoryPresetTable
{
struct Preset
{
    juce::String name;
    std::vector<std::pair<juce::String, juce::String>> settings; // parameter id, value as written
};

struct Parsed
{
    std::vector<Preset> presets;
    juce::String error; // empty when the table was understood
};

inline Parsed parse (const juce::String& tableText)
{
    Parsed result;
    juce::StringArray header;
    int lineNumber = 0;

    const auto fail = [&] (const juce::String& message) {
        result.presets.clear();
        result.error = "line " + juce::String (lineNumber) + ": " + message;
        return result;
    };

    for (const auto& rawLine : juce::StringArray::fromLines (tableText))
    {
        ++lineNumber;
        const auto line = rawLine.trim();

        if (line.isEmpty() || line.startsWithChar ('#'))
            continue;

        if (line.containsChar ('"'))
            return fail ("quoted cells are not supported");

        juce::StringArray cells;
        cells.addTokens (line, ",", {});
        cells.trim();

        if (header.isEmpty())
        {
            if (cells[0] != "name" || cells.size() < 2)
                return fail ("the first row must be the header: name, then parameter ids");

            header = cells;
            continue;
        }

        if (cells.size() != header.size())
            return fail ("expected " + juce::String (header.size()) + " cells, found " + juce::String (cells.size()));

        Preset preset { cells[0], {} };

        // The name becomes a file name on every desktop system, unchanged.
        if (preset.name.isEmpty() || juce::File::createLegalFileName (preset.name) != preset.name)
            return fail ("'" + preset.name + "' cannot be used as a file name");

        for (const auto& other : result.presets)
            if (other.name.equalsIgnoreCase (preset.name))
                return fail ("'" + preset.name + "' appears twice");

        for (int column = 1; column < header.size(); ++column)
            if (cells[column].isNotEmpty())
                preset.settings.emplace_back (header[column], cells[column]);

        result.presets.push_back (std::move (preset));
    }

    if (result.presets.empty())
        return fail ("the table holds no presets");

    return result;
}
} // namespace FactoryPresetTable

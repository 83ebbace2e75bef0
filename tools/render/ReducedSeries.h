#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// A summary of a signal over stretches of equal length ("cells"), at most `capacity` of
// them: when the signal outgrows them, neighbouring cells merge and the stretch doubles. A
// picture of a run of any length thus keeps a few thousand cells, never the samples, and
// each pixel column is drawn from the cells it covers.
//
// Cell needs a default value that merges as nothing, and merge (const Cell&).
template <typename Cell>
class ReducedSeries
{
public:
    ReducedSeries (juce::int64 firstCellLength, int maxCells)
        : length (juce::jmax ((juce::int64) 1, firstCellLength)), capacity (juce::jmax (2, maxCells & ~1))
    {}

    // Merges value into every cell that samples [start, end) touch.
    void add (juce::int64 start, juce::int64 end, const Cell& value)
    {
        if (end <= start)
            return;
        while ((end - 1) / length >= capacity)
            halve();
        const auto last = (size_t) ((end - 1) / length);
        if (cellList.size() <= last)
            cellList.resize (last + 1);
        for (auto c = (size_t) (start / length); c <= last; ++c)
            cellList[c].merge (value);
        covered = juce::jmax (covered, end);
    }

    const std::vector<Cell>& cells() const noexcept { return cellList; }
    juce::int64 cellLength() const noexcept { return length; }
    juce::int64 samplesCovered() const noexcept { return covered; }

    // The cells' summary over samples [start, end).
    Cell over (juce::int64 start, juce::int64 end) const
    {
        Cell result {};
        if (cellList.empty() || end <= start)
            return result;
        const auto last = juce::jmin ((juce::int64) cellList.size() - 1, (end - 1) / length);
        for (auto c = start / length; c <= last; ++c)
            result.merge (cellList[(size_t) c]);
        return result;
    }

private:
    void halve()
    {
        for (size_t c = 0; c < cellList.size(); c += 2)
        {
            auto merged = cellList[c];
            if (c + 1 < cellList.size())
                merged.merge (cellList[c + 1]);
            cellList[c / 2] = merged;
        }
        cellList.resize ((cellList.size() + 1) / 2);
        length *= 2;
    }

    juce::int64 length;
    juce::int64 capacity;
    juce::int64 covered = 0;
    std::vector<Cell> cellList;
};

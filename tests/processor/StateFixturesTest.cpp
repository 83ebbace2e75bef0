#include "helpers/StateBlobs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

// State blobs and preset files as released versions wrote them, kept for good in
// tests/fixtures/states (values.csv lists them). Each must load to exactly the parameter
// values recorded for it, in this version and every later one, and saving it again must give
// the same bytes, or, for a file of an older version, the bytes of the file named in its
// "saves as" column. A change that breaks this changes what a host's saved project or a
// user's preset file means: that takes a deliberate format change with a migration, never an
// accident, and these files stay as they are.

namespace
{
const juce::File fixtures (ORLENTA_SOURCE_DIR "/tests/fixtures/states");

struct Fixture
{
    juce::String file, savesAs;
    std::map<juce::String, float> values;
};

std::vector<Fixture> readFixtureList()
{
    std::vector<Fixture> list;
    juce::StringArray header;
    for (const auto& line : juce::StringArray::fromLines (fixtures.getChildFile ("values.csv").loadFileAsString()))
    {
        if (line.isEmpty() || line.startsWithChar ('#'))
            continue;

        juce::StringArray cells;
        cells.addTokens (line, ",", {});
        if (header.isEmpty())
        {
            header = cells;
            continue;
        }

        Fixture fixture { cells[0], cells[1].isEmpty() ? cells[0] : cells[1], {} };
        for (int column = 2; column < header.size(); ++column)
            fixture.values[header[column]] = std::strtof (cells[column].toRawUTF8(), nullptr);
        list.push_back (fixture);
    }
    return list;
}

juce::MemoryBlock load (const juce::String& name)
{
    juce::MemoryBlock bytes;
    fixtures.getChildFile (name).loadFileAsData (bytes);
    return bytes;
}

// Every parameter away from where any fixture puts it, so that each value a restore leaves is
// one it set, not one that was there before.
void moveEveryParameterAway (TessaryAudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (0.4321f);
}
} // namespace

TEST (StateFixtures, EveryKeptStateLoadsToItsRecordedValuesAndSavesTheSameBytes)
{
    const auto list = readFixtureList();
    ASSERT_GE (list.size(), 14u) << "tests/fixtures/states/values.csv";

    for (const auto& fixture : list)
    {
        SCOPED_TRACE (fixture.file.toStdString());
        const auto blob = load (fixture.file);
        ASSERT_FALSE (blob.isEmpty());
        ASSERT_EQ (fixture.values.size(), std::size (ParameterIds::all));

        TessaryAudioProcessor processor;
        moveEveryParameterAway (processor);
        state_blobs::restore (processor, blob);
        EXPECT_EQ (state_blobs::parameterValues (processor), fixture.values);

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        EXPECT_EQ (saved, load (fixture.savesAs))
            << "saved again as\n"
            << juce::String::fromUTF8 ((const char*) saved.getData() + 8, (int) saved.getSize() - 9);
    }
}

TEST (StateFixtures, TheKeptSetCoversDefaultsPresetsExtremesAndOlderVersions)
{
    int factoryPresets = 0, olderVersions = 0;
    std::set<juce::String> listed;
    for (const auto& fixture : readFixtureList())
    {
        listed.insert (fixture.file);
        factoryPresets += fixture.file.startsWith ("current/factory/") ? 1 : 0;
        olderVersions += fixture.savesAs != fixture.file ? 1 : 0;

        // A file of an older version saves as a kept file of this one, itself listed.
        EXPECT_TRUE (fixtures.getChildFile (fixture.savesAs).existsAsFile()) << fixture.savesAs;
    }

    // Every kept file is listed, so none sits there untested.
    for (const auto& file : fixtures.findChildFiles (juce::File::findFiles, true))
    {
        const auto name = file.getRelativePathFrom (fixtures);
        const bool listable = file.getFileName() != "values.csv" && file.getFileName() != "README.md";
        EXPECT_TRUE (! listable || listed.count (name) == 1) << name;
    }

    EXPECT_TRUE (listed.count ("current/defaults.bin"));
    EXPECT_TRUE (listed.count ("current/lowest-values.bin") && listed.count ("current/highest-values.bin"));
    EXPECT_GE (factoryPresets, 10);
    EXPECT_GE (olderVersions, 3);
}

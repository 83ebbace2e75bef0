#include "helpers/StateBlobs.h"
#include "presets/FactoryPresetTable.h"
#include "render/RenderJob.h"

#include <gtest/gtest.h>

// The factory preset files the build generates hold the values of presets/factory-presets.csv
// exactly (an empty cell: the parameter's default), not the nearest numbers a parameter's skew
// gives back (179.9999847 Hz for 180), so a factory preset loaded and saved again keeps its
// bytes.

namespace
{
// The value a cell stands for: its number as written, or what the renderer's parser makes of
// a choice text or on/off.
double tableValue (const juce::String& id, const juce::String& cell)
{
    if (cell.containsOnly ("-+.0123456789"))
        return cell.getDoubleValue();

    TessaryAudioProcessor parser;
    EXPECT_EQ (applyParameterSettings (parser, { { id, cell } }), "") << id << "=" << cell;
    return parser.valueTreeState.getRawParameterValue (id)->load();
}

double defaultValue (TessaryAudioProcessor& p, const juce::String& id)
{
    auto* parameter = p.valueTreeState.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}
} // namespace

TEST (FactoryPresetFiles, HoldTheTableValuesExactlyAndSaveBackToTheSameBytes)
{
    const auto table =
        FactoryPresetTable::parse (juce::File (ORLENTA_SOURCE_DIR "/presets/factory-presets.csv").loadFileAsString());
    ASSERT_TRUE (table.error.isEmpty()) << table.error;

    for (const auto& preset : table.presets)
    {
        SCOPED_TRACE (preset.name);
        juce::MemoryBlock file;
        ASSERT_TRUE (
            juce::File (ORLENTA_BINARY_DIR "/factory-presets/" + preset.name + ".oltapreset").loadFileAsData (file));
        const auto xml = juce::AudioProcessor::getXmlFromBinary (file.getData(), (int) file.getSize());
        ASSERT_NE (xml, nullptr);

        TessaryAudioProcessor processor;
        std::map<juce::String, double> expected;
        for (const char* id : ParameterIds::all)
            expected[id] = defaultValue (processor, id);
        for (const auto& [id, cell] : preset.settings)
            expected[id] = tableValue (id, cell);

        std::map<juce::String, double> stored;
        for (auto* entry : xml->getChildWithTagNameIterator ("PARAM"))
            stored[entry->getStringAttribute ("id")] = entry->getStringAttribute ("value").getDoubleValue();
        EXPECT_EQ (stored, expected);

        state_blobs::restore (processor, file);
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        EXPECT_EQ (saved, file);
    }
}

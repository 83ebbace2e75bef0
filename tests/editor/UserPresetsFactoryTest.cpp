#include "UserPresetsFixture.h"
#include "presets/FactoryPresetTable.h"
#include "render/DemoSignal.h"
#include "render/RenderJob.h"

#include <set>

// The factory presets the build generates from presets/factory-presets.csv, taken the way a
// user gets them: installed, copied into the user's folder, loaded with LOAD, then played.

using namespace preset_testing;

TEST_F (UserPresets, EveryShippedFactoryPresetLoadsAndRenders)
{
    const auto table =
        FactoryPresetTable::parse (juce::File (ORLENTA_SOURCE_DIR "/presets/factory-presets.csv").loadFileAsString());
    ASSERT_TRUE (table.error.isEmpty()) << table.error;
    EXPECT_GE (table.presets.size(), 8u);
    EXPECT_LE (table.presets.size(), 12u);

    // The build's output is exactly the table: nothing missing, nothing stale.
    juce::StringArray tableFiles;
    for (const auto& preset : table.presets)
        tableFiles.add (preset.name + ".oltapreset");
    tableFiles.sort (false);

    const juce::File shipped (ORLENTA_BINARY_DIR "/factory-presets");
    juce::StringArray shippedFiles;
    for (const auto& file : shipped.findChildFiles (juce::File::findFiles, false, "*.oltapreset"))
        shippedFiles.add (file.getFileName());
    shippedFiles.sort (false);
    ASSERT_EQ (shippedFiles, tableFiles);

    ASSERT_TRUE (shipped.copyDirectoryTo (systemFactory));
    const auto copies = TessaryAudioProcessorEditor::getUserPresetDirectory().getChildFile ("Factory Presets");

    const auto programme = DemoSignal::generate (48000.0, 1.0);
    std::set<int> modes, detectorModes;

    for (const auto& preset : table.presets)
    {
        SCOPED_TRACE (preset.name);
        load (copies.getChildFile (preset.name + ".oltapreset"));
        expectPresetShown (preset.name);

        modes.insert ((int) processor.valueTreeState.getRawParameterValue ("MODE")->load());
        detectorModes.insert ((int) processor.valueTreeState.getRawParameterValue ("DETECTOR_MODE")->load());

        RenderReport report;
        const auto output = renderThrough (processor, programme, 48000.0, 512, report);
        ASSERT_EQ (output.getNumSamples(), programme.getNumSamples());

        for (int channel = 0; channel < output.getNumChannels(); ++channel)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (output.getSample (channel, i)))
                    << "channel " << channel << ", sample " << i;

        // Audible, and no shipped preset drives the programme (peaks near -3 dBFS) into clipping.
        EXPECT_GT (report.outputPeakDb, -30.0);
        EXPECT_LT (report.outputPeakDb, 0.0);
    }

    // The set shows off every mode with both detector modes.
    EXPECT_EQ (modes, (std::set<int> { 0, 1, 2, 3 }));
    EXPECT_EQ (detectorModes, (std::set<int> { 0, 1 }));
}

#include "HostedOrlenta.h"

#include "FactoryPresetTable.h"

#include <map>

// The factory presets as hosts find them: the LV2 presets in the bundle (the programs the
// framework's LV2 hosting lists from the bundle's manifest) and the VST3 .vstpreset files.
// Each one, loaded through the host's own preset call, must give exactly the parameters that
// its row of the factory preset table sets, and the table's defaults everywhere else.
namespace
{
using HostKit::Format;
using namespace HostedOrlenta;

std::vector<FactoryPresetTable::Preset> tablePresets()
{
    const auto table =
        FactoryPresetTable::parse (juce::File (ORLENTA_SOURCE_DIR "/presets/factory-presets.csv").loadFileAsString());
    EXPECT_TRUE (table.error.isEmpty()) << table.error;
    return table.presets;
}

// The table is headed by parameter ids; hosts show names. The LV2 hosting reports each
// parameter's URI, which ends in its id, so it gives the names for both formats.
const std::map<juce::String, juce::String>& parameterNames()
{
    static const auto names = [] {
        std::map<juce::String, juce::String> result;
        auto lv2 = load (Format::lv2);
        for (auto* parameter : lv2->getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                result[hosted->getParameterID().fromLastOccurrenceOf (":", false, false)] = parameter->getName (256);
        return result;
    }();
    return names;
}

// Prepared once, before any parameter changes: the framework's LV2 hosting makes a new
// instance of the plug-in in every prepare, from the state the old one last saw.
std::unique_ptr<juce::AudioPluginInstance> loadPrepared (Format format)
{
    auto plugin = load (format);
    if (plugin != nullptr)
        prepare (*plugin, 48000.0, 512);
    return plugin;
}

// Values go to an LV2 plug-in, and the values it changes by itself come back to the host, as
// messages in its next run, so every change is followed by a block of audio.
void runOneBlock (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    process (plugin, silence, { 512 });
}

// The values a user would get by setting the row's cells by hand on a fresh instance.
std::unique_ptr<juce::AudioPluginInstance> setByHand (Format format, const FactoryPresetTable::Preset& preset)
{
    auto plugin = loadPrepared (format);
    for (const auto& [id, value] : preset.settings)
    {
        const auto name = parameterNames().find (id);
        EXPECT_NE (name, parameterNames().end()) << id;
        if (name != parameterNames().end())
            set (*plugin, name->second, value);
    }
    runOneBlock (*plugin);
    return plugin;
}

void loadHostPreset (Format format, juce::AudioPluginInstance& plugin, const juce::String& name)
{
    if (format == Format::vst3)
    {
        juce::MemoryBlock file;
        const juce::File path (ORLENTA_BINARY_DIR "/host-presets/vst3/" + name + ".vstpreset");
        ASSERT_TRUE (path.loadFileAsData (file)) << path.getFullPathName();
        // The host's way in: the VST3 client interface of the loaded instance.
        struct PresetLoader : juce::ExtensionsVisitor
        {
            explicit PresetLoader (const juce::MemoryBlock& preset) : contents (preset) {}
            void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (contents); }
            const juce::MemoryBlock& contents;
            bool loaded = false;
        } loader (file);
        plugin.getExtensions (loader);
        ASSERT_TRUE (loader.loaded);
        return;
    }

    for (int program = 0; program < plugin.getNumPrograms(); ++program)
    {
        if (plugin.getProgramName (program) == name)
        {
            plugin.setCurrentProgram (program);
            return;
        }
    }
    FAIL() << "the LV2 bundle lists no preset " << name;
}

// The VST3 tells its host of a preset's values in a message of its own after the host's preset
// call has returned, and the host's message loop takes the notice in: a host waits for it for
// as long as its loop runs, the test for two seconds at the most.
void awaitTheSameValues (juce::AudioPluginInstance& plugin, const juce::AudioPluginInstance& expected)
{
    const auto same = [&] {
        for (int i = 0; i < plugin.getParameters().size(); ++i)
            if (std::abs (plugin.getParameters()[i]->getValue() - expected.getParameters()[i]->getValue()) > 1.0e-6f)
                return false;
        return true;
    };
    for (int i = 0; i < 400 && ! same(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

class HostPresets : public testing::TestWithParam<Format>
{};

TEST_P (HostPresets, EveryFactoryPresetLoadsWithExactlyItsTableValues)
{
    const auto presets = tablePresets();
    ASSERT_FALSE (presets.empty());

    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name);
        const auto expected = setByHand (GetParam(), preset);
        auto loaded = loadPrepared (GetParam());
        ASSERT_NE (loaded, nullptr);
        // Start away from the preset, so that a value the preset fails to set shows: every
        // parameter at the far end of its range from its default (a valid step of every kind).
        // The host's own bypass is no part of a preset.
        for (auto* parameter : loaded->getParameters())
            if (parameter != loaded->getBypassParameter())
                parameter->setValueNotifyingHost (parameter->getValue() < 0.5f ? 1.0f : 0.0f);
        runOneBlock (*loaded);

        loadHostPreset (GetParam(), *loaded, preset.name);
        runOneBlock (*loaded);

        const auto wanted = expected->getParameters();
        const auto got = loaded->getParameters();
        ASSERT_EQ (got.size(), wanted.size());
        awaitTheSameValues (*loaded, *expected);
        for (int i = 0; i < got.size(); ++i)
        {
            EXPECT_EQ (got[i]->getCurrentValueAsText(), wanted[i]->getCurrentValueAsText()) << got[i]->getName (64);
            EXPECT_NEAR (got[i]->getValue(), wanted[i]->getValue(), 1.0e-6f) << got[i]->getName (64);
        }
    }
}

TEST (HostPresetFiles, EachFormatListsExactlyTheTablesPresets)
{
    juce::StringArray table;
    for (const auto& preset : tablePresets())
        table.add (preset.name);
    table.sort (false);

    // The framework's LV2 wrapper lists the plug-in's one built-in program ("Default") too.
    auto lv2 = load (Format::lv2);
    ASSERT_NE (lv2, nullptr);
    juce::StringArray listed;
    for (int program = 0; program < lv2->getNumPrograms(); ++program)
        if (lv2->getProgramName (program) != "Default")
            listed.add (lv2->getProgramName (program));
    listed.sort (false);
    EXPECT_EQ (listed, table);

    juce::StringArray files;
    for (const auto& file : juce::File (ORLENTA_BINARY_DIR "/host-presets/vst3")
                                .findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        files.add (file.getFileNameWithoutExtension());
    files.sort (false);
    EXPECT_EQ (files, table);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostPresets, testing::Values (Format::vst3, Format::lv2), FormatName());
} // namespace

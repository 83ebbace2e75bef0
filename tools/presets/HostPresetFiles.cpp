#include "HostPresetFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace HostPresetFiles
{
namespace
{
const juce::String pluginUri (JucePlugin_LV2URI);

// The property the framework's LV2 wrapper stores the state under, and restores it from.
const juce::String stateProperty = pluginUri + ":StateString";

// Letters, digits and dashes: the same text in a URI and a file name on every system.
juce::String slug (const juce::String& presetName)
{
    juce::String result;
    for (const auto c : presetName)
        result << (juce::CharacterFunctions::isLetterOrDigit (c) ? juce::String::charToString (c) : "-");
    return result;
}

juce::String turtleString (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

// The VST3 component's state as the framework's VST3 wrapper writes it: the processor's own
// blob, then the wrapper's private data (a value tree holding the host bypass, written when
// the plug-in has no bypass parameter of its own, as ORLENTA has not), framed by its size
// and a magic text so that the wrapper finds and strips it again when restoring.
juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& state)
{
    juce::MemoryOutputStream out;
    out.write (state.getData(), state.getSize());

    juce::MemoryOutputStream privateData;
    juce::ValueTree bypass ("JUCEPrivateData");
    bypass.setProperty ("Bypass", juce::var (false), nullptr);
    bypass.writeToStream (privateData);

    out.writeInt64 (0);
    out.write (privateData.getData(), privateData.getDataSize());
    out.writeInt64 ((juce::int64) privateData.getDataSize());
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}

// The component's class ID as the preset header spells it: the sixteen bytes of the ID the
// framework derives from the manufacturer and plug-in codes, in upper-case hexadecimal.
juce::String vst3ClassIdText()
{
    const auto id = juce::VST3ClientExtensions::convertJucePluginId (
        JucePlugin_ManufacturerCode, JucePlugin_PluginCode, juce::VST3ClientExtensions::InterfaceType::component);
    juce::String text;
    for (const auto byte : id)
        text << juce::String::toHexString ((int) byte).paddedLeft ('0', 2).toUpperCase();
    return text;
}
} // namespace

juce::String lv2PresetUri (const juce::String& presetName) { return pluginUri + ":preset/" + slug (presetName); }

juce::String lv2PresetFileName (const juce::String& presetName) { return slug (presetName) + ".ttl"; }

juce::String lv2PresetTurtle (const juce::String& presetName, const juce::MemoryBlock& state)
{
    juce::String ttl;
    ttl << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
        << "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
        << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
        << "<" << lv2PresetUri (presetName) << ">\n"
        << "\ta pset:Preset ;\n"
        << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
        << "\trdfs:label " << turtleString (presetName) << " ;\n"
        << "\tstate:state [\n"
        << "\t\t<" << stateProperty << "> " << turtleString (state.toBase64Encoding()) << "\n"
        << "\t] .\n";
    return ttl;
}

juce::String lv2ManifestEntry (const juce::String& presetName)
{
    juce::String ttl;
    ttl << "<" << lv2PresetUri (presetName) << ">\n"
        << "\ta <http://lv2plug.in/ns/ext/presets#Preset> ;\n"
        << "\t<http://lv2plug.in/ns/lv2core#appliesTo> <" << pluginUri << "> ;\n"
        << "\t<http://www.w3.org/2000/01/rdf-schema#label> " << turtleString (presetName) << " ;\n"
        << "\t<http://www.w3.org/2000/01/rdf-schema#seeAlso> <presets/" << lv2PresetFileName (presetName) << "> .\n\n";
    return ttl;
}

juce::MemoryBlock vst3Preset (const juce::MemoryBlock& state)
{
    constexpr juce::int64 headerSize = 4 + 4 + 32 + 8;
    const auto component = vst3ComponentState (state);

    juce::MemoryOutputStream out;
    out << "VST3";
    out.writeInt (1); // format version
    out << vst3ClassIdText();
    out.writeInt64 (headerSize + (juce::int64) component.getSize()); // where the chunk list starts
    out.write (component.getData(), component.getSize());

    out << "List";
    out.writeInt (1);
    out << "Comp";
    out.writeInt64 (headerSize);
    out.writeInt64 ((juce::int64) component.getSize());
    return out.getMemoryBlock();
}
juce::String writeAll (const juce::File& folder, const std::vector<std::pair<juce::String, juce::MemoryBlock>>& presets)
{
    const auto lv2 = folder.getChildFile ("lv2");
    const auto vst3 = folder.getChildFile ("vst3");

    for (const auto& subfolder : { lv2, vst3 })
        if (! subfolder.deleteRecursively() || ! subfolder.createDirectory())
            return "cannot create " + subfolder.getFullPathName();

    juce::String manifest;
    for (const auto& [name, state] : presets)
    {
        const auto ttl = lv2.getChildFile (lv2PresetFileName (name));
        const auto vstpreset = vst3.getChildFile (name + ".vstpreset");
        const auto bytes = vst3Preset (state);

        if (! ttl.replaceWithText (lv2PresetTurtle (name, state)))
            return "cannot write " + ttl.getFullPathName();
        if (! vstpreset.replaceWithData (bytes.getData(), bytes.getSize()))
            return "cannot write " + vstpreset.getFullPathName();

        manifest << lv2ManifestEntry (name);
    }

    const auto manifestFile = lv2.getChildFile ("manifest-presets.ttl");
    return manifestFile.replaceWithText (manifest) ? juce::String() : "cannot write " + manifestFile.getFullPathName();
}
} // namespace HostPresetFiles

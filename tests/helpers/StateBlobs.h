#pragma once

#include "PluginProcessor.h"
#include "processor/ParameterIds.h"

#include <map>
#include <vector>

// State blobs written byte by byte, so that the tests pin the stored format instead of
// trusting the framework's writer.
namespace state_blobs
{
constexpr juce::uint32 stateMagic = 0x21324356; // "VC2!" read as a little-endian number

// magic, text length, the text, a terminating zero
inline juce::MemoryBlock wrap (const juce::String& xmlText, juce::uint32 magic = stateMagic)
{
    const auto* utf8 = xmlText.toRawUTF8();
    const auto length = (juce::uint32) xmlText.getNumBytesAsUTF8();

    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt ((int) length);
    out.write (utf8, length);
    out.writeByte (0);
    return out.getMemoryBlock();
}

// A one-line state document; entries are written in the order given.
inline juce::String stateXml (const std::vector<std::pair<juce::String, juce::String>>& entries,
                              const juce::String& rootTag = "TessaryState")
{
    juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + rootTag + ">");
    for (const auto& [id, value] : entries)
        text << "<PARAM id=\"" << id << "\" value=\"" << value << "\"/>";
    return text + "</" + rootTag + ">";
}

// Every parameter with a value inside its range and away from its default, as text.
inline std::vector<std::pair<juce::String, juce::String>> nonDefaultEntries()
{
    return { { "MODE", "2" },         { "DETECTOR_MODE", "1" }, { "DETECTOR_TYPE", "2" },     { "GAIN_COMP_MODE", "0" },
             { "OVERSAMPLING", "1" }, { "LOW_MID_HZ", "250" },  { "MID_HIGH_HZ", "4500" },    { "INPUT", "-3.5" },
             { "ADAPT", "40" },       { "STEREO_LINK", "55" },  { "PROCESS", "0" },           { "FF_FB_BLEND", "-25" },
             { "AUTO_GAIN", "0" },    { "OUTPUT", "2.5" },      { "INPUT_OUTPUT_LINK", "1" }, { "WARMTH", "45" },
             { "COLOR", "70" } };
}

inline std::vector<std::pair<juce::String, juce::String>> without (
    std::vector<std::pair<juce::String, juce::String>> entries, const juce::String& id)
{
    entries.erase (std::remove_if (entries.begin(), entries.end(), [&] (const auto& e) { return e.first == id; }),
                   entries.end());
    return entries;
}

inline std::map<juce::String, float> parameterValues (TessaryAudioProcessor& p)
{
    std::map<juce::String, float> values;
    for (const char* id : ParameterIds::all)
        values[id] = p.valueTreeState.getRawParameterValue (id)->load();
    return values;
}

inline void restore (TessaryAudioProcessor& p, const juce::MemoryBlock& blob)
{
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}
} // namespace state_blobs

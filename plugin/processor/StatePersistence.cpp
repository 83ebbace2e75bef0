#include "PluginProcessor.h"
#include "processor/ParameterIds.h"

// The state blob is the parameter tree in the framework's binary XML wrapper. Preset
// files hold the same bytes, so this format must stay readable forever.

void TessaryAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = valueTreeState.copyState();
    if (! state.isValid())
        return;

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TessaryAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;

    if (! xml->getTagName().equalsIgnoreCase (valueTreeState.state.getType().toString()))
        return;

    auto restored = juce::ValueTree::fromXml (*xml);
    if (! restored.isValid())
        return;

    // States saved before these parameters existed must restore them as off / 0 %, the
    // sound those sessions were made with, not at today's defaults.
    for (const char* id : { ParameterIds::inputOutputLink, ParameterIds::warmth, ParameterIds::color })
    {
        bool present = false;
        for (const auto& child : restored)
            if (child.hasType ("PARAM") && child.getProperty ("id").toString() == id)
                present = true;

        if (! present)
        {
            juce::ValueTree param ("PARAM");
            param.setProperty ("id", juce::String (id), nullptr);
            param.setProperty ("value", 0.0, nullptr);
            restored.appendChild (param, nullptr);
        }
    }

    valueTreeState.replaceState (restored);
    stateResetPending.store (true);
}

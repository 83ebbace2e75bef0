#include "PluginProcessor.h"
#include "processor/ParameterIds.h"
#include "processor/StateBlob.h"

#include <limits>
#include <set>

// The state blob is the parameter tree in the framework's binary XML wrapper. Preset
// files hold the same bytes, so this format must stay readable forever.

namespace
{
const juce::Identifier paramType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

bool hasParamChild (const juce::ValueTree& state, const juce::String& id)
{
    for (const auto& child : state)
        if (child.hasType (paramType) && child.getProperty (idProperty).toString() == id)
            return true;
    return false;
}

void appendParam (juce::ValueTree& state, const juce::String& id, double value)
{
    juce::ValueTree param (paramType);
    param.setProperty (idProperty, id, nullptr);
    param.setProperty (valueProperty, value, nullptr);
    state.appendChild (param, nullptr);
}

// XML may repeat an attribute. The tree reads the first occurrence but would write the last
// one back, so a save could hold other values than the ones restored: keep only the first.
void dropRepeatedProperties (juce::ValueTree& entry)
{
    std::set<juce::String> seen, repeated;
    for (int i = 0; i < entry.getNumProperties(); ++i)
        if (! seen.insert (entry.getPropertyName (i).toString()).second)
            repeated.insert (entry.getPropertyName (i).toString());

    for (const auto& name : repeated)
    {
        const juce::Identifier property (name);
        const auto first = entry.getProperty (property);
        while (entry.hasProperty (property))
            entry.removeProperty (property, nullptr);
        entry.setProperty (property, first, nullptr);
    }
}

// The framework's number reader gathers an exponent in an int without a bound, so a text such
// as "1e3080190731" overflows it, and the wrapped exponent reads back as some other number.
// An exponent of seven digits or more is beyond double either way: such a number reads as
// infinity (which then gives the default, as any non-finite value does) or as zero.
double readStoredNumber (const juce::var& stored)
{
    if (! stored.isString())
        return (double) stored;

    const auto text = stored.toString().trimStart();
    const int e = text.indexOfAnyOf ("eE");
    if (e > 0 && text.substring (0, e).containsOnly ("+-.0123456789"))
    {
        auto exponent = text.substring (e + 1);
        const bool negativeExponent = exponent.startsWithChar ('-');
        if (negativeExponent || exponent.startsWithChar ('+'))
            exponent = exponent.substring (1);

        if (exponent.initialSectionContainingOnly ("0123456789").trimCharactersAtStart ("0").length() >= 7)
        {
            const double sign = text.startsWithChar ('-') ? -1.0 : 1.0;
            return negativeExponent ? sign * 0.0 : sign * std::numeric_limits<double>::infinity();
        }
    }

    return (double) stored;
}

// The framework leaves a parameter without an entry at whatever it held before, and hands
// a "nan" or "inf" text straight through its range limiting. Both take the parameter's
// default instead, so a restore always defines every parameter and never a non-number.
// Every value is also stored as the number it reads as: the framework keeps the text when
// the parameter already holds that number, and a text with stray bytes can be written out
// later as a different number. It applies every child whose id names a parameter,
// whatever its type, so every such child is checked.
void settleParameterEntries (juce::ValueTree& state, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    for (auto* parameter : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto defaultValue = (double) ranged->convertFrom0to1 (ranged->getDefaultValue());
        bool present = false;

        for (auto child : state)
        {
            if (child.getProperty (idProperty).toString() != ranged->paramID)
                continue;

            present = true;
            if (child.hasProperty (valueProperty))
            {
                // Out of range or between steps (2 for a switch, 1.4 for a choice), the value
                // is stored as the parameter will hold it, so the next save writes that too.
                const auto& range = ranged->getNormalisableRange();
                const auto value = readStoredNumber (child.getProperty (valueProperty));
                const auto limited = (float) juce::jlimit ((double) range.start, (double) range.end, value);
                const auto held = (double) ranged->convertFrom0to1 (ranged->convertTo0to1 (limited));
                child.setProperty (valueProperty, std::isfinite (value) ? held : defaultValue, nullptr);
            }
            else
            {
                // An entry without a value is as good as none.
                child.setProperty (valueProperty, defaultValue, nullptr);
            }
        }

        if (! present)
            appendParam (state, ranged->paramID, defaultValue);
    }
}
} // namespace

void TessaryAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = valueTreeState.copyState();
    if (! state.isValid())
        return;

    // Every value is written as the number a restore of this blob settles on. The tree can hold
    // another: the framework keeps a default as it comes out of the parameter's skew, unrounded
    // (179.9999847 for 180 Hz), and a restore would make it 180, so loading a saved state and
    // saving it again would change its bytes. A restore reads both numbers alike.
    settleParameterEntries (state, getParameters());

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TessaryAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = StateBlob::parse (data, sizeInBytes);
    if (xml == nullptr)
        return;

    if (! xml->getTagName().equalsIgnoreCase (valueTreeState.state.getType().toString()))
        return;

    auto restored = juce::ValueTree::fromXml (*xml);
    if (! restored.isValid())
        return;

    for (auto entry : restored)
        dropRepeatedProperties (entry);

    // States saved before these parameters existed must restore them as off / 0 %, the
    // sound those sessions were made with, not at today's defaults.
    for (const char* id : { ParameterIds::inputOutputLink, ParameterIds::warmth, ParameterIds::color })
        if (! hasParamChild (restored, id))
            appendParam (restored, id, 0.0);

    settleParameterEntries (restored, getParameters());

    valueTreeState.replaceState (restored);
    engine.onStateRestored();
}

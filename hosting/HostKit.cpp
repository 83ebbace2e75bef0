/*
 * Finds and instantiates plug-ins through the framework's format classes, sets their parameters
 * from text and reads CPU clocks. Loading goes from format to file scan to instance, and a failure
 * comes back as error text beside a null instance. setParameter relies on findParameter for the
 * lookup, then turns the text into a normalised value before notifying the plug-in.
 */
#include "HostKit.h"

#include <cstdlib>
#include <ctime>

namespace HostKit
{
juce::String toString (Format format) { return format == Format::vst3 ? "VST3" : "LV2"; }

PluginHost::PluginHost()
{
    // The format manager takes ownership of the formats added here.
    formats.addFormat (new juce::VST3PluginFormat());
    formats.addFormat (new juce::LV2PluginFormat());
}

LoadResult PluginHost::load (Format format, const juce::String& fileOrIdentifier, double sampleRate, int blockSize)
{
    const auto formatName =
        format == Format::vst3 ? juce::VST3PluginFormat::getFormatName() : juce::LV2PluginFormat::getFormatName();
    juce::AudioPluginFormat* pluginFormat = nullptr;
    for (auto* candidate : formats.getFormats())
        if (candidate->getName() == formatName)
            pluginFormat = candidate;

    LoadResult result;
    if (pluginFormat == nullptr)
    {
        result.error = formatName + " hosting is not available";
        return result;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    pluginFormat->findAllTypesForFile (found, fileOrIdentifier);
    if (found.isEmpty())
    {
        result.error = "no " + formatName + " plug-in found at " + fileOrIdentifier;
        return result;
    }

    // Only the first description found is used, so a bundle holding several plug-ins yields its
    // first. The fallback text below ensures that a null instance comes with a reason.
    result.instance = formats.createPluginInstance (*found[0], sampleRate, blockSize, result.error);
    if (result.instance == nullptr && result.error.isEmpty())
        result.error = "could not instantiate " + fileOrIdentifier;
    return result;
}

void isolateFromUserPlugins()
{
    // Being static, the temporary file object outlives this call, so its cleanup does not run
    // while the process still uses the folder. It only picks a path, hence the explicit
    // createDirectory.
    static const juce::TemporaryFile emptyHome;
    emptyHome.getFile().createDirectory();
    setenv ("HOME", emptyHome.getFile().getFullPathName().toRawUTF8(), 1);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& key)
{
    // The first parameter in list order that matches in any way wins: a name match early in the
    // list comes before an identifier match further on.
    for (auto* parameter : instance.getParameters())
    {
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == key || hosted->getParameterID() == "sym:" + key)
                return parameter;
        if (parameter->getName (256) == key)
            return parameter;
    }
    return nullptr;
}

juce::String setParameter (juce::AudioPluginInstance& instance, const juce::String& key, const juce::String& value)
{
    auto* parameter = findParameter (instance, key);
    if (parameter == nullptr)
        return "no parameter " + key + " in " + instance.getName();

    // A negative value means not resolved yet. For a boolean, "off" gives 0, which is not
    // negative, so the choice texts and the numeric conversion below are both skipped.
    float normalised = -1.0f;
    if (parameter->isBoolean() && (value.equalsIgnoreCase ("on") || value.equalsIgnoreCase ("off")))
        normalised = value.equalsIgnoreCase ("on") ? 1.0f : 0.0f;

    // Choices by their text; numbers through the parameter's own text conversion, which for
    // LV2 ports is the port's value range and for VST3 the plug-in's display units.
    for (const auto& text : parameter->getAllValueStrings())
        if (normalised < 0.0f && text.equalsIgnoreCase (value))
            normalised = parameter->getValueForText (text);
    if (normalised < 0.0f)
        normalised = parameter->getValueForText (value);

    // The negated form also rejects NaN, for which both comparisons are false.
    if (! (normalised >= 0.0f && normalised <= 1.0f))
        return "value " + value + " out of range for " + key;

    // The gesture calls bracket the change as a host's control would when a user moves it.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
    return {};
}

static double secondsOf (clockid_t clock)
{
    // Whole seconds and nanoseconds are joined: 2 s and 500000000 ns give 2.5.
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// This clock counts the calling thread alone, so both readings of an interval must come from the
// same thread, and work done on other threads shows only in the process clock.
double threadCpuSeconds() { return secondsOf (CLOCK_THREAD_CPUTIME_ID); }
double processCpuSeconds() { return secondsOf (CLOCK_PROCESS_CPUTIME_ID); }
} // namespace HostKit

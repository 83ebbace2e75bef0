#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// Reading, writing and recognising preset files. A preset file holds exactly the plug-in's
// state blob.
namespace PresetFiles
{
// The whole file: the stream must open and deliver every byte the file is long.
bool readWholeFile (const juce::File& file, juce::MemoryBlock& destination);

// Writes the data to a temporary file beside the target and replaces the target with it only
// once every byte was written, so a failed save never damages an existing preset. The
// temporary file is gone afterwards, whatever happened.
bool writeThroughTemporaryFile (const juce::File& target, const juce::MemoryBlock& data);

// The XML element inside a state blob, or nullptr when the bytes are not one.
std::unique_ptr<juce::XmlElement> parseStateBlob (const juce::MemoryBlock& blob);

// The two steps whose failures an automated run cannot provoke for real: reading a file the
// user may not read (the tests run as root, who may read anything) and a disk filling up in
// the middle of a write. Tests swap in steps of their own; the product uses the real ones.
struct Steps
{
    std::function<bool (const juce::File&, juce::MemoryBlock&)> read;
    std::function<bool (juce::OutputStream&, const juce::MemoryBlock&)> write;
};

// Replaces the steps that are set in `replacements` while it exists. Tests only.
class ScopedSteps
{
public:
    explicit ScopedSteps (Steps replacements);
    ~ScopedSteps();

private:
    Steps previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedSteps)
};
} // namespace PresetFiles

#include "PresetFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace PresetFiles
{
namespace
{
Steps& currentSteps()
{
    static Steps steps {
        [] (const juce::File& file, juce::MemoryBlock& destination) { return file.loadFileAsData (destination); },
        [] (juce::OutputStream& stream, const juce::MemoryBlock& data) { return stream.write (data.getData(), data.getSize()); }
    };
    return steps;
}

// A state holds one root and seventeen flat children. The framework's XML reader recurses
// once per nesting level, so a file nested deeply enough would overflow the stack before
// its root tag could even be checked; every level needs an opening '<' of its own, which
// makes their count a safe bound. No state carries a DTD, whose entities could expand
// without end.
constexpr int maxOpeningTags = 256;

bool isSafeToParse (const juce::String& xmlText)
{
    if (xmlText.containsIgnoreCase ("<!DOCTYPE"))
        return false;

    int openingTags = 0;

    for (auto p = xmlText.getCharPointer(); ! p.isEmpty();)
        if (p.getAndAdvance() == '<' && *p != '/' && ++openingTags > maxOpeningTags)
            return false;

    return true;
}
} // namespace

bool readWholeFile (const juce::File& file, juce::MemoryBlock& destination)
{
    return currentSteps().read (file, destination);
}

bool writeThroughTemporaryFile (const juce::File& target, const juce::MemoryBlock& data)
{
    // Named after the target with "_temp" and a random number, in the target's folder, so
    // that the final replace is a rename within one file system. Deleted on scope exit.
    const juce::TemporaryFile temporary (target);
    bool complete = false;

    {
        juce::FileOutputStream stream (temporary.getFile());

        if (stream.openedOk() && currentSteps().write (stream, data))
        {
            // The stream buffers; a full disk only shows when the buffer reaches the file.
            stream.flush();
            complete = stream.getStatus().wasOk();
        }
    }

    return complete && temporary.overwriteTargetFileWithTemporary();
}

std::unique_ptr<juce::XmlElement> parseStateBlob (const juce::MemoryBlock& blob)
{
    const auto size = blob.getSize();

    if (size <= 8 || size > (size_t) std::numeric_limits<int>::max())
        return {};

    // The UTF-8 decoder may look a few bytes past a sequence cut off at the end of the data:
    // let it find zeros of our own there rather than read past the block.
    juce::MemoryBlock padded (blob);
    padded.setSize (size + 4, true);
    const auto* bytes = static_cast<const char*> (padded.getData());

    // The same text the framework's reader is about to parse.
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length > 0 && ! isSafeToParse (juce::String::fromUTF8 (bytes + 8, juce::jmin ((int) size - 8, length))))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (bytes, (int) size);
}

ScopedSteps::ScopedSteps (Steps replacements) : previous (currentSteps())
{
    if (replacements.read)
        currentSteps().read = std::move (replacements.read);

    if (replacements.write)
        currentSteps().write = std::move (replacements.write);
}

ScopedSteps::~ScopedSteps()
{
    currentSteps() = std::move (previous);
}
} // namespace PresetFiles

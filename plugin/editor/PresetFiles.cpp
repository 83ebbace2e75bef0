#include "PresetFiles.h"
#include "processor/StateBlob.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace PresetFiles
{
namespace
{
Steps& currentSteps()
{
    static Steps steps { [] (const juce::File& file, juce::MemoryBlock& destination) {
                            return file.loadFileAsData (destination);
                        },
                         [] (juce::OutputStream& stream, const juce::MemoryBlock& data) {
                             return stream.write (data.getData(), data.getSize());
                         } };
    return steps;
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
    // A preset file is a state blob: the same guarded reader as a host's state.
    if (blob.getSize() <= 8 || blob.getSize() > (size_t) std::numeric_limits<int>::max())
        return {};

    return StateBlob::parse (blob.getData(), (int) blob.getSize());
}

ScopedSteps::ScopedSteps (Steps replacements) : previous (currentSteps())
{
    if (replacements.read)
        currentSteps().read = std::move (replacements.read);

    if (replacements.write)
        currentSteps().write = std::move (replacements.write);
}

ScopedSteps::~ScopedSteps() { currentSteps() = std::move (previous); }
} // namespace PresetFiles

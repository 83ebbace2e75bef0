/*
 * Moves processor state between disk and the live processor, giving an empty string for success
 * and a message for each failure it detects. Loading checks the path and size first, then parses
 * the bytes, and hands them to the processor only if the root tag matches its state type. Saving
 * serializes before it looks at the target, then writes a temporary file and swaps it in.
 */
#include "StateFiles.h"

#include "Interrupt.h"
#include "OutputFiles.h"
#include "processor/StateBlob.h"

namespace StateFiles
{
namespace
{
// Real states are a few kilobytes; the preset loader draws the line at the same size.
constexpr juce::int64 largestStateFile = 4 * 1024 * 1024;

juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }
} // namespace

juce::String apply (TessaryAudioProcessor& processor, const juce::File& file)
{
    if (file.isDirectory())
        return "cannot read the state file " + quoted (file) + ": it is a folder";
    if (! file.existsAsFile())
        return "cannot read the state file " + quoted (file) + ": no such file";

    // Sizes from 1 to 4,194,304 bytes pass; anything else is turned away before it is loaded into
    // memory.
    const auto size = file.getSize();
    if (size < 1 || size > largestStateFile)
        return quoted (file) + " is not an ORLENTA state or preset (" + juce::String (size) + " bytes)";

    juce::MemoryBlock blob;
    if (! file.loadFileAsData (blob))
        return "cannot read the state file " + quoted (file);

    // Parsed only to judge the file: the processor is given the raw bytes, not this tree. The tag
    // comparison ignores case.
    const auto xml = StateBlob::parse (blob.getData(), (int) blob.getSize());
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (processor.valueTreeState.state.getType().toString()))
        return quoted (file) + " is not an ORLENTA state or preset";

    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    return {};
}

juce::String write (TessaryAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    if (blob.isEmpty())
        return "the state could not be serialized";

    if (file.isDirectory())
        return "cannot write the state to " + quoted (file) + ": it is a folder";
    if (OutputFiles::isReadOnly (file))
        return "cannot write the state to " + quoted (file) + ": it is read-only, so it is left as it is";
    // Creates missing parent folders as well, and succeeds when the folder already exists.
    if (! file.getParentDirectory().createDirectory())
        return "cannot write the state to " + quoted (file) + ": its folder cannot be created";

    // Written beside the target and moved over it once complete, so that a failed write
    // never leaves a damaged state file behind.
    const Interrupt::TemporaryOutput temporary (file);
    bool complete = false;
    {
        // The inner scope closes the stream before the move below, which can fail on some
        // platforms while the file is open.
        juce::FileOutputStream stream (temporary.getFile());
        complete = stream.openedOk() && stream.write (blob.getData(), blob.getSize());
        // Buffered bytes may fail only on their way to disk, so the status is read after the
        // flush.
        stream.flush();
        complete = complete && stream.getStatus().wasOk();
    }

    if (! complete || ! temporary.overwriteTargetFileWithTemporary())
        return "cannot write the state to " + quoted (file);
    return {};
}
} // namespace StateFiles
